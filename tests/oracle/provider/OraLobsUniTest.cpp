// Tests of the LOB and BFILE values against the in-process test server in
// Direct mode: reading in pieces (the piece sizes, the scratch piece, empty
// and large values), sizes before reading, writing back each kind and size
// (a UTF-8 character never split between two calls, a malformed tail
// refused), trimming, temporary LOBs, the checks made before any call, a
// failure at each call leaving the pieces read and no descriptor behind, a
// stalled polling read, and BFILEs through a directory of the server. A
// wrapper around the Direct home's call table counts the calls and fails the
// one asked for.
#include "oracle/provider/OraLobsUni.h"

#include "core/CRFunctions.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "rtl/ScopeExit.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/oracle/provider/OraDirectSession.h"

namespace renovo {
namespace {

// The calls the wrapper watches, counted by name; the FailAt-th watched call
// from a reset answers OCI_ERROR, and the error read afterwards is
// ORA-<FailCode>.
struct TFaults {
  static inline std::map<std::string, int> Counts;
  static inline int Calls = 0;
  static inline int FailAt = 0;
  static inline int FailCode = 0;
  static inline std::string FailName;
  static inline std::string Failed;             // the call that failed
  static inline std::vector<std::string> Order; // the calls counted, in order
  static inline int LiveDescriptors = 0;
  static inline std::vector<std::vector<uint8_t>> Written; // buffers of OCILobWrite

  static void Reset(int AFailAt = 0, const std::string& Only = {}) {
    Counts.clear();
    Calls = 0;
    FailAt = AFailAt;
    FailCode = 0;
    FailName = Only;
    Written.clear();
    Failed.clear();
    Order.clear();
  }
  // Nonzero: the status the call answers instead of running.
  static sword Enter(const char* Name) {
    ++Counts[Name];
    if (!FailName.empty() && FailName != Name)
      return OCI_SUCCESS;
    Order.push_back(Name);
    if (++Calls != FailAt)
      return OCI_SUCCESS;
    FailCode = 1; // any error a server could give
    Failed = Name;
    return OCI_ERROR;
  }
};

template <typename Fn, int Id>
struct TWrap;
template <typename... A, int Id>
struct TWrap<sword(RENOVO_OCI_CALL*)(A...), Id> {
  using Fn = sword(RENOVO_OCI_CALL*)(A...);
  static inline Fn Orig = nullptr;
  static inline const char* Name = nullptr;
  static sword RENOVO_OCI_CALL Call(A... Args) {
    if (const sword Forced = TFaults::Enter(Name))
      return Forced;
    return Orig(Args...);
  }
  static void Install(Fn& Entry, const char* AName) {
    Orig = Entry;
    Name = AName;
    Entry = &Call;
  }
};

#define RENOVO_WATCHED(X)                                                                          \
  X(OCILobLocatorIsInit, 1)                                                                        \
  X(OCILobCharSetForm, 2)                                                                          \
  X(OCILobIsTemporary, 3)                                                                          \
  X(OCILobRead, 4)                                                                                 \
  X(OCILobTrim, 5)                                                                                 \
  X(OCILobGetLength, 6)                                                                            \
  X(OCILobCreateTemporary, 7)                                                                      \
  X(OCILobFreeTemporary, 8)                                                                        \
  X(OCILobFileExists, 9)                                                                           \
  X(OCILobFileOpen, 10)                                                                            \
  X(OCILobFileClose, 11)                                                                           \
  X(OCILobFileGetName, 12)                                                                         \
  X(OCILobFileSetName, 13)                                                                         \
  X(OCIBreak, 14)

// Installs the wrappers into the Direct home's table and puts the entries
// back when it goes.
class TWatchedCalls {
public:
  explicit TWatchedCalls(TOCI8API& Api) : FApi(Api), FSaved(Api.OCILobRead) {
    TFaults::Reset();
    TFaults::LiveDescriptors = 0;
#define RENOVO_INSTALL(F, Id) TWrap<decltype(TOCI8API::F), Id>::Install(Api.F, #F);
    RENOVO_WATCHED(RENOVO_INSTALL)
#undef RENOVO_INSTALL
    Saved = {Api.OCIDescriptorAlloc, Api.OCIDescriptorFree, Api.OCILobWrite, Api.OCIErrorGet};
    Api.OCIDescriptorAlloc = &DescriptorAlloc;
    Api.OCIDescriptorFree = &DescriptorFree;
    Api.OCILobWrite = &LobWrite;
    Api.OCIErrorGet = &ErrorGet;
  }
  ~TWatchedCalls() {
#define RENOVO_RESTORE(F, Id) FApi.F = TWrap<decltype(TOCI8API::F), Id>::Orig;
    RENOVO_WATCHED(RENOVO_RESTORE)
#undef RENOVO_RESTORE
    FApi.OCIDescriptorAlloc = Saved.Alloc;
    FApi.OCIDescriptorFree = Saved.Free;
    FApi.OCILobWrite = Saved.Write;
    FApi.OCIErrorGet = Saved.ErrorGet;
  }
  TWatchedCalls(const TWatchedCalls&) = delete;
  TWatchedCalls& operator=(const TWatchedCalls&) = delete;

  static int Count(const std::string& Name) {
    auto It = TFaults::Counts.find(Name);
    return It == TFaults::Counts.end() ? 0 : It->second;
  }

private:
  struct TSaved {
    decltype(TOCI8API::OCIDescriptorAlloc) Alloc;
    decltype(TOCI8API::OCIDescriptorFree) Free;
    decltype(TOCI8API::OCILobWrite) Write;
    decltype(TOCI8API::OCIErrorGet) ErrorGet;
  };
  static inline TSaved Saved{};

  static sword RENOVO_OCI_CALL DescriptorAlloc(const void* parent, void** desc, ub4 type, size_t x,
                                               void** u) {
    if (const sword Forced = TFaults::Enter("OCIDescriptorAlloc"))
      return Forced;
    const sword R = Saved.Alloc(parent, desc, type, x, u);
    if (R == OCI_SUCCESS)
      ++TFaults::LiveDescriptors;
    return R;
  }
  static sword RENOVO_OCI_CALL DescriptorFree(void* desc, ub4 type) {
    ++TFaults::Counts["OCIDescriptorFree"];
    const sword R = Saved.Free(desc, type);
    if (R == OCI_SUCCESS)
      --TFaults::LiveDescriptors;
    return R;
  }
  static sword RENOVO_OCI_CALL LobWrite(OCISvcCtx* svc, OCIError* err, OCILobLocator* loc, ub4* amt,
                                        ub4 offset, void* buf, ub4 len, ub1 piece, void* ctx,
                                        OCICallbackLobWrite cb, ub2 csid, ub1 csfrm) {
    if (const sword Forced = TFaults::Enter("OCILobWrite"))
      return Forced;
    const auto* B = static_cast<const uint8_t*>(buf);
    TFaults::Written.emplace_back(B, B + len);
    return Saved.Write(svc, err, loc, amt, offset, buf, len, piece, ctx, cb, csid, csfrm);
  }
  static sword RENOVO_OCI_CALL ErrorGet(void* h, ub4 rec, OraText* state, sb4* code, OraText* buf,
                                        ub4 size, ub4 type) {
    if (!TFaults::FailCode)
      return Saved.ErrorGet(h, rec, state, code, buf, size, type);
    *code = TFaults::FailCode;
    const std::string Text = "ORA-" + std::to_string(TFaults::FailCode) + ": injected";
    std::memcpy(buf, Text.c_str(), Text.size() + 1);
    return OCI_SUCCESS;
  }

  TOCI8API& FApi;
  decltype(TOCI8API::OCILobRead) FSaved;
};

// Bytes in which neighbours differ.
std::string Pattern(size_t Size, uint32_t Seed = 1) {
  std::string B(Size, '\0');
  for (size_t I = 0; I < Size; ++I)
    B[I] = static_cast<char>(((static_cast<uint32_t>(I) + Seed) * 2654435761u) >> 24);
  return B;
}

// UTF-8 text of Size bytes: ASCII, two- and three-byte characters, cut so
// that it ends on a whole character.
std::string Utf8Text(size_t Size) {
  static const char* const Parts[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "z "};
  std::string S;
  for (size_t I = 0; S.size() < Size; ++I)
    S += Parts[I % 4];
  while (S.size() > Size)
    S.pop_back();
  while (!S.empty() && (static_cast<uint8_t>(S.back()) & 0xC0) == 0x80)
    S.pop_back();
  if (!S.empty() && static_cast<uint8_t>(S.back()) >= 0xC0)
    S.pop_back();
  while (S.size() < Size)
    S += 'x';
  return S;
}

// The first read call runs; every later one announces more and delivers
// nothing. Breaks are counted, not sent.
struct TStalledRead {
  explicit TStalledRead(TOCI8API& Api) : FApi(Api) {
    Real = Api.OCILobRead;
    RealBreak = Api.OCIBreak;
    Polls = Breaks = 0;
    Api.OCILobRead = &Read;
    Api.OCIBreak = &Break;
  }
  ~TStalledRead() {
    FApi.OCILobRead = Real;
    FApi.OCIBreak = RealBreak;
  }
  TStalledRead(const TStalledRead&) = delete;
  TStalledRead& operator=(const TStalledRead&) = delete;

  static sword RENOVO_OCI_CALL Read(OCISvcCtx* svc, OCIError* err, OCILobLocator* loc, ub4* amtp,
                                    ub4 offset, void* bufp, ub4 bufl, void* ctxp,
                                    OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm) {
    if (++Polls == 1)
      return Real(svc, err, loc, amtp, offset, bufp, bufl, ctxp, cbfp, csid, csfrm);
    *amtp = 0;
    return OCI_NEED_DATA;
  }
  static sword RENOVO_OCI_CALL Break(void*, OCIError*) {
    ++Breaks;
    return OCI_SUCCESS;
  }

  static inline decltype(TOCI8API::OCILobRead) Real = nullptr;
  static inline decltype(TOCI8API::OCIBreak) RealBreak = nullptr;
  static inline int Polls = 0;
  static inline int Breaks = 0;
  TOCI8API& FApi;
};

// The bytes of UTF-16 text in the machine's order.
std::string Utf16Bytes(const String& S) {
  return std::string(reinterpret_cast<const char*>(S.data()), S.size() * 2);
}

std::string PieceSizes(TBlob& B) {
  std::string S;
  for (PPieceHeader P = B.FirstPiece(); P; P = P->Next)
    S += (S.empty() ? "" : ",") + std::to_string(P->Used) + "/" + std::to_string(P->Size);
  return S;
}

class OraLobsUniTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Session = new TOraDirectSession({"APPDIR", "OTHERDIR"});
    WriteFileBytes(Session->Dir().File(u"app.bin"), Pattern(100000, 7));
  }
  static void TearDownTestSuite() { delete Session; }

  static TObjectPtr<TOCIConnection> Connection(bool UnicodeEnvironment = false) {
    return Session->Connect(UnicodeEnvironment);
  }
  void SetUp() override {
    Conn = Connection();
    Calls = std::make_unique<TWatchedCalls>(API());
  }
  void TearDown() override {
    // Every locator a value allocated went with it.
    EXPECT_EQ(TFaults::LiveDescriptors, 0);
    Calls.reset();
    if (Conn)
      Conn->Disconnect();
  }
  static TOCI8API& API() { return *OracleHomes->Direct()->OCI8(); }
  TOCISvcCtx* Ctx() const { return Conn->GetOCISvcCtx(); }

  // A temporary LOB of Type holding Bytes (written through WriteLob).
  TSharedRef<TOraLob> Temporary(TLobType Type, const std::string& Bytes, bool Unicode = false,
                                int CharsetId = 873) {
    TSharedRef<TOraLob> L(new TOraLob(Ctx()));
    L->SetCharsetId(CharsetId);
    L->CreateTemporary(Type);
    L->SetIsUnicode(Unicode);
    L->Write(0, static_cast<uint32_t>(Bytes.size()), Bytes.data());
    L->WriteLob();
    return L;
  }
  // A value over Source's locator (not owned), unread, with the default
  // piece size of the 32-bit tree (65536 less a 22-byte header), so that
  // both trees read the same pieces.
  TSharedRef<TOraLob> Over(TOraLob& Source) {
    TSharedRef<TOraLob> L(new TOraLob(Ctx()));
    L->SetPieceSize(65514);
    L->SetOCILobLocator(Source.LobLocator());
    L->SetLobType(Source.LobType());
    L->SetCharsetId(Source.CharsetId());
    L->SetCharsetForm(Source.CharsetForm());
    L->SetIsUnicode(Source.IsUnicode());
    L->SetNeedReadLob(true);
    return L;
  }
  static std::string Contents(TBlob& B) {
    const TBytes Bytes = B.AsBytes();
    return std::string(Bytes.begin(), Bytes.end());
  }

  static inline TOraDirectSession* Session = nullptr;
  TObjectPtr<TOCIConnection> Conn;
  std::unique_ptr<TWatchedCalls> Calls;
};

TEST_F(OraLobsUniTest, ABlobIsReadInPiecesOfThePieceSize) {
  const std::string Data = Pattern(150000);
  auto Source = Temporary(ltBlob, Data);
  auto L = Over(*Source);
  TFaults::Reset();
  EXPECT_TRUE(Contents(*L.Get()) == Data);
  EXPECT_EQ(TWatchedCalls::Count("OCILobRead"), 3);
  // The last piece is shrunk to what it holds.
  EXPECT_EQ(PieceSizes(*L.Get()), "65514/65514,65514/65514,18972/18972");
  EXPECT_FALSE(L->NeedReadLob());
  EXPECT_TRUE(L->Cached());

  // Empty: not null, after one read call.
  auto Empty = Temporary(ltBlob, "");
  auto E = Over(*Empty);
  TFaults::Reset();
  EXPECT_FALSE(E->IsNull());
  EXPECT_TRUE(E->IsEmpty());
  EXPECT_EQ(TWatchedCalls::Count("OCILobRead"), 1);

  // 5 MB byte-identical.
  const std::string Big = Pattern(5 * 1024 * 1024, 3);
  auto BigSource = Temporary(ltBlob, Big);
  auto B = Over(*BigSource);
  EXPECT_EQ(B->GetSize(), Big.size()); // from the length, unread
  EXPECT_TRUE(B->NeedReadLob());
  EXPECT_TRUE(Contents(*B.Get()) == Big);
}

// The agent's road: a BLOB column fetched into a value's locator cell and
// read at fetch time through the block's scratch piece, the statement on a
// cursor.
TEST_F(OraLobsUniTest, AFetchedBlobIsReadThroughItsLocator) {
  TOCI8API& A = API();
  OCIError* Err = Ctx()->hOCIError();
  auto Run = [&](const std::string& Sql, std::function<void(OCIStmt*)> Bind = {}) {
    TSharedRef<TOraCursor> C(new TOraCursor());
    C->SetOCI(Ctx(), OCI80);
    OCIStmt* Stmt = C->GetOCIStmt();
    ASSERT_EQ(A.OCIStmtPrepare(Stmt, Err, reinterpret_cast<const OraText*>(Sql.c_str()),
                               static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
              OCI_SUCCESS);
    if (Bind)
      Bind(Stmt);
    ASSERT_EQ(A.OCIStmtExecute(Ctx()->hOCISvcCtx(), Stmt, Err, 1, 0, nullptr, nullptr,
                               OCI_COMMIT_ON_SUCCESS),
              OCI_SUCCESS);
  };
  Run("CREATE TABLE appinfo (gu VARCHAR2(10), bfile BLOB)");
  const std::string Data = Pattern(150000, 9);
  auto Source = Temporary(ltBlob, Data);
  Run("INSERT INTO appinfo VALUES ('2', :b)", [&](OCIStmt* Stmt) {
    OCIBind* B = nullptr;
    ASSERT_EQ(A.OCIBindByName(Stmt, &B, Err, reinterpret_cast<const OraText*>("b"), 1,
                              Source->GetOCILobLocatorPtr(), sizeof(void*), SQLT_BLOB, nullptr,
                              nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
  });

  TSharedRef<TOraCursor> C(new TOraCursor());
  C->SetOCI(Ctx(), OCI80);
  OCIStmt* Stmt = C->GetOCIStmt();
  const std::string Sql = "SELECT bfile FROM appinfo WHERE gu = '2'";
  ASSERT_EQ(A.OCIStmtPrepare(Stmt, Err, reinterpret_cast<const OraText*>(Sql.c_str()),
                             static_cast<ub4>(Sql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(A.OCIStmtExecute(Ctx()->hOCISvcCtx(), Stmt, Err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  TSharedRef<TOraLob> L(new TOraLob(Ctx()));
  L->SetPieceSize(65514);
  int16_t Indicator = -1;
  OCIDefine* D = nullptr;
  ASSERT_EQ(A.OCIDefineByPos(Stmt, &D, Err, 1, L->GetOCILobLocatorPtr(), sizeof(void*), SQLT_BLOB,
                             &Indicator, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(A.OCIStmtFetch(Stmt, Err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(Indicator, 0);
  PPieceHeader Scratch = nullptr;
  TBlob::AllocPiece(Scratch, 65514);
  TFaults::Reset();
  L->ReadLob(Scratch, 0);
  // The first piece was full: the scratch piece was taken over.
  EXPECT_EQ(Scratch, nullptr);
  EXPECT_EQ(PieceSizes(*L.Get()), "65514/65514,65514/65514,18972/18972");
  EXPECT_EQ(TWatchedCalls::Count("OCILobRead"), 3);
  EXPECT_EQ(L->Size(), Data.size());
  EXPECT_TRUE(Contents(*L.Get()) == Data);
  EXPECT_FALSE(L->IsTemporary());
  C.Get()->Disconnect();
  Run("DROP TABLE appinfo");
}

// The fetch's scratch piece: copied when used below half, taken over from
// half on.
TEST_F(OraLobsUniTest, TheScratchPieceIsCopiedBelowHalfAndTakenOverFromHalf) {
  auto Small = Temporary(ltBlob, Pattern(20000));
  auto Large = Temporary(ltBlob, Pattern(40000));
  PPieceHeader Scratch = nullptr;
  TBlob::AllocPiece(Scratch, 65514);
  const PPieceHeader Original = Scratch;
  auto S = Over(*Small.Get());
  S->ReadLob(Scratch, 0);
  EXPECT_EQ(Scratch, Original);
  EXPECT_EQ(PieceSizes(*S.Get()), "20000/20000");
  EXPECT_EQ(Contents(*S.Get()), Pattern(20000));

  auto L = Over(*Large.Get());
  L->ReadLob(Scratch, 0);
  EXPECT_EQ(Scratch, nullptr);
  EXPECT_EQ(L->FirstPiece(), Original);
  EXPECT_EQ(PieceSizes(*L.Get()), "40000/65514");
  EXPECT_EQ(Contents(*L.Get()), Pattern(40000));
}

TEST_F(OraLobsUniTest, SizesBeforeReading) {
  // A UTF-16 CLOB of 10 characters: 20 bytes, asked from its length.
  auto Clob = Temporary(ltClob, std::string("h\0e\0l\0l\0o\0w\0o\0r\0l\0d\0", 20),
                        /*Unicode=*/true);
  auto U = Over(*Clob.Get());
  TFaults::Reset();
  EXPECT_EQ(U->GetSize(), 20u);
  EXPECT_EQ(TWatchedCalls::Count("OCILobRead"), 0);
  EXPECT_TRUE(U->NeedReadLob());
  EXPECT_EQ(U->GetSizeAnsi(), 10u);
  EXPECT_EQ(U->AsWideString(), u"helloworld");

  // 8-bit text of a session whose characters take up to two bytes: its
  // byte size is read, not derived.
  const std::string Text = Utf8Text(1000);
  auto Multi = Temporary(ltClob, Text);
  auto M = Over(*Multi.Get());
  M->SetCharLength(2);
  TFaults::Reset();
  EXPECT_EQ(M->GetSize(), Text.size());
  EXPECT_GT(TWatchedCalls::Count("OCILobRead"), 0);
  EXPECT_FALSE(M->NeedReadLob());

  // An empty LOB's size marks it read.
  auto Empty = Temporary(ltBlob, "");
  auto E = Over(*Empty.Get());
  EXPECT_EQ(E->GetSize(), 0u);
  EXPECT_FALSE(E->NeedReadLob());
  EXPECT_FALSE(E->IsNull());
}

TEST_F(OraLobsUniTest, EachKindAndSizeIsWrittenAndReadBack) {
  struct TKind {
    const char* Name;
    TLobType Type;
    bool Unicode;
  } Kinds[] = {{"BLOB", ltBlob, false},
               {"CLOB 8-bit", ltClob, false},
               {"CLOB UTF-16", ltClob, true},
               {"NCLOB UTF-16", ltNClob, true},
               {"NCLOB 8-bit", ltNClob, false}};
  for (const TKind& K : Kinds)
    for (size_t Size : {0u, 1u, 65514u, 65515u, 300000u}) {
      SCOPED_TRACE(std::string(K.Name) + " " + std::to_string(Size));
      std::string Data;
      if (K.Type == ltBlob)
        Data = Pattern(Size);
      else if (K.Unicode)
        Data = Utf16Bytes(Utf8ToString(Utf8Text(Size / 2 * 3)).substr(0, Size / 2));
      else
        Data = Utf8Text(Size);
      auto L = Temporary(K.Type, Data, K.Unicode);
      EXPECT_TRUE(L->IsTemporary());
      const uint32_t Length = L->LengthLob();
      if (K.Type == ltBlob || K.Unicode) {
        EXPECT_EQ(Length, K.Type == ltBlob ? Size : Size / 2);
      }
      auto R = Over(*L.Get());
      EXPECT_TRUE(Contents(*R.Get()) == Data);
      EXPECT_FALSE(R->IsNull());
    }
}

TEST_F(OraLobsUniTest, AUtf8CharacterIsNeverSplitBetweenTwoWrites) {
  // One ASCII byte, then three-byte characters: the piece boundary at 65514
  // falls inside one of them.
  std::string Text = "a";
  while (Text.size() < 200000)
    Text += "\xE2\x82\xAC";
  auto L = Temporary(ltClob, "");
  L->Clear();
  TFaults::Reset();
  L->Write(0, static_cast<uint32_t>(Text.size()), Text.data());
  L->WriteLob();
  ASSERT_GE(TFaults::Written.size(), 3u);
  std::string Sent;
  for (const auto& W : TFaults::Written) {
    ASSERT_FALSE(W.empty());
    EXPECT_NE(W.front() & 0xC0, 0x80) << "a call began inside a character";
    EXPECT_EQ(UTF8IncompleteTailLength(W.data(), static_cast<int>(W.size())), 0);
    Sent.append(W.begin(), W.end());
  }
  EXPECT_TRUE(Sent == Text);
  // The first piece less the two bytes of the character it splits.
  EXPECT_EQ(TFaults::Written[0].size(), static_cast<size_t>(L->PieceSize()) - 2);
  EXPECT_EQ(L->LengthLob(), 1 + (Text.size() - 1) / 3);
  auto R = Over(*L.Get());
  EXPECT_TRUE(Contents(*R.Get()) == Text);
}

TEST_F(OraLobsUniTest, AMalformedUtf8TailIsRefusedBeforeTheLobChanges) {
  auto L = Temporary(ltClob, "kept");
  const std::string Broken = "abc\xE2\x82";
  L->Clear();
  L->Write(0, static_cast<uint32_t>(Broken.size()), Broken.data());
  TFaults::Reset();
  ExpectThrowsWithMessage<EConvertError>(
      [&] { L->WriteLob(); },
      u"CLOB value ends inside a UTF-8 character: its last 2 bytes cannot be written");
  EXPECT_EQ(TWatchedCalls::Count("OCILobTrim"), 0);
  EXPECT_TRUE(TFaults::Written.empty());
  EXPECT_EQ(Contents(*Over(*L.Get()).Get()), "kept");
}

// An uncached value reads ranges from the server and keeps no pieces.
TEST_F(OraLobsUniTest, AnUncachedValueReadsRangesFromTheServer) {
  const std::string Data = Pattern(100000);
  auto Source = Temporary(ltBlob, Data);
  auto L = Over(*Source.Get());
  L->SetCached(false);
  std::string Buf(1000, '\0');
  EXPECT_EQ(L->Read(70000, 1000, Buf.data()), 1000u);
  EXPECT_TRUE(Buf == Data.substr(70000, 1000));
  EXPECT_EQ(L->FirstPiece(), nullptr);
  std::string All(Data.size(), '\0');
  EXPECT_EQ(L->Read(0, 0, All.data()), Data.size()); // Count 0: the whole value
  EXPECT_TRUE(All == Data);

  const String Text = u"h\u00e9llo w\u00f6rld";
  auto Clob =
      Temporary(ltClob, std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * 2),
                /*Unicode=*/true);
  auto C = Over(*Clob.Get());
  C->SetCached(false);
  char16_t Part[4] = {};
  EXPECT_EQ(C->Read(2, 8, Part), 8u); // characters 1 to 4
  EXPECT_EQ(String(Part, 4), Text.substr(1, 4));
}

// A write into an unread value lands on its contents: reading them later
// does not replace what was written.
TEST_F(OraLobsUniTest, AWriteIntoAnUnreadValueKeepsItsContents) {
  auto Source = Temporary(ltBlob, "0123456789");
  auto L = Over(*Source.Get());
  L->Write(2, 3, "abc");
  EXPECT_EQ(L->Size(), 10u);
  EXPECT_EQ(Contents(*L.Get()), "01abc56789");
}

TEST_F(OraLobsUniTest, WritingAShorterValueTrimsTheLob) {
  auto L = Temporary(ltBlob, Pattern(300000));
  EXPECT_EQ(L->LengthLob(), 300000u);
  L->SetAsBytes(TBytes{1, 2, 3});
  L->WriteLob();
  EXPECT_EQ(L->LengthLob(), 3u);
  EXPECT_EQ(Contents(*Over(*L.Get()).Get()), std::string("\1\2\3", 3));
  L->Truncate(0);
  L->WriteLob();
  EXPECT_EQ(L->LengthLob(), 0u);
}

TEST_F(OraLobsUniTest, TemporaryLobsOfEachTypeLeaveNoDescriptor) {
  for (TLobType Type : {ltBlob, ltClob, ltNClob}) {
    SCOPED_TRACE(static_cast<int>(Type));
    TFaults::Reset();
    {
      auto L = Temporary(Type, "abc");
      EXPECT_TRUE(L->IsTemporary());
      EXPECT_TRUE(L->IsInit());
      EXPECT_TRUE(L->NativeHandle());
      EXPECT_EQ(L->CharsetForm(), Type == ltNClob ? SQLCS_NCHAR : SQLCS_IMPLICIT);
      EXPECT_EQ(Contents(*Over(*L.Get()).Get()), "abc");
      EXPECT_EQ(TFaults::LiveDescriptors, 1);
    }
    EXPECT_EQ(TWatchedCalls::Count("OCILobFreeTemporary"), 1);
    EXPECT_EQ(TFaults::LiveDescriptors, 0);
  }
}

TEST_F(OraLobsUniTest, ChecksComeBeforeAnyCall) {
  TFaults::Reset();
  TSharedRef<TOraLob> L(new TOraLob(Ctx()));
  ExpectThrowsWithMessage<EOCIError>([&] { L->IsInit(); }, u"Lob is not allocated");
  ExpectThrowsWithMessage<EOCIError>([&] { L->LengthLob(); }, u"Lob is not allocated");
  ExpectThrowsWithMessage<EOCIError>([&] { L->CreateTemporary(static_cast<TLobType>(7)); },
                                     u"Invalid LOB type.");
  L->AllocLob();
  ExpectThrowsWithMessage<EOCIError>([&] { L->WriteLob(); }, u"Lob locator should be inited");
  TSharedRef<TOraLob> NoCtx(new TOraLob());
  ExpectThrowsWithMessage<EOCIError>([&] { NoCtx->AllocLob(); }, u"OCISvcCtx is not defined");
  NoCtx->SetOCILobLocator(L->LobLocator());
  ExpectThrowsWithMessage<EOCIError>([&] { NoCtx->LengthLob(); }, u"OCISvcCtx is not defined");
  NoCtx->SetOCILobLocator(nullptr);
  EXPECT_EQ(TWatchedCalls::Count("OCILobGetLength"), 0);
  EXPECT_EQ(TWatchedCalls::Count("OCILobWrite"), 0);

  // 8-bit text in a UTF-16 environment.
  auto U = Connection(/*UnicodeEnvironment=*/true);
  auto Close = ScopeExit([&] { U->Disconnect(); });
  TSharedRef<TOraLob> C(new TOraLob(U->GetOCISvcCtx()));
  C->CreateTemporary(ltClob);
  EXPECT_TRUE(C->IsUnicode());
  C->SetIsUnicode(false);
  C->SetAsAnsiString("abc");
  TFaults::Reset();
  ExpectThrowsWithMessage<EOCIError>(
      [&] { C->WriteLob(); }, u"IsUnicode must be set to True for CLOB in Unicode OCI environment");
  EXPECT_EQ(TWatchedCalls::Count("OCILobTrim"), 0);
}

// A failure at each call of a read keeps the pieces read before it; a
// failure at each call of making and writing a temporary LOB leaves no
// descriptor behind.
TEST_F(OraLobsUniTest, AFailureAtEachCallKeepsWhatWasReadAndNoDescriptor) {
  const std::string Data = Pattern(150000);
  for (int FailAt = 1;; ++FailAt) {
    SCOPED_TRACE(FailAt);
    // A read broken off by an injected failure leaves the locator's polling
    // read where it was: each attempt reads a LOB of its own.
    auto Source = Temporary(ltBlob, Data);
    auto L = Over(*Source.Get());
    TFaults::Reset(FailAt);
    try {
      L->ReadLob();
    } catch (const EOraError& E) {
      EXPECT_EQ(E.ErrorCode(), 1);
      // The call before the reads: IsInit (the charset form is known).
      const int PiecesRead = std::max(0, FailAt - 2);
      EXPECT_EQ(PieceSizes(*L.Get()).size() == 0, PiecesRead == 0);
      uint32_t Kept = 0;
      for (PPieceHeader P = L->FirstPiece(); P; P = P->Next)
        Kept += static_cast<uint32_t>(P->Used);
      EXPECT_EQ(Kept, std::min<uint32_t>(PiecesRead, 2) * 65514u);
      EXPECT_FALSE(L->NeedReadLob());
      continue;
    }
    EXPECT_EQ(FailAt, 5);
    EXPECT_TRUE(Contents(*L.Get()) == Data);
    break;
  }
  for (int FailAt = 1;; ++FailAt) {
    SCOPED_TRACE(FailAt);
    const int Live = TFaults::LiveDescriptors;
    bool Failed = false;
    {
      TSharedRef<TOraLob> L(new TOraLob(Ctx()));
      TFaults::Reset(FailAt);
      try {
        L->CreateTemporary(ltClob);
        L->SetAsAnsiString("abc");
        L->WriteLob();
      } catch (const EOraError&) {
        Failed = true;
      }
      TFaults::Reset();
    }
    EXPECT_EQ(TFaults::LiveDescriptors, Live);
    if (!Failed)
      break;
  }
}

// A polling read that keeps announcing more without delivering any is
// broken off and raises; it never ends as if the value were complete.
TEST_F(OraLobsUniTest, AStalledPollingReadIsBrokenOffAndRaises) {
  auto Source = Temporary(ltBlob, Pattern(100000));
  TStalledRead Stalled(API());
  auto L = Over(*Source.Get());
  ExpectThrowsWithMessage<EOCIError>(
      [&] { L->ReadLob(); },
      u"BLOB read delivered no data after 65514 bytes while more was announced");
  EXPECT_EQ(TStalledRead::Breaks, 1);
  EXPECT_EQ(PieceSizes(*L.Get()), "65514/65514");
}

TEST_F(OraLobsUniTest, ABFileIsReadThroughADirectoryOfTheServer) {
  TSharedRef<TOraFile> F(new TOraFile(Ctx()));
  F->AllocLob();
  EXPECT_FALSE(F->Exists()); // no name yet
  EXPECT_EQ(F->FileDir(), u"");
  F->SetFileDir(u"appdir");
  F->SetFileName(u"app.bin");
  EXPECT_EQ(F->FileDir(), u"APPDIR");
  EXPECT_EQ(F->FileName(), u"app.bin");
  EXPECT_TRUE(F->Exists());
  F->SetNeedReadLob(true);
  EXPECT_TRUE(Contents(*F.Get()) == Pattern(100000, 7));
  EXPECT_FALSE(F->IsOpen());

  // Missing directory or file: False without raising.
  TSharedRef<TOraFile> M(new TOraFile(Ctx()));
  M->AllocLob();
  M->SetFileDir(u"NODIR");
  M->SetFileName(u"app.bin");
  EXPECT_FALSE(M->Exists());
  M->SetFileDir(u"APPDIR");
  M->SetFileName(u"missing.bin");
  EXPECT_FALSE(M->Exists());
  M->SetNeedReadLob(true);
  EXPECT_TRUE(M->IsNull());

  // Any other failure raises.
  TFaults::Reset(1, "OCILobFileExists");
  ExpectThrowsWithMessage<EOraError>([&] { F->Exists(); }, u"ORA-1: injected");
  TFaults::Reset();
}

// A failure at each call of reading a file raises and leaves the file
// closed (unless closing itself failed) and no descriptor behind.
TEST_F(OraLobsUniTest, AFailureAtEachCallOfAFileReadClosesTheFile) {
  for (int FailAt = 1;; ++FailAt) {
    SCOPED_TRACE(FailAt);
    TSharedRef<TOraFile> F(new TOraFile(Ctx()));
    F->AllocLob();
    F->SetFileDir(u"APPDIR");
    F->SetFileName(u"app.bin");
    F->SetNeedReadLob(true);
    TFaults::Reset(FailAt);
    bool Failed = false;
    try {
      F->Refresh();
    } catch (const EOraError& E) {
      Failed = true;
      EXPECT_EQ(E.ErrorCode(), 1);
    }
    // Both reads done: the failure came while closing.
    const bool CloseFailed =
        Failed && std::count(TFaults::Order.begin(), TFaults::Order.end() - 1, "OCILobRead") == 2;
    TFaults::Reset();
    if (!CloseFailed) {
      EXPECT_FALSE(F->IsOpen());
    }
    if (!Failed) {
      EXPECT_TRUE(Contents(*F.Get()) == Pattern(100000, 7));
      break;
    }
  }
}

TEST_F(OraLobsUniTest, CancelRestoresTheFileReferenceKeptForRollback) {
  TSharedRef<TOraFile> F(new TOraFile(Ctx()));
  F->AllocLob();
  F->SetFileDir(u"APPDIR");
  F->SetFileName(u"app.bin");
  F->EnableRollback();
  F->SetFileName(u"other.bin");
  F->SetFileDir(u"OTHERDIR");
  EXPECT_TRUE(F->CanRollback());
  EXPECT_EQ(F->FileName(), u"other.bin");
  F->Cancel();
  EXPECT_EQ(F->FileDir(), u"APPDIR");
  EXPECT_EQ(F->FileName(), u"app.bin");
  EXPECT_FALSE(F->CanRollback());
  EXPECT_TRUE(Contents(*F.Get()) == Pattern(100000, 7)); // read again (cached)

  // Committed, the new reference stays.
  F->EnableRollback();
  F->SetFileName(u"other.bin");
  F->Commit();
  F->Cancel();
  EXPECT_EQ(F->FileName(), u"other.bin");
}

// A Direct home that reports client version 11.0, so that reads go through
// OCILobRead2; the test serves that entry over the Direct layer's polling
// read and records what each call asked for.
class TDirect11Home : public TDirectHome {
public:
  TDirect11Home() : TDirectHome(nullptr) {}
  void Init() override {
    TDirectHome::Init();
    FOCIVersion = 11000;
    FOCIVersionInfo = {11, 0, 0, 0};
  }
};

struct TRead2 {
  static inline decltype(TOCI8API::OCILobRead) Read = nullptr;
  static inline std::vector<std::string> Calls; // "piece:byte amount:char amount"
  static sword RENOVO_OCI_CALL Call(OCISvcCtx* svc, OCIError* err, OCILobLocator* loc,
                                    ub8* byte_amtp, ub8* char_amtp, ub8 offset, void* bufp,
                                    ub8 bufl, ub1 piece, void*, OCICallbackLobRead2, ub2 csid,
                                    ub1 csfrm) {
    Calls.push_back(std::to_string(piece) + ":" + std::to_string(*byte_amtp) + ":" +
                    std::to_string(*char_amtp));
    ub4 Amount = piece == OCI_FIRST_PIECE && *char_amtp != 0 ? static_cast<ub4>(*char_amtp) : 0;
    const sword R = Read(svc, err, loc, &Amount, static_cast<ub4>(offset), bufp,
                         static_cast<ub4>(bufl), nullptr, nullptr, csid, csfrm);
    *byte_amtp = Amount;
    return R;
  }
};

TEST_F(OraLobsUniTest, ClientsFrom10ReadThroughOCILobRead2) {
  TDirect11Home Home;
  Home.Init();
  TOCI8API& A = *Home.OCI8();
  TRead2::Read = A.OCILobRead;
  A.OCILobRead2 = &TRead2::Call;
  TOCIEnvironment* Env = Home.AllocEnvironment(/*Unique=*/true, /*UnicodeEnv=*/false, 0);
  Env->Init();
  Env->AddRef();
  auto* Svc = new TOCISvcCtx(Env, false);
  Svc->AddRef();
  Svc->AllocSvcCtxHandle();
  void *Srv = nullptr, *Ses = nullptr;
  OCIError* Err = Svc->hOCIError();
  ASSERT_EQ(A.OCIHandleAlloc(Env->hOCIEnv(), &Srv, OCI_HTYPE_SERVER, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(A.OCIHandleAlloc(Env->hOCIEnv(), &Ses, OCI_HTYPE_SESSION, 0, nullptr), OCI_SUCCESS);
  const std::string Address = Session->Address();
  std::string User = "scott", Password = "tiger";
  ASSERT_EQ(A.OCIServerAttach(Srv, Err, reinterpret_cast<const OraText*>(Address.c_str()),
                              static_cast<sb4>(Address.size()), OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(A.OCIAttrSet1(Svc->hOCISvcCtx(), OCI_HTYPE_SVCCTX, Srv, 0, OCI_ATTR_SERVER, Err), 0);
  ASSERT_EQ(A.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, User.data(), 5, OCI_ATTR_USERNAME, Err), 0);
  ASSERT_EQ(A.OCIAttrSet1(Ses, OCI_HTYPE_SESSION, Password.data(), 5, OCI_ATTR_PASSWORD, Err), 0);
  ASSERT_EQ(A.OCISessionBegin(Svc->hOCISvcCtx(), Err, Ses, OCI_CRED_RDBMS, OCI_DEFAULT), 0);
  ASSERT_EQ(A.OCIAttrSet1(Svc->hOCISvcCtx(), OCI_HTYPE_SVCCTX, Ses, 0, OCI_ATTR_SESSION, Err), 0);
  auto Logoff = ScopeExit([&] {
    A.OCISessionEnd(Svc->hOCISvcCtx(), Err, Ses, OCI_DEFAULT);
    A.OCIServerDetach(Srv, Err, OCI_DEFAULT);
    A.OCIHandleFree(Ses, OCI_HTYPE_SESSION);
    A.OCIHandleFree(Srv, OCI_HTYPE_SERVER);
    Svc->ReleaseRef();
    Env->ReleaseRef();
    Home.Release();
  });

  const std::string Data = Pattern(150000);
  TSharedRef<TOraLob> Source(new TOraLob(Svc));
  Source->CreateTemporary(ltBlob);
  Source->SetAsBytes(TBytes(Data.begin(), Data.end()));
  Source->WriteLob();
  for (int Prefetch : {0, 200000}) {
    SCOPED_TRACE(Prefetch);
    TSharedRef<TOraLob> L(new TOraLob(Svc));
    L->SetOCILobLocator(Source->LobLocator());
    L->SetPieceSize(65514);
    TRead2::Calls.clear();
    PPieceHeader NoScratch = nullptr;
    L->ReadLob(NoScratch, Prefetch);
    EXPECT_TRUE(Contents(*L.Get()) == Data);
    EXPECT_EQ(PieceSizes(*L.Get()), "65514/65514,65514/65514,18972/18972");
    // The first call asks for everything, or, with a prefetch size the LOB
    // fits in, for its length in both amounts.
    const std::string First = Prefetch ? "1:150000:150000" : "1:4294967295:0";
    EXPECT_EQ(TRead2::Calls, (std::vector<std::string>{First, "2:4294967295:0", "2:4294967295:0"}));
  }
}

// The Direct home frees a statement handle also after the session ended.
TEST_F(OraLobsUniTest, ACursorFreesItsStatementAfterTheSessionEnded) {
  TSharedRef<TOraCursor> C(new TOraCursor());
  C->SetOCI(Ctx(), OCI80);
  C->StorePrefetchRows(10);
  C->AllocCursor();
  ASSERT_NE(C->StmtHandle(), nullptr);
  Conn->Disconnect();
  EXPECT_NO_THROW(C->FreeCursor());
  EXPECT_EQ(C->StmtHandle(), nullptr);
  EXPECT_EQ(C->OCISvcCtx(), nullptr);
}

} // namespace
} // namespace renovo

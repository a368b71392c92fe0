// oracle/provider/OraLobsUni.cpp - the LOB and BFILE values.
//
// A value moves between: no locator; a locator allocated here (owned) or
// given (not owned); initialised (fetched, Init, CreateTemporary); unread
// (FNeedReadLob) or read (pieces present, possibly none). Reading fills
// pieces straight from the call interface's polling read: each call fills
// one piece and answers OCI_NEED_DATA while more follows, OCI_SUCCESS with
// the last. Writing trims the LOB to 0 and sends the pieces, merged to at
// least LobWriteMinPieceSize bytes, one call each.
#include "oracle/provider/OraLobsUni.h"

#include "core/CRFunctions.h"
#include "oracle/client/OraConsts.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL(TOraLob, TCompressedBlob)
RENOVO_CLASS_IMPL(TOraFile, TOraLob)

// Client versions that change the calls.
constexpr int TemporaryLobVersion = 8100;
constexpr int CharsetFormVersion = 9000;
constexpr int LobRead2Version = 10000;
constexpr int LobPrefetchVersion = 11000;
// The byte amount of OCILobRead2 that asks for everything.
constexpr ub8 LobReadAll = 4294967295u;
// The UTF-8 family of Oracle character sets (UTF8 of 7 and 8, AL32UTF8).
constexpr int FirstUtf8CharsetId = 870;
constexpr int LastUtf8CharsetId = 873;
// Polls in a row that may deliver nothing before a read counts as stalled.
constexpr int MaxEmptyPolls = 4;
// A growing read's pieces after the first double up to this size with
// their headers: a large LOB comes in a few calls, each one round trip to
// the server, while a small one keeps small pieces.
constexpr int MaxReadPieceBytes = 16 << 20;

static int NextReadPieceSize(int Size) {
  const int64_t Grown = (int64_t(Size) + SizeOfPieceHeader) * 2;
  return static_cast<int>(std::min<int64_t>(Grown, MaxReadPieceBytes)) - SizeOfPieceHeader;
}
// The characters of the buffers the file reference is read into.
constexpr int FileNameChars = 255;
// ORA-22285: non-existent directory or file for a FILE operation.
constexpr int OraNoSuchDirOrFile = 22285;

static const char16_t* LobTypeName(TLobType Type) {
  switch (Type) {
  case ltClob:
    return u"CLOB";
  case ltNClob:
    return u"NCLOB";
  default:
    return u"BLOB";
  }
}

// Whether characters of the process ANSI code page can take more than a byte.
static bool AnsiIsMultiByte() {
  const uint32_t CodePage = AnsiCodePage();
  if (CodePage == CP_UTF8)
    return true;
  for (int B = 0x80; B <= 0xFF; ++B)
    if (IsLeadByte(static_cast<uint8_t>(B), CodePage))
      return true;
  return false;
}

// ---------------------------------------------------------------------------
// TOraLob

TOraLob::TOraLob(TOCISvcCtx* AOCISvcCtx)
    : TCompressedBlob(/*IsUnicode=*/false), FphLobLocator(std::make_unique<OCILobLocator*>()) {
  SetOCISvcCtx(AOCISvcCtx);
}

TOraLob::~TOraLob() {
  try {
    FreeLob();
  } catch (const Exception&) {
    // The descriptor is freed whatever the server answered.
  }
  SetOCISvcCtx(nullptr);
}

void TOraLob::SetOCISvcCtx(TOCISvcCtx* Value) {
  if (Value == FOCISvcCtx)
    return;
  // A locator of this value's own belongs to the old context's environment.
  if (FNativeHandle && *FphLobLocator)
    FreeLob();
  if (Value)
    Value->AddRef();
  if (TOCISvcCtx* Old = std::exchange(FOCISvcCtx, Value))
    Old->ReleaseRef();
}

int TOraLob::OCIVersion() const {
  return FOCISvcCtx && FOCISvcCtx->Home() ? FOCISvcCtx->Home()->OCIVersion() : 0;
}

void TOraLob::Check(sword Status) const {
  // A lost link goes to the connection's error handling from the call into
  // this value that met it (HandingOver), once the call has unwound.
  if (Status != OCI_SUCCESS)
    API().DoOraError(Status, FOCISvcCtx);
}

void TOraLob::CheckAlloc() const {
  if (!*FphLobLocator)
    RaiseError(LoadResString(SLobNotAllocated));
}

void TOraLob::CheckSession() const {
  if (!FOCISvcCtx)
    RaiseError(LoadResString(SSvcCtxNotDefined));
}

ub4 TOraLob::DescriptorType() const {
  return OCI_DTYPE_LOB;
}

int TOraLob::GetCharSize() const {
  return FIsUnicode ? 2 : 1;
}

void TOraLob::Disconnect() {
  FreeLob();
}

TBlob* TOraLob::CreateClone() {
  auto* Clone = new TOraLob(FOCISvcCtx);
  Clone->FLobType = FLobType;
  Clone->FCharLength = FCharLength;
  Clone->FCharsetId = FCharsetId;
  Clone->FCharsetForm = FCharsetForm;
  Clone->FIsUnicode = FIsUnicode;
  return Clone;
}

void TOraLob::CheckValue() {
  if (FNeedReadLob)
    ReadLob();
}

void TOraLob::AllocLob() {
  if (*FphLobLocator)
    return;
  CheckSession();
  HandingOver([&] {
    void* Locator = nullptr;
    Check(API().OCIDescriptorAlloc(hEnv(), &Locator, DescriptorType(), 0, nullptr));
    *FphLobLocator = Locator;
    FNativeHandle = true;
  });
}

void TOraLob::FreeLob() {
  OCILobLocator* Locator = *FphLobLocator;
  if (!Locator)
    return;
  auto Forget = ScopeExit([&] {
    *FphLobLocator = nullptr;
    FCharsetForm = 0;
    FNativeHandle = false;
  });
  if (!FNativeHandle || !FOCISvcCtx)
    return;
  // The descriptor goes also when the temporary LOB cannot be freed.
  auto FreeDescriptor = ScopeExit([&] { API().OCIDescriptorFree(Locator, DescriptorType()); });
  if (CanBeTemporary() && IsTemporary() && IsInit())
    Check(API().OCILobFreeTemporary(hSvc(), hErr(), Locator));
}

void TOraLob::FreeBlob() {
  FreeLob();
}

OCILobLocator* TOraLob::GetOCILobLocator() {
  AllocLob();
  return *FphLobLocator;
}

void TOraLob::SetOCILobLocator(OCILobLocator* Value) {
  FreeLob();
  *FphLobLocator = Value;
}

OCILobLocator** TOraLob::GetOCILobLocatorPtr() {
  AllocLob();
  return FphLobLocator.get();
}

void TOraLob::SetCached(bool Value) {
  if (Value == FCached)
    return;
  FCached = Value;
  if (!Value && !FData->IsNull()) {
    FData->Clear();
    FNeedReadLob = true;
  }
}

void TOraLob::Init() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] {
    ub4 Empty = 0;
    Check(API().OCIAttrSet2(*FphLobLocator, OCI_DTYPE_LOB, &Empty, 0, OCI_ATTR_LOBEMPTY, hErr()));
  });
}

bool TOraLob::IsInit() {
  CheckAlloc();
  CheckSession();
  return HandingOver([&] {
    oraboolean Flag = 0;
    Check(API().OCILobLocatorIsInit(hEnv(), hErr(), *FphLobLocator, &Flag));
    return Flag != 0;
  });
}

bool TOraLob::IsTemporary() {
  if (OCIVersion() < TemporaryLobVersion)
    return false;
  CheckAlloc();
  CheckSession();
  return HandingOver([&] {
    oraboolean Flag = 0;
    Check(API().OCILobIsTemporary(hEnv(), hErr(), *FphLobLocator, &Flag));
    return Flag != 0;
  });
}

void TOraLob::CreateTemporary(TLobType ALobType) {
  CheckSession();
  HandingOver([&] { MakeTemporary(ALobType); });
}

void TOraLob::MakeTemporary(TLobType ALobType) {
  FOCISvcCtx->Home()->CheckOCI81();
  ub1 Form = SQLCS_IMPLICIT;
  ub1 TempType = OCI_TEMP_CLOB;
  switch (ALobType) {
  case ltBlob:
    TempType = OCI_TEMP_BLOB;
    break;
  case ltClob:
    break;
  case ltNClob:
    Form = SQLCS_NCHAR;
    break;
  default:
    RaiseError(LoadResString(SInvalidLobType));
  }
  FreeLob();
  FLobType = ALobType;
  if (ALobType != ltBlob && UnicodeEnv())
    SetIsUnicode(true);
  AllocLob();
  // A locator that holds no LOB after a failure is not kept; the failure
  // is the one reported.
  auto Drop = ScopeExit([&] {
    try {
      FreeLob();
    } catch (const Exception&) {
    }
  });
  Check(API().OCILobCreateTemporary(hSvc(), hErr(), *FphLobLocator, 0,
                                    OCIVersion() < CharsetFormVersion ? 0 : Form, TempType,
                                    /*cache=*/0, OCI_DURATION_SESSION));
  Drop.Release();
  FCharsetForm = Form;
}

uint32_t TOraLob::LengthLob() {
  CheckAlloc();
  CheckSession();
  return HandingOver([&]() -> uint32_t {
    if (!IsInit())
      return 0;
    ub4 Length = 0;
    Check(API().OCILobGetLength(hSvc(), hErr(), *FphLobLocator, &Length));
    return Length;
  });
}

void TOraLob::LearnCharsetForm() {
  if (FCharsetForm != 0)
    return;
  ub1 Form = 0;
  Check(API().OCILobCharSetForm(hEnv(), hErr(), *FphLobLocator, &Form));
  FCharsetForm = Form;
  if (Form == SQLCS_NCHAR)
    FLobType = ltNClob;
}

void TOraLob::EmptyData() {
  FData->Clear();
  FData->Write(0, 0, nullptr);
}

sword TOraLob::ReadCall(void* Buffer, uint32_t Size, bool First, int Prefetch, uint32_t& Bytes) {
  const ub2 Csid = FIsUnicode ? OCI_UTF16ID : static_cast<ub2>(FCharsetId);
  if (OCIVersion() < LobRead2Version) {
    ub4 Amount = 0; // read to the end, polling
    const sword Status = API().OCILobRead(hSvc(), hErr(), *FphLobLocator, &Amount, 1, Buffer, Size,
                                          nullptr, nullptr, Csid, FCharsetForm);
    // The amount of a CLOB counts characters.
    Bytes = IsCharacterLob() ? Amount * GetCharSize() : Amount;
    return Status;
  }
  ub8 ByteAmount = LobReadAll, CharAmount = 0;
  if (First && OCIVersion() >= LobPrefetchVersion && Prefetch > 0) {
    ub4 Length = 0;
    Check(API().OCILobGetLength(hSvc(), hErr(), *FphLobLocator, &Length));
    if (Length <= static_cast<ub4>(Prefetch))
      ByteAmount = CharAmount = Length;
  }
  const sword Status = API().OCILobRead2(hSvc(), hErr(), *FphLobLocator, &ByteAmount, &CharAmount,
                                         1, Buffer, Size, First ? OCI_FIRST_PIECE : OCI_NEXT_PIECE,
                                         nullptr, nullptr, Csid, FCharsetForm);
  Bytes = static_cast<uint32_t>(ByteAmount);
  return Status;
}

void TOraLob::AbandonRead(uint32_t ReadSoFar) {
  // The session must not stay in the middle of a LOB read: the read is
  // broken off and the session reset where the interface offers it.
  try {
    API().OCIBreak(hSvc(), hErr());
    if (!IsOCIStub(API().OCIReset))
      API().OCIReset(hSvc(), hErr());
  } catch (const Exception&) {
    // The read's failure is what the caller hears of.
  }
  RaiseError(FormatRes(SLobReadStalled, {String(LobTypeName(FLobType)), ReadSoFar}));
}

void TOraLob::ReadLob() {
  PPieceHeader NoScratch = nullptr;
  ReadLob(NoScratch, 0);
}

void TOraLob::ReadLob(PPieceHeader& Scratch, int PrefetchLobSize, bool GrowPieces,
                      const TLobCallRunner& Run, TObject* Component) {
  HandingOver([&] { ReadPieces(Scratch, PrefetchLobSize, GrowPieces, Run); }, Component);
}

void TOraLob::ReadPieces(PPieceHeader& Scratch, int PrefetchLobSize, bool GrowPieces,
                         const TLobCallRunner& Run) {
  FNeedReadLob = false;
  CheckAlloc();
  CheckSession();
  FData->Clear();
  if (!IsInit())
    return;
  LearnCharsetForm();

  PPieceHeader Piece = Scratch;
  if (!Piece)
    AllocPiece(Piece, PieceSize());
  // The piece being filled is freed on failure unless it is the caller's.
  auto FreeFilling = ScopeExit([&] {
    if (Piece && Piece != Scratch)
      FData->FreePiece(Piece);
  });
  uint32_t Total = 0;
  int EmptyPolls = 0;
  int NextSize = Piece->Size; // grown from the first piece
  for (bool First = true;; First = false) {
    uint32_t Bytes = 0;
    auto Read = [&] {
      return ReadCall(PieceData(Piece), static_cast<uint32_t>(Piece->Size), First, PrefetchLobSize,
                      Bytes);
    };
    const sword Status = Run ? Run(Read) : Read();
    if (Status != OCI_SUCCESS && Status != OCI_NEED_DATA)
      Check(Status);
    if (Bytes == 0) {
      if (Status == OCI_NEED_DATA) {
        // More was announced: poll again into the same piece.
        if (++EmptyPolls < MaxEmptyPolls)
          continue;
        AbandonRead(Total);
      }
      if (!FData->FirstPiece())
        EmptyData();
      break;
    }
    EmptyPolls = 0;
    Piece->Used = static_cast<int32_t>(Bytes);
    Total += Bytes;
    PPieceHeader Keep = Piece;
    if (Piece == Scratch) {
      if (Bytes < static_cast<uint32_t>(Piece->Size) / 2) {
        // The scratch stays with the caller; its bytes move to a piece of
        // their size.
        AllocPiece(Keep, static_cast<int>(Bytes));
        std::memcpy(PieceData(Keep), PieceData(Piece), Bytes);
        Keep->Used = static_cast<int32_t>(Bytes);
      } else {
        Scratch = nullptr; // taken over: the caller makes a new one
      }
    } else if (Bytes < static_cast<uint32_t>(Piece->Size) / 2) {
      FData->CompressPiece(Keep);
    }
    Piece = nullptr;
    AppendPiece(Keep);
    if (Status == OCI_SUCCESS)
      break;
    if (GrowPieces)
      NextSize = NextReadPieceSize(std::max(NextSize, Keep->Size));
    AllocPiece(Piece, GrowPieces ? NextSize : PieceSize());
  }
  FNeedReadLob = false;
  FCached = true;
}

uint32_t TOraLob::GetSize() {
  return HandingOver([&] {
    // The byte size of multi-byte text follows from no length: the
    // session's character length, or the value's own character set, tells.
    if (FNeedReadLob && !FIsUnicode && IsCharacterLob() &&
        (FCharLength > 1 || MaxCharBytes(FCharsetId) > 1))
      ReadLob();
    if (FNeedReadLob)
      return UnreadLength(static_cast<uint32_t>(GetCharSize()));
    return TCompressedBlob::GetSize();
  });
}

uint32_t TOraLob::GetSizeAnsi() {
  RENOVO_ASSERT(FIsUnicode);
  return HandingOver([&] {
    if (FNeedReadLob && !AnsiIsMultiByte())
      return UnreadLength(1);
    CheckValue();
    return TCompressedBlob::GetSizeAnsi();
  });
}

uint32_t TOraLob::GetSizeUni() {
  RENOVO_ASSERT(!FIsUnicode);
  return HandingOver([&] {
    if (FNeedReadLob && !AnsiIsMultiByte())
      return UnreadLength(2);
    CheckValue();
    return TCompressedBlob::GetSizeUni();
  });
}

uint32_t TOraLob::UnreadLength(uint32_t BytesPerChar) {
  const uint32_t Size = BytesPerChar * LengthLob();
  if (Size == 0) {
    FNeedReadLob = false;
    EmptyData();
  }
  return Size;
}

uint32_t TOraLob::Read(uint32_t Position, uint32_t Count, void* Dest) {
  if (FCached)
    return TCompressedBlob::Read(Position, Count, Dest);
  CheckAlloc();
  CheckSession();
  return HandingOver([&] { return ReadServer(Position, Count, Dest); });
}

uint32_t TOraLob::ReadServer(uint32_t Position, uint32_t Count, void* Dest) {
  if (!IsInit())
    return 0;
  LearnCharsetForm();
  // Positions and counts are bytes; a CLOB counts characters of the
  // contents' width.
  const uint32_t CharSize = IsCharacterLob() ? static_cast<uint32_t>(GetCharSize()) : 1;
  const uint32_t Buffer = Count ? Count : GetSize();
  ub4 Amount = Count ? Count / CharSize : LengthLob();
  const ub2 Csid = FIsUnicode ? OCI_UTF16ID : 0;
  sword Status;
  uint32_t Bytes;
  if (OCIVersion() < LobRead2Version) {
    Status = API().OCILobRead(hSvc(), hErr(), *FphLobLocator, &Amount, Position / CharSize + 1,
                              Dest, Buffer, nullptr, nullptr, Csid, FCharsetForm);
    Bytes = Amount * CharSize;
  } else {
    ub8 ByteAmount = Amount, CharAmount = Amount;
    Status = API().OCILobRead2(hSvc(), hErr(), *FphLobLocator, &ByteAmount, &CharAmount,
                               Position / CharSize + 1, Dest, Buffer, OCI_FIRST_PIECE, nullptr,
                               nullptr, Csid, FCharsetForm);
    Bytes = static_cast<uint32_t>(ByteAmount);
  }
  if (Status != OCI_NEED_DATA)
    Check(Status);
  return Bytes;
}

void TOraLob::Write(uint32_t Position, uint32_t Count, const void* Source) {
  // The contents still on the server come first: a later read would
  // otherwise replace what is written now.
  CheckValue();
  FCached = true;
  TCompressedBlob::Write(Position, Count, Source);
}

void TOraLob::Clear() {
  FNeedReadLob = false;
  TCompressedBlob::Clear();
}

void TOraLob::Truncate(uint32_t NewSize) {
  if (NewSize == 0)
    FNeedReadLob = false;
  else
    CheckValue();
  TCompressedBlob::Truncate(NewSize);
}

void TOraLob::CheckUtf8Tail(uint32_t Csid) {
  if (FIsUnicode || !IsCharacterLob() || Csid < FirstUtf8CharsetId || Csid > LastUtf8CharsetId)
    return;
  const uint32_t Size = FData->GetSize();
  uint8_t Tail[6];
  const uint32_t N = std::min<uint32_t>(Size, sizeof Tail);
  FData->Read(Size - N, N, Tail);
  if (const int Left = UTF8IncompleteTailLength(Tail, static_cast<int>(N)))
    throw EConvertError(FormatRes(SLobIncompleteUtf8, {String(LobTypeName(FLobType)), Left}));
}

void TOraLob::WriteLob() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] { WritePieces(); });
}

void TOraLob::WritePieces() {
  if (!IsInit())
    RaiseError(LoadResString(SLobNotInited));
  LearnCharsetForm();
  if (!FIsUnicode && IsCharacterLob() && UnicodeEnv())
    RaiseError(LoadResString(SNeedUnicodeForClob));
  const ub2 Csid = FIsUnicode ? OCI_UTF16ID : static_cast<ub2>(FCharsetId);
  // Text that would lose its last character is refused before the LOB
  // changes (its bytes were dropped silently).
  CheckUtf8Tail(Csid);
  const bool CarryTail =
      !FIsUnicode && IsCharacterLob() && Csid >= FirstUtf8CharsetId && Csid <= LastUtf8CharsetId;

  Check(API().OCILobTrim(hSvc(), hErr(), *FphLobLocator, 0));
  Defrag(LobWriteMinPieceSize);
  // UTF-8 bytes of a character that a piece boundary splits go in front of
  // the next piece, so that no call gets half a character.
  std::vector<uint8_t> Carry;
  size_t Held = 0;
  ub4 Offset = 1;
  for (PPieceHeader Piece = FirstPiece(); Piece; Piece = Piece->Next) {
    if (Piece->Used <= 0)
      continue;
    uint8_t* Data = PieceBytes(Piece);
    ub4 Length = static_cast<ub4>(Piece->Used);
    if (CarryTail) {
      if (Carry.empty())
        Carry.resize(static_cast<size_t>(std::max(Piece->Size, PieceSize())) + 5);
      if (Carry.size() < Held + Length)
        Carry.resize(Held + Length);
      std::memmove(Carry.data() + Held, Data, Length);
      Length += static_cast<ub4>(Held);
      Data = Carry.data();
      const int Tail = Piece->Next ? UTF8IncompleteTailLength(Data, static_cast<int>(Length)) : 0;
      Length -= static_cast<ub4>(Tail);
      Held = static_cast<size_t>(Tail);
    }
    ub4 Amount = FIsUnicode && IsCharacterLob() ? Length / static_cast<ub4>(GetCharSize()) : Length;
    Check(API().OCILobWrite(hSvc(), hErr(), *FphLobLocator, &Amount, Offset, Data, Length,
                            OCI_ONE_PIECE, nullptr, nullptr, Csid, FCharsetForm));
    Offset += Amount;
    if (Held > 0)
      std::memmove(Carry.data(), Carry.data() + Length, Held);
  }
}

void TOraLob::EnableBuffering() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] { Check(API().OCILobEnableBuffering(hSvc(), hErr(), *FphLobLocator)); });
}

void TOraLob::DisableBuffering() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] { Check(API().OCILobDisableBuffering(hSvc(), hErr(), *FphLobLocator)); });
}

// ---------------------------------------------------------------------------
// TOraFile

TOraFile::TOraFile(TOCISvcCtx* AOCISvcCtx) : TOraLob(AOCISvcCtx) {}

TOraFile::~TOraFile() {
  // Here, while the locator is still known as a file locator.
  try {
    FreeLob();
  } catch (const Exception&) {
    // The descriptor is freed whatever the server answered.
  }
}

ub4 TOraFile::DescriptorType() const {
  return OCI_DTYPE_FILE;
}

int TOraFile::GetCharSize() const {
  return 1;
}

void TOraFile::AllocLob() {
  TOraLob::AllocLob();
}

void TOraFile::FreeBlob() {
  FreeLob();
}

void TOraFile::LoadFile() {
  FData->Clear();
  if (Exists()) {
    Open();
    // Closed also when the read fails; that failure is the one reported.
    auto Shut = ScopeFinally([&] { Close(); });
    ReadLob();
  } else {
    Clear();
  }
}

void TOraFile::CheckValue() {
  if (FNeedReadLob)
    HandingOver([&] { LoadFile(); });
}

void TOraFile::Refresh() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] {
    if (IsInit())
      LoadFile();
  });
}

void TOraFile::SaveToRollback() {
  FRollbackFileDir = FileDir();
  FRollbackFileName = FileName();
  FCanRollback = true;
}

void TOraFile::Commit() {
  TOraLob::Commit();
  FCanRollback = false;
  FNeedRollback = false;
}

void TOraFile::Cancel() {
  HandingOver([&] {
    auto Done = ScopeExit([&] {
      FCanRollback = false;
      FNeedRollback = false;
    });
    if (FCanRollback)
      SetFileRef(FRollbackFileDir, FRollbackFileName);
    if (FCached) {
      Refresh();
    } else if (!FData->IsNull()) {
      FData->Clear();
      FNeedReadLob = true;
    }
  });
}

void TOraFile::Open() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] {
    if (IsInit())
      Check(API().OCILobFileOpen(hSvc(), hErr(), *FphLobLocator, OCI_FILE_READONLY));
  });
}

void TOraFile::Close() {
  CheckAlloc();
  CheckSession();
  HandingOver([&] {
    if (IsInit())
      Check(API().OCILobFileClose(hSvc(), hErr(), *FphLobLocator));
  });
}

bool TOraFile::IsOpen() {
  CheckAlloc();
  CheckSession();
  return HandingOver([&] {
    if (!IsInit())
      return false;
    oraboolean Flag = 0;
    Check(API().OCILobFileIsOpen(hSvc(), hErr(), *FphLobLocator, &Flag));
    return Flag != 0;
  });
}

bool TOraFile::Exists() {
  return HandingOver([&] {
    if (!*FphLobLocator || !FOCISvcCtx || !IsInit() || FileName().empty())
      return false;
    oraboolean Flag = 0;
    const sword Status = API().OCILobFileExists(hSvc(), hErr(), *FphLobLocator, &Flag);
    if (Status != OCI_SUCCESS && Status != OCI_SUCCESS_WITH_INFO) {
      String Msg;
      const int Code = API().GetOraError(Status, FOCISvcCtx, Msg);
      if (Code == OraNoSuchDirOrFile)
        return false;
      RaiseOraError(Code, Msg);
    }
    return Flag != 0;
  });
}

String TOraFile::FileNamePart(bool Directory) {
  if (!*FphLobLocator || !FOCISvcCtx || !IsInit())
    return String();
  const int CharSize = OCICharSize(UnicodeEnv());
  std::vector<uint8_t> Buffer(static_cast<size_t>(FileNameChars * CharSize));
  ub2 Length = static_cast<ub2>(Buffer.size());
  OraText* Text = reinterpret_cast<OraText*>(Buffer.data());
  Check(API().OCILobFileGetName(hEnv(), hErr(), *FphLobLocator, Directory ? Text : nullptr,
                                Directory ? &Length : nullptr, Directory ? nullptr : Text,
                                Directory ? nullptr : &Length));
  const String Value = OCIBufferToStringLen(Buffer.data(), Length, UnicodeEnv());
  return Value == String(1, u'\0') ? String() : Value;
}

String TOraFile::FileDir() {
  return FileNamePart(/*Directory=*/true);
}

String TOraFile::FileName() {
  return FileNamePart(/*Directory=*/false);
}

void TOraFile::SetFileDir(const String& Value) {
  SetFileRef(UpperCase(Value), FileName());
}

void TOraFile::SetFileName(const String& Value) {
  SetFileRef(FileDir(), Value);
}

void TOraFile::SetFileRef(const String& Dir, const String& Name) {
  CheckAlloc();
  CheckSession();
  if (FNeedRollback && !FCanRollback)
    SaveToRollback();
  const bool Unicode = UnicodeEnv();
  ub4 DirSize = 0, NameSize = 0;
  void* DirText = StringToOCIBuffer(Dir, DirSize, Unicode);
  auto FreeDir = ScopeExit([&] { FreeOCIBuffer(DirText, Unicode); });
  void* NameText = StringToOCIBuffer(Name, NameSize, Unicode);
  auto FreeName = ScopeExit([&] { FreeOCIBuffer(NameText, Unicode); });
  // An empty text goes with the length of one character.
  const ub4 Empty = static_cast<ub4>(OCICharSize(Unicode));
  Check(API().OCILobFileSetName(
      hEnv(), hErr(), FphLobLocator.get(), static_cast<const OraText*>(DirText),
      static_cast<ub2>(DirSize ? DirSize : Empty), static_cast<const OraText*>(NameText),
      static_cast<ub2>(NameSize ? NameSize : Empty)));
}

} // namespace renovo

// oracle/direct/DirectOCIFiles.cpp - the BFILE entries of the Direct call
// table: a BFILE locator names a file on the server by directory alias and
// file name; the names are set and read here without a round trip, while
// existence, open, close and the open state are asked of the server. Also
// the text of a ROWID descriptor, and XMLType documents made on the client
// and read back through a stream.
#include "oracle/direct/DirectOCIPrivate.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace renovo {
namespace {

constexpr ub2 Utf8Charset = 873;
// The names sit after the fixed part of the locator, each a 16-bit
// big-endian byte length and the UTF-8 text.
constexpr size_t FileNamesAt = 16;
constexpr size_t MaxDirAlias = 128; // bytes, the server's longest identifier
constexpr size_t MaxFileName = 255; // bytes

// The fixed part of a BFILE locator made on the client: length and version,
// the BFILE flag (byte 4) and the initialised flag (byte 5).
std::string NewFileHeader() {
  std::string H(FileNamesAt, '\0');
  H[3] = 1;
  H[4] = 0x08;
  H[5] = 0x08;
  return H;
}

void AppendName(std::string& Loc, const std::string& Name) {
  Loc.push_back(static_cast<char>(Name.size() >> 8));
  Loc.push_back(static_cast<char>(Name.size() & 0xFF));
  Loc += Name;
}

// The name at Pos of the locator, advancing Pos past it; a locator too short
// for its lengths is refused.
std::string ReadName(const std::string& Loc, size_t& Pos) {
  if (Pos + 2 > Loc.size())
    RaiseDirect(SDirectApiNotAFile, {});
  const size_t N =
      static_cast<size_t>(static_cast<uint8_t>(Loc[Pos])) << 8 | static_cast<uint8_t>(Loc[Pos + 1]);
  if (Pos + 2 + N > Loc.size())
    RaiseDirect(SDirectApiNotAFile, {});
  std::string Name = Loc.substr(Pos + 2, N);
  Pos += 2 + N;
  return Name;
}

TLocator* FileLocator(const void* P) {
  TLocator* L = AsLocator(P);
  return L && (L->Kind == OCI_DTYPE_FILE || L->Lob.IsFile()) ? L : nullptr;
}

// The name into the caller's buffer of *Len bytes; *Len becomes the bytes
// written. A buffer too small is refused rather than cut.
void PutName(bool Utf16, const std::string& Utf8, OraText* Buf, ub2* Len) {
  if (!Buf || !Len)
    return;
  const std::string T = ToCallerText(Utf16, Utf8);
  if (T.size() > *Len)
    RaiseDirect(SDirectApiFileName, {});
  if (!T.empty())
    std::memcpy(Buf, T.data(), T.size());
  *Len = static_cast<ub2>(T.size());
}

sword RENOVO_OCI_CALL LobFileSetName(OCIEnv* envhp, OCIError* errhp, OCILobLocator** filepp,
                                     const OraText* dir_alias, ub2 d_length,
                                     const OraText* filename, ub2 f_length) {
  const TEnv* Env = As<TEnv>(envhp, OCI_HTYPE_ENV);
  TLocator* L = filepp ? FileLocator(*filepp) : nullptr;
  if (!Env || !L)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    const std::string Dir = CallerText(Env->Utf16, dir_alias, dir_alias ? d_length : 0);
    const std::string File = CallerText(Env->Utf16, filename, filename ? f_length : 0);
    if (Dir.size() > MaxDirAlias || File.size() > MaxFileName)
      RaiseDirect(SDirectApiFileName, {});
    // A locator the server made keeps its fixed part; only the names change.
    std::string Loc = L->Initialized && L->Lob.Locator.size() >= FileNamesAt
                          ? L->Lob.Locator.substr(0, FileNamesAt)
                          : NewFileHeader();
    AppendName(Loc, Dir);
    AppendName(Loc, File);
    Loc[0] = static_cast<char>((Loc.size() - 2) >> 8);
    Loc[1] = static_cast<char>((Loc.size() - 2) & 0xFF);
    L->Lob = TDirectLob{Loc, 0, 0};
    L->Initialized = true;
    L->Polling = false;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobFileGetName(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* filep,
                                     OraText* dir_alias, ub2* d_length, OraText* filename,
                                     ub2* f_length) {
  const TEnv* Env = As<TEnv>(envhp, OCI_HTYPE_ENV);
  TLocator* L = FileLocator(filep);
  if (!Env || !L || (dir_alias && !d_length) || (filename && !f_length))
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!L->Initialized)
      RaiseDirect(SDirectApiNotAFile, {});
    size_t Pos = FileNamesAt;
    const std::string Dir = ReadName(L->Lob.Locator, Pos);
    const std::string File = ReadName(L->Lob.Locator, Pos);
    PutName(Env->Utf16, Dir, dir_alias, d_length);
    PutName(Env->Utf16, File, filename, f_length);
    return OCI_SUCCESS;
  });
}

// A BFILE locator with its names, on a connected service context.
template <class F>
sword OnFile(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, F&& Body) {
  if (!FileLocator(filep))
    return OCI_INVALID_HANDLE;
  return OnLob(svchp, errhp, filep,
               [&](TDirectConnection& C, TLocator& L) { return Body(C, L.Lob); });
}

// Existence and open state: a flag the server answers.
sword AskFlag(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, oraboolean* flag,
              bool (TDirectConnection::*Ask)(TDirectLob&)) {
  if (!flag)
    return OCI_INVALID_HANDLE;
  return OnFile(svchp, errhp, filep, [&](TDirectConnection& C, TDirectLob& F) {
    *flag = (C.*Ask)(F) ? 1 : 0;
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobFileExists(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                    oraboolean* flag) {
  return AskFlag(svchp, errhp, filep, flag, &TDirectConnection::LobFileExists);
}

sword RENOVO_OCI_CALL LobFileIsOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                    oraboolean* flag) {
  return AskFlag(svchp, errhp, filep, flag, &TDirectConnection::LobFileIsOpen);
}

sword RENOVO_OCI_CALL LobFileOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                  ub1 mode) {
  return OnFile(svchp, errhp, filep, [&](TDirectConnection& C, TDirectLob& F) {
    if (mode != OCI_FILE_READONLY)
      RaiseDirect(SDirectApiFileMode, {static_cast<unsigned>(mode)});
    C.LobFileOpen(F);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL LobFileClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep) {
  return OnFile(svchp, errhp, filep, [&](TDirectConnection& C, TDirectLob& F) {
    C.LobFileClose(F);
    return OCI_SUCCESS;
  });
}

// The text of the descriptor's ROWID (18 characters) into the caller's
// buffer; *outbflp holds the buffer's bytes and becomes the text's. A buffer
// too small is refused and *outbflp tells the bytes needed.
sword RENOVO_OCI_CALL RowidToChar(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                  OCIError* errhp) {
  TRowidDesc* D = As<TRowidDesc>(rowidDesc, OCI_DTYPE_ROWID);
  if (!D || !outbflp || (!outbfp && *outbflp > 0))
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    const std::string Text = DirectRowidText(D->Bytes);
    if (Text.empty())
      RaiseDirect(SDirectApiNoRowid, {});
    const std::string Out = ToCallerText(D->Utf16, Text);
    if (Out.size() > *outbflp) {
      const unsigned Room = *outbflp;
      *outbflp = static_cast<ub2>(Out.size());
      RaiseDirect(SDirectApiTextBuffer, {static_cast<unsigned>(Out.size()), Room});
    }
    std::memcpy(outbfp, Out.data(), Out.size());
    *outbflp = static_cast<ub2>(Out.size());
    return OCI_SUCCESS;
  });
}

// --- XMLType documents ----------------------------------------------------

// The XMLType instance, kept by the session until that ends.
TXmlInst* KeepForSession(TSession* Session, bool Utf16, std::unique_ptr<TXmlInst> X) {
  return static_cast<TXmlInst*>(KeepInstance(Session, Utf16, std::move(X)));
}

TXmlInst* KeepForSession(TSvc& S, std::unique_ptr<TXmlInst> X) {
  return KeepForSession(S.Session, S.Utf16, std::move(X));
}

sword RENOVO_OCI_CALL XMLTypeNew(OCISvcCtx* svchp, OCIError* errhp, OCIDuration, OraText*, ub4,
                                 OraText*, ub4, void** retInstance) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S || !retInstance)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    *retInstance = KeepForSession(*S, std::make_unique<TXmlInst>());
    return OCI_SUCCESS;
  });
}

// A document from the caller's text (an OCIString in the caller's form) or
// from a CLOB, read whole.
sword RENOVO_OCI_CALL XMLTypeCreateFromSrc(OCISvcCtx* svchp, OCIError* errhp, OCIDuration,
                                           ub1 src_type, void* src_ptr, sb4 ind,
                                           void** retInstance) {
  TSvc* S = As<TSvc>(svchp, OCI_HTYPE_SVCCTX);
  if (!S || !retInstance)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    auto X = std::make_unique<TXmlInst>();
    if (ind == -1) {
      X->Ind = -1;
    } else if (src_type == OCI_XMLTYPE_CREATE_OCISTRING && As<TOCIString>(src_ptr, KindString)) {
      const auto* Str = As<TOCIString>(src_ptr, KindString);
      X->Text = CallerText(S->Utf16, reinterpret_cast<const OraText*>(Str->Text.data()),
                           static_cast<sb4>(Str->Text.size()));
    } else if (src_type == OCI_XMLTYPE_CREATE_CLOB && AsLocator(src_ptr) &&
               AsLocator(src_ptr)->Lob.IsClob()) {
      TLocator* L = AsLocator(src_ptr);
      std::string Data;
      if (L->Initialized)
        Connected(S).LobRead(L->Lob, 1, 0, Data);
      X->Text = SessionToCaller(Data, L->Lob.IsUtf16(), Utf8Charset);
    } else {
      RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(src_type)});
    }
    *retInstance = KeepForSession(*S, std::move(X));
    return OCI_SUCCESS;
  });
}

// The stream of a document: the descriptor (OCI_DTYPE_RESERVED_1) and the instance come
// in either order of the two arguments, the stream also by its address.
sword RENOVO_OCI_CALL PStreamFromXMLType(OCIError* errhp, void* xmltype, OCIPStream** stream, ub4) {
  TStreamDesc* D = As<TStreamDesc>(xmltype, OCI_DTYPE_RESERVED_1);
  TXmlInst* X = D ? As<TXmlInst>(stream, KindXml) : As<TXmlInst>(xmltype, KindXml);
  if (!D && X && stream)
    D = As<TStreamDesc>(*stream, OCI_DTYPE_RESERVED_1);
  if (!D || !X)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    D->Stream = X->Ind == -1 ? std::string() : ToCallerText(D->Utf16, X->Text);
    D->StreamAt = 0;
    D->StreamOpen = true;
    return OCI_SUCCESS;
  });
}

// Up to *len bytes of the document; *len becomes the bytes given, 0 at the
// end. A UTF-16 document is given in whole code units.
sword RENOVO_OCI_CALL PStreamRead(OCIError* errhp, OCIPStream* stream, void* bufp, sb8* len, ub4) {
  TStreamDesc* D = As<TStreamDesc>(stream, OCI_DTYPE_RESERVED_1);
  if (!D || !len || *len < 0 || (!bufp && *len > 0))
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    if (!D->StreamOpen)
      RaiseDirect(SDirectApiLobBuffer, {0u});
    size_t N = static_cast<size_t>(
        std::min<uint64_t>(static_cast<uint64_t>(*len), D->Stream.size() - D->StreamAt));
    if (D->Utf16)
      N &= ~size_t(1);
    if (N == 0 && D->StreamAt < D->Stream.size())
      RaiseDirect(SDirectApiLobBuffer, {static_cast<unsigned>(*len)});
    if (N > 0)
      std::memcpy(bufp, D->Stream.data() + D->StreamAt, N);
    D->StreamAt += N;
    *len = static_cast<sb8>(N);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL PStreamClose(OCIError* errhp, OCIPStream* stream) {
  TStreamDesc* D = As<TStreamDesc>(stream, OCI_DTYPE_RESERVED_1);
  if (!D)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    D->StreamOpen = false;
    D->Stream.clear();
    D->StreamAt = 0;
    return OCI_SUCCESS;
  });
}

} // namespace

// One lock for the lists of live sessions and of instances made for them.
static std::mutex LiveLock;
static std::unordered_set<const void*>& SessionInstLive() {
  static std::unordered_set<const void*> Set;
  return Set;
}

static std::unordered_set<const void*>& SessionsLive() {
  static std::unordered_set<const void*> Set;
  return Set;
}

TSession::TSession() : THandle(OCI_HTYPE_SESSION) {
  std::lock_guard<std::mutex> L(LiveLock);
  SessionsLive().insert(this);
}

TSession::~TSession() {
  std::lock_guard<std::mutex> L(LiveLock);
  SessionsLive().erase(this);
}

bool IsLiveSession(const TSession* Session) {
  std::lock_guard<std::mutex> L(LiveLock);
  return Session && SessionsLive().count(Session) > 0;
}

TSessionInst::TSessionInst(ub4 AKind) : THandle(AKind) {
  std::lock_guard<std::mutex> L(LiveLock);
  SessionInstLive().insert(this);
}

TSessionInst::~TSessionInst() {
  std::lock_guard<std::mutex> L(LiveLock);
  SessionInstLive().erase(this);
}

TSessionInst* LiveSessionInst(const void* P, ub4 Kind) {
  {
    std::lock_guard<std::mutex> L(LiveLock);
    if (!P || !SessionInstLive().count(P))
      return nullptr;
  }
  return As<TSessionInst>(P, Kind);
}

TSessionInst* KeepInstance(TSession* Session, bool Utf16, std::unique_ptr<TSessionInst> X) {
  if (!Session)
    RaiseDirect(SDirectNotConnected, {});
  X->Utf16 = Utf16;
  X->Owner = Session;
  Session->Instances.push_back(std::move(X));
  return static_cast<TSessionInst*>(Session->Instances.back().get());
}

// The instance at P when P is a live XMLType instance; nullptr for any other
// pointer, which is never read.
static TXmlInst* LiveXml(const void* P) {
  return static_cast<TXmlInst*>(LiveSessionInst(P, KindXml));
}

// Any listed instance, whatever its kind; nullptr for any other pointer.
static TSessionInst* AnySessionInst(const void* P) {
  {
    std::lock_guard<std::mutex> L(LiveLock);
    if (!P || !SessionInstLive().count(P))
      return nullptr;
  }
  return static_cast<TSessionInst*>(static_cast<THandle*>(const_cast<void*>(P)));
}

sb2* SessionInstIndicator(void* Instance) {
  TSessionInst* X = AnySessionInst(Instance);
  return X ? &X->Ind : nullptr;
}

bool FreeSessionInst(void* Instance) {
  TSessionInst* X = AnySessionInst(Instance);
  if (!X || !X->Owner)
    return false;
  auto& Kept = X->Owner->Instances;
  const auto It =
      std::find_if(Kept.begin(), Kept.end(), [&](const auto& P) { return P.get() == X; });
  if (It == Kept.end())
    return false;
  Kept.erase(It);
  return true;
}

void* NewXmlInstance(TSvc& S) {
  return KeepForSession(S, std::make_unique<TXmlInst>());
}

namespace {

// An XMLType value is an image of its own inside the object value: the
// object header (flags, version, the total length, and a prefix segment
// unless the flags say there is none), a version byte, 32-bit big-endian
// flags (XmlSkip4: four more bytes follow), then the rest of the image is
// the document: its text in the database character set (XmlText) or the
// locator of a CLOB that holds it (XmlLob).
constexpr uint8_t ImageVersion81 = 0x80;
constexpr uint8_t ImageNoPrefix = 0x04;
constexpr uint8_t ImageLocator = 0x10; // the instance itself is elsewhere
constexpr uint8_t ImageLongLength = 254;
constexpr uint8_t XmlImageVersion = 1;
constexpr uint32_t XmlLob = 0x01, XmlText = 0x04, XmlSkip4 = 0x100000;

[[noreturn]] void BadXmlImage() {
  RaiseDirect(SDirectApiBadImage, {u"SYS.XMLTYPE"});
}

} // namespace

std::string XmlDocument(const std::string& Image, TDirectConnection& Conn) {
  size_t Pos = 0;
  auto Need = [&](size_t N) {
    if (N > Image.size() - Pos)
      BadXmlImage();
  };
  auto U8 = [&] {
    Need(1);
    return static_cast<uint8_t>(Image[Pos++]);
  };
  auto U32 = [&] {
    uint32_t N = 0;
    for (int I = 0; I < 4; ++I)
      N = N << 8 | U8();
    return N;
  };
  auto Length = [&]() -> uint32_t {
    const uint8_t B = U8();
    return B == ImageLongLength ? U32() : B;
  };
  const uint8_t Flags = U8();
  U8(); // image version
  Length();
  if (Flags & ImageLocator)
    BadXmlImage();
  if (!(Flags & ImageNoPrefix)) {
    const uint32_t Prefix = Length();
    Need(Prefix);
    Pos += Prefix;
  }
  U8(); // XML image version
  const uint32_t Form = U32();
  if (Form & XmlSkip4) {
    Need(4);
    Pos += 4;
  }
  if (Form & XmlText)
    return Image.substr(Pos);
  if (!(Form & XmlLob))
    RaiseDirect(SDirectApiXmlForm, {static_cast<unsigned>(Form)});
  TDirectLob Lob{Image.substr(Pos), 0, 0};
  if (!Lob.IsClob() || Lob.IsFile())
    BadXmlImage();
  std::string Data;
  Conn.LobRead(Lob, 1, 0, Data);
  if (Lob.IsTemporary())
    Conn.LobFreeTemporary(Lob);
  return SessionToCaller(Data, Lob.IsUtf16(), Utf8Charset);
}

std::string XmlImage(const std::string& Utf8) {
  std::string Out;
  Out.push_back(static_cast<char>(ImageVersion81 | ImageNoPrefix));
  Out.push_back(1);
  Out.push_back(static_cast<char>(ImageLongLength));
  Out.append(4, '\0'); // the total length, known at the end
  Out.push_back(static_cast<char>(XmlImageVersion));
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out.push_back(static_cast<char>((XmlText >> Shift) & 0xFF));
  Out += Utf8;
  const size_t Total = Out.size();
  for (int I = 0; I < 4; ++I)
    Out[3 + I] = static_cast<char>((Total >> (24 - 8 * I)) & 0xFF);
  return Out;
}

const std::string& XmlTypeOid() {
  static const std::string Oid("\0\0\0\0\0\0\0\0\0\0\0\0\0\x02\x01\0", 16);
  return Oid;
}

TDirectValue XmlBindValue(void* Instance, const sb2* IndImage) {
  TDirectValue V;
  TXmlInst* X = LiveXml(Instance);
  if (!X || X->Ind != 0 || (IndImage && *IndImage != 0))
    return V;
  V.Bytes = XmlImage(X->Text);
  V.Null = false;
  return V;
}

void StoreXmlValue(const TDirectValue& V, TSession* Session, TDirectConnection& Conn,
                   void** Instance, void** IndImage) {
  if (!Instance)
    RaiseDirect(SDirectApiBadArgument, {4});
  TXmlInst* X = nullptr;
  if (*Instance && !(X = LiveXml(*Instance)))
    RaiseDirect(SDirectApiBadArgument, {4});
  // The document is read before the instance changes, so a malformed value
  // leaves it as it was.
  std::string Text = V.Null ? std::string() : XmlDocument(V.Bytes, Conn);
  if (!X) {
    // A statement may outlive the session it last ran on.
    if (!IsLiveSession(Session))
      RaiseDirect(SDirectNotConnected, {});
    X = KeepForSession(Session, Session->Utf16, std::make_unique<TXmlInst>());
    *Instance = X;
  }
  X->Text = std::move(Text);
  X->Ind = V.Null ? -1 : 0;
  if (IndImage)
    *IndImage = &X->Ind;
}

bool IsXmlColumn(const TDirectColumn& C) {
  return C.Type == owObject && C.SchemaName == "SYS" && C.TypeName == "XMLTYPE";
}

void CheckXmlColumn(const TDirectColumn& C, const std::shared_ptr<THandle>& Type) {
  const bool Column = IsXmlColumn(C), Desc = IsXmlTypeDesc(Type);
  if (Column && !Desc)
    RaiseDirect(SDirectApiXmlMismatch, {Utf8ToString(ObjectTypeName(Type)), u"SYS.XMLTYPE"});
  if (Desc && !Column)
    RaiseDirect(SDirectApiXmlMismatch,
                {u"SYS.XMLTYPE", Utf8ToString(C.SchemaName + "." + C.TypeName)});
}

void FillDirectFileAPI(TOCI8API& API) {
  API.OCILobFileSetName = &LobFileSetName;
  API.OCILobFileGetName = &LobFileGetName;
  API.OCILobFileExists = &LobFileExists;
  API.OCILobFileIsOpen = &LobFileIsOpen;
  API.OCILobFileOpen = &LobFileOpen;
  API.OCILobFileClose = &LobFileClose;
  API.OCIRowidToChar = &RowidToChar;
  API.OCIXMLTypeNew = &XMLTypeNew;
  API.OCIXMLTypeCreateFromSrc = &XMLTypeCreateFromSrc;
  API.OCIPStreamFromXMLType = &PStreamFromXMLType;
  API.OCIPStreamRead = &PStreamRead;
  API.OCIPStreamClose = &PStreamClose;
}

} // namespace renovo

// oracle/provider/OraObjectsUniXML.cpp - XMLTYPE values: the UTF-8 document
// on the client, the native instance made from it by one of four roads, the
// document streamed back from an instance, and the XML operations.
//
// The roads: a document of up to 4000 bytes in the session's form goes to
// the XMLTYPE constructor as a call-interface string, a longer one in a
// temporary CLOB. With a client library in a Unicode environment the same
// two inputs pass through a PL/SQL block instead, which builds the instance
// on the server.
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"

#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TOraXML, TOraObject)

namespace {
// The longest document that travels as text; a longer one goes in a CLOB.
constexpr size_t XmlTextLimit = 4000;
// The piece a stream read asks for: the record engine's blob piece size.
constexpr sb8 XmlReadPiece = 65514;
// The client from which a fetched XMLTYPE carries no indicator of its own
// that binds may take (10.1.0.2).
constexpr int XmlClient10102 = 10102;
constexpr int XmlClient9201 = 9201;
const char16_t* const XmlTypeName = u"SYS.XMLTYPE";

const char16_t* const XmlFromTextBlock =
    u"DECLARE VAL VARCHAR2(4000) := :1; BEGIN :2 := XMLTYPE(TO_CLOB(VAL)); END;";
const char16_t* const XmlFromLobBlock = u"DECLARE VAL CLOB := :1; BEGIN :2 := XMLTYPE(VAL); END;";

[[noreturn]] void RaiseNotXml() {
  RaiseError(LoadResString(STypeMustBeXML));
}

// A text for the XML operations: ANSI bytes with their length.
struct TAnsiArg {
  explicit TAnsiArg(const String& S) : Text(StringToAnsi(S)) {}
  OraText* Ptr() { return reinterpret_cast<OraText*>(Text.data()); }
  ub4 Len() const { return static_cast<ub4>(Text.size()); }
  std::string Text;
};

String TextOfLength(const OraText* P, ub4 Len) {
  return P && Len ? AnsiToString(std::string_view(reinterpret_cast<const char*>(P), Len))
                  : String();
}
} // namespace

TOraXML::TOraXML(TOCISvcCtx* AOCISvcCtx, TOraType* AObjectType)
    : TOraObject(nullptr), FLocalIndicator(std::make_unique<int16_t>(-1)),
      FLocalIndicatorPtr(std::make_unique<void*>(nullptr)) {
  if (AObjectType && AObjectType->DataType() != odtXML)
    RaiseNotXml();
  SetObjectType(AObjectType);
  if (AOCISvcCtx)
    SetOCISvcCtx(AOCISvcCtx);
  *FLocalIndicatorPtr = FLocalIndicator.get();
}

TOraXML::~TOraXML() {
  // The stream lives only inside ReadXML; a descriptor left by a failed
  // close is released here.
  if (FStreamDescriptor && FOCI8)
    FOCI8->OCIDescriptorFree(FStreamDescriptor, OCI_DTYPE_RESERVED_1);
}

void TOraXML::CheckType() {
  TakeTypeNamed(XmlTypeName);
  if (OraType()->DataType() != odtXML)
    RaiseNotXml();
  TOraObject::CheckType();
}

bool TOraXML::IsLocalNull() const {
  return *FLocalIndicator != 0 && TOraObject::GetIsNull();
}

bool TOraXML::GetIsNull() const {
  return FCacheValue.empty();
}

void TOraXML::SetIsNull(bool Value) {
  static_cast<void>(Value); // either way the document goes
  FreeObject(true);
  *FLocalIndicator = -1;
  FCacheValue.clear();
}

void** TOraXML::GetIndicatorPtr() const {
  return *FLocalIndicator != 0 ? TOraObject::GetIndicatorPtr() : FLocalIndicatorPtr.get();
}

void TOraXML::StoreInstance(void* Value) {
  CheckType();
  TOraObject::StoreInstance(Value);
  ReadIndicator();
}

void TOraXML::AttachToCells(void* Value, void* IndicatorCell) {
  TOraObject::StoreInstance(Value ? OCILoadCell(Value) : nullptr);
  SetIndicator(IndicatorCell);
  ReadIndicator();
  ReadXML();
}

void TOraXML::ReadIndicator() {
  if (!Instance())
    return;
  if (!Indicator())
    Check(API().OCIObjectGetInd(hEnv(), hErr(), Instance(), IndicatorCellPtr()));
  if (ClientVersion() >= XmlClient10102)
    *FLocalIndicator = 0;
}

// ---------------------------------------------------------------------------
// The document

String TOraXML::AsWideString() const {
  return Utf8ToString(FCacheValue);
}

void TOraXML::SetAsWideString(const String& Value) {
  CheckType();
  FreeObject(true);
  FCacheValue = StringToUtf8(Value);
}

void TOraXML::LoadFromStream(TStream& Stream) {
  CheckType();
  FreeObject(true);
  const int64_t Size = Stream.Size();
  if (Size <= 0)
    return;
  std::string Bytes(static_cast<size_t>(Size), '\0');
  Stream.SetPosition(0);
  Stream.ReadBuffer(Bytes.data(), static_cast<int32_t>(Size));
  FCacheValue = std::move(Bytes);
}

void TOraXML::SaveToStream(TStream& Stream) const {
  if (!FCacheValue.empty())
    Stream.WriteBuffer(FCacheValue.data(), static_cast<int32_t>(FCacheValue.size()));
}

void TOraXML::Assign(TOraObject* Source) {
  auto* Xml = dynamic_cast<TOraXML*>(Source);
  if (!Xml)
    RaiseNotXml();
  if (Xml == this)
    return;
  const String Text = Xml->AsString();
  FreeObject(true);
  SetAsString(Text);
}

void TOraXML::FreeObject(bool FreeChild) {
  auto Rest = ScopeExit([&] {
    FCacheValue.clear();
    TOraObject::FreeObject(FreeChild);
  });
  CloseStream();
}

// ---------------------------------------------------------------------------
// Making the instance

std::string TOraXML::SessionBytes() const {
  if (FOCISvcCtx->UnicodeEnv()) {
    const String Text = Utf8ToString(FCacheValue);
    return std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(Char));
  }
  if (AnsiCodePage() == CP_UTF8)
    return FCacheValue;
  return StringToAnsi(Utf8ToString(FCacheValue));
}

bool TOraXML::UsePLSQLBlock() const {
  return !Direct() && FOCISvcCtx->UnicodeEnv();
}

void TOraXML::AllocObject() {
  CheckType();
  CheckSession();
  if (FOwner) {
    FOwner->LinkChildInstance(this);
    return;
  }
  if (Instance())
    return;
  if (!FCacheValue.empty()) {
    const std::string Bytes = SessionBytes();
    if (Bytes.size() <= XmlTextLimit) {
      CreateFromText(Bytes);
    } else {
      TSharedRef<TOraLob> Lob(new TOraLob(FOCISvcCtx));
      auto FreeLob = ScopeFinally([&] { Lob->FreeLob(); });
      Lob->SetLobType(ltClob);
      Lob->SetIsUnicode(FOCISvcCtx->UnicodeEnv());
      Lob->CreateTemporary(ltClob);
      Lob->Write(0, static_cast<uint32_t>(Bytes.size()), Bytes.data());
      Lob->WriteLob();
      CreateFromLob(*Lob);
    }
    FNativeInstance = true;
    ReadIndicator();
  } else {
    Check(API().OCIXMLTypeNew(FOCISvcCtx->hOCISvcCtx(), hErr(), OCI_DURATION_SESSION,
                              reinterpret_cast<OraText*>(const_cast<char*>("")), 0,
                              reinterpret_cast<OraText*>(const_cast<char*>("")), 0, InstancePtr()));
    FNativeInstance = true;
    if (!Indicator())
      Check(API().OCIObjectGetInd(hEnv(), hErr(), Instance(), IndicatorCellPtr()));
  }
}

void TOraXML::AllocObject(const String& TypeName) {
  if (NormalizeTypeName(TypeName) != XmlTypeName)
    RaiseNotXml();
  TOraObject::AllocObject(TypeName);
}

void TOraXML::AllocObject(TOCISvcCtx* AOCISvcCtx, const String& TypeName) {
  if (NormalizeTypeName(TypeName) != XmlTypeName)
    RaiseNotXml();
  TOraObject::AllocObject(AOCISvcCtx, TypeName);
}

void TOraXML::AllocObject(TOCISvcCtx* AOCISvcCtx, TOraLob* AOraLob) {
  FreeObject(true);
  SetOCISvcCtx(AOCISvcCtx);
  CheckType();
  CheckSession();
  if (FOwner) {
    FOwner->LinkChildInstance(this);
    return;
  }
  CreateFromLob(*AOraLob);
  FNativeInstance = true;
  ReadIndicator();
  ReadXML();
}

void TOraXML::CreateFromText(const std::string& Bytes) {
  if (UsePLSQLBlock()) {
    WriteXMLFromText(Bytes);
    return;
  }
  void* Str = nullptr;
  Check(API().OCIObjectNew(hEnv(), hErr(), FOCISvcCtx->hOCISvcCtx(), OCI_TYPECODE_VARCHAR, nullptr,
                           nullptr, OCI_DURATION_SESSION, 1, &Str));
  auto FreeStr = ScopeExit([&] { API().OCIObjectFree(hEnv(), hErr(), Str, OCI_OBJECTFREE_FORCE); });
  auto* OciStr = static_cast<OCIString*>(Str);
  Check(API().OCIStringAssignText(hEnv(), hErr(), reinterpret_cast<const OraText*>(Bytes.data()),
                                  static_cast<ub4>(Bytes.size()), &OciStr));
  Check(API().OCIXMLTypeCreateFromSrc(FOCISvcCtx->hOCISvcCtx(), hErr(), OCI_DURATION_SESSION,
                                      OCI_XMLTYPE_CREATE_OCISTRING, OciStr, 0, InstancePtr()));
}

void TOraXML::CreateFromLob(TOraLob& Lob) {
  if (UsePLSQLBlock()) {
    WriteXMLFromLob(Lob);
    return;
  }
  Check(API().OCIXMLTypeCreateFromSrc(FOCISvcCtx->hOCISvcCtx(), hErr(), OCI_DURATION_SESSION,
                                      OCI_XMLTYPE_CREATE_CLOB, Lob.GetOCILobLocator(), 0,
                                      InstancePtr()));
}

template <class TBind1>
void TOraXML::RunXMLBlock(const String& Block, TBind1 Bind1) {
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  OCIStmt* Stmt = nullptr;
  Check(API().OCIHandleAlloc(hEnv(), reinterpret_cast<void**>(&Stmt), OCI_HTYPE_STMT, 0, nullptr));
  auto FreeStmt = ScopeExit([&] { API().OCIHandleFree(Stmt, OCI_HTYPE_STMT); });
  ub4 Size = 0;
  void* Text = StringToOCIBuffer(Block, Size, Unicode);
  auto FreeText = ScopeExit([&] { FreeOCIBuffer(Text, Unicode); });
  Check(API().OCIStmtPrepare(Stmt, hErr(), static_cast<const OraText*>(Text), Size, OCI_NTV_SYNTAX,
                             OCI_DEFAULT));
  // Placeholder names in the environment's form (a Unicode buffer is the
  // String's own).
  const String Placeholder1 = u"1", Placeholder2 = u"2";
  ub4 Len1 = 0;
  void* Name1 = StringToOCIBuffer(Placeholder1, Len1, Unicode);
  auto FreeName1 = ScopeExit([&] { FreeOCIBuffer(Name1, Unicode); });
  OCIBind* B1 = nullptr;
  Bind1(Stmt, B1, static_cast<const OraText*>(Name1), static_cast<sb4>(Len1));
  if (Unicode) {
    ub2 Csid = OCI_UTF16ID;
    Check(API().OCIAttrSet1(B1, OCI_HTYPE_BIND, &Csid, 0, OCI_ATTR_CHARSET_ID, hErr()));
  }
  ub4 Len2 = 0;
  void* Name2 = StringToOCIBuffer(Placeholder2, Len2, Unicode);
  auto FreeName2 = ScopeExit([&] { FreeOCIBuffer(Name2, Unicode); });
  OCIBind* B2 = nullptr;
  Check(API().OCIBindByName(Stmt, &B2, hErr(), static_cast<const OraText*>(Name2),
                            static_cast<sb4>(Len2), nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                            0, nullptr, OCI_DEFAULT));
  Check(API().OCIBindObject(B2, hErr(), OraType()->TDO(), InstancePtr(), nullptr, GetIndicatorPtr(),
                            nullptr));
  Check(API().OCIStmtExecute(FOCISvcCtx->hOCISvcCtx(), Stmt, hErr(), 1, 0, nullptr, nullptr,
                             OCI_DEFAULT));
}

void TOraXML::WriteXMLFromText(const std::string& Bytes) {
  sb2 Ind = 0;
  RunXMLBlock(XmlFromTextBlock, [&](OCIStmt* Stmt, OCIBind*& B, const OraText* N, sb4 NLen) {
    Check(API().OCIBindByName(
        Stmt, &B, hErr(), N, NLen, const_cast<void*>(static_cast<const void*>(Bytes.data())),
        static_cast<sb4>(Bytes.size()), SQLT_CHR, &Ind, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
  });
}

void TOraXML::WriteXMLFromLob(TOraLob& Lob) {
  RunXMLBlock(XmlFromLobBlock, [&](OCIStmt* Stmt, OCIBind*& B, const OraText* N, sb4 NLen) {
    Check(API().OCIBindByName(Stmt, &B, hErr(), N, NLen, Lob.GetOCILobLocatorPtr(),
                              static_cast<sb4>(sizeof(OCILobLocator*)), SQLT_CLOB, nullptr, nullptr,
                              nullptr, 0, nullptr, OCI_DEFAULT));
  });
}

// ---------------------------------------------------------------------------
// Reading the instance

void TOraXML::CloseStream() {
  if (!FStreamDescriptor)
    return;
  void* Descriptor = std::exchange(FStreamDescriptor, nullptr);
  auto Free = ScopeExit([&] { API().OCIDescriptorFree(Descriptor, OCI_DTYPE_RESERVED_1); });
  Check(API().OCIPStreamClose(hErr(), static_cast<OCIPStream*>(Descriptor)));
}

void TOraXML::ReadXML() {
  FCacheValue.clear();
  if (IsLocalNull() || !Instance())
    return;
  CloseStream();
  Check(API().OCIDescriptorAlloc(hEnv(), &FStreamDescriptor, OCI_DTYPE_RESERVED_1, 0, nullptr));
  {
    auto Forget = ScopeExit([&] {
      API().OCIDescriptorFree(FStreamDescriptor, OCI_DTYPE_RESERVED_1);
      FStreamDescriptor = nullptr;
    });
    Check(API().OCIPStreamFromXMLType(hErr(), FStreamDescriptor,
                                      reinterpret_cast<OCIPStream**>(Instance()), 0));
    Forget.Release();
  }
  auto Close = ScopeFinally([&] { CloseStream(); });
  std::string Bytes;
  size_t Used = 0;
  for (;;) {
    Bytes.resize(Used + static_cast<size_t>(XmlReadPiece));
    sb8 Len = XmlReadPiece;
    Check(API().OCIPStreamRead(hErr(), static_cast<OCIPStream*>(FStreamDescriptor),
                               Bytes.data() + Used, &Len, 0));
    if (Len <= 0)
      break;
    Used += static_cast<size_t>(Len);
  }
  Bytes.resize(Used);
  if (!FOCISvcCtx->UnicodeEnv()) {
    FCacheValue = AnsiCodePage() == CP_UTF8 ? std::move(Bytes) : StringToUtf8(AnsiToString(Bytes));
  } else if (Direct()) {
    String Text(Used / sizeof(Char), u'\0');
    std::memcpy(Text.data(), Bytes.data(), Text.size() * sizeof(Char));
    FCacheValue = StringToUtf8(Text);
  } else {
    FCacheValue = std::move(Bytes);
  }
}

// ---------------------------------------------------------------------------
// XML operations

bool TOraXML::PrepareResult(TOraXML* RetDoc) {
  RetDoc->FreeObject(true);
  RetDoc->CheckType();
  if (GetIsNull()) {
    RetDoc->SetIsNull(true);
    return false;
  }
  return true;
}

void TOraXML::TakeResult(TOraXML* RetDoc, void* Result) {
  RetDoc->TOraObject::StoreInstance(Result);
  RetDoc->FNativeInstance = true;
  RetDoc->ReadIndicator();
  RetDoc->ReadXML();
}

void TOraXML::TakeFetched(void* Value, bool Null) {
  if (Value != Instance())
    TakeInstance(Value);
  if (Null || !Value) {
    SetIsNull(true);
    return;
  }
  // The image's indicator is asked again: the fetch may have made it anew.
  SetIndicator(nullptr);
  ReadIndicator();
  ReadXML();
}

void TOraXML::Extract(TOraXML* RetDoc, const String& XPathExpr, const String& NSmap) {
  AllocObject();
  if (!RetDoc || !PrepareResult(RetDoc))
    return;
  TAnsiArg Path(XPathExpr), Map(NSmap);
  void* Result = nullptr;
  Check(API().OCIXMLTypeExtract(hErr(), Instance(), OCI_DURATION_SESSION, Path.Ptr(), Path.Len(),
                                Map.Ptr(), Map.Len(), &Result));
  TakeResult(RetDoc, Result);
}

void TOraXML::Transform(TOraXML* XSLDoc, TOraXML* RetDoc) {
  AllocObject();
  if (!RetDoc || !PrepareResult(RetDoc))
    return;
  XSLDoc->AllocObject();
  void* Result = nullptr;
  Check(API().OCIXMLTypeTransform(hErr(), OCI_DURATION_SESSION, Instance(), XSLDoc->Instance(),
                                  &Result));
  TakeResult(RetDoc, Result);
}

bool TOraXML::Exists(const String& XPathExpr, const String& NSmap) {
  const int Version = XmlClientVersion();
  if (Version == XmlClient9201 || Version >= XmlClient10102)
    RaiseError(LoadResString(SFunctionNotSupported));
  AllocObject();
  TAnsiArg Path(XPathExpr), Map(NSmap);
  ub4 Result = 0;
  Check(API().OCIXMLTypeExists(hErr(), Instance(), Path.Ptr(), Path.Len(), Map.Ptr(), Map.Len(),
                               &Result));
  return Result != 0;
}

bool TOraXML::Validate(const String& SchemaURL) {
  AllocObject();
  TAnsiArg Url(SchemaURL);
  ub4 Result = 0;
  Check(API().OCIXMLTypeValidate(hErr(), Instance(), Url.Ptr(), Url.Len(), &Result));
  return Result != 0;
}

bool TOraXML::IsSchemaBased() {
  AllocObject();
  ub4 Result = 0;
  Check(API().OCIXMLTypeIsSchemaBased(hErr(), Instance(), &Result));
  return Result != 0;
}

void TOraXML::GetSchema(TOraXML* SchemaDoc, String& SchemaURL, String& RootElem) {
  SchemaURL.clear();
  RootElem.clear();
  AllocObject();
  if (!SchemaDoc || !PrepareResult(SchemaDoc))
    return;
  void* Schema = nullptr;
  OraText* Url = nullptr;
  OraText* Root = nullptr;
  ub4 UrlLen = 0, RootLen = 0;
  Check(API().OCIXMLTypeGetSchema(hErr(), Instance(), &Schema, &Url, &UrlLen, &Root, &RootLen));
  SchemaURL = TextOfLength(Url, UrlLen);
  RootElem = TextOfLength(Root, RootLen);
  TakeResult(SchemaDoc, Schema);
}

} // namespace renovo

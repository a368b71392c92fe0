// oracle/provider/OraObjectsUniTypes.cpp - object types: their description
// through the call interface, the layout of an instance's images, and the
// process-wide cache of live types.
//
// Layout of the value image: attributes follow each other in order; a cell
// holds the value in place (OCIImageValueSize) or one pointer, and an
// attribute of a final object type embeds that type's whole image. The
// indicator image starts with the instance's own 16-bit indicator; each
// attribute adds one indicator, an embedded final object its whole
// indicator image. Only the client library aligns members (Direct mode
// never does, and its images are laid out by the same cell rule).
#include "core/CRConsts.h"
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraSQLInfoUni.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(TOraType, TObjectType)
RENOVO_CLASS_IMPL(TObjectTypes, TThreadList)

TObjectTypes* ObjectTypes = nullptr;

// The SQL information that normalises, splits and quotes type names; made
// by InitializeOraObjects.
static TOCISQLInfo* TypeNameInfo = nullptr;

static TOCISQLInfo& NameInfo() {
  RENOVO_ASSERT(TypeNameInfo != nullptr);
  return *TypeNameInfo;
}

String NormalizeTypeName(const String& Name) {
  return NameInfo().NormalizeName(Name, /*QuoteNames=*/false, /*UnQuoteNames=*/false);
}

[[noreturn]] static void UnknownAttributeType() {
  throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraObjectsUni", __LINE__);
}

[[noreturn]] static void UnknownTypeKind(int Line) {
  throw EAssertionFailed(LoadResString(SInvalidObjectType), u"OraObjectsUni", Line);
}

static uint32_t RoundUp(uint32_t Value, uint32_t Step) {
  return (Value + Step - 1) / Step * Step;
}

// ---------------------------------------------------------------------------
// TOraType

TOraType::TOraType(TOCISvcCtx* AOCISvcCtx, const String& Name) {
  SetOCISvcCtx(AOCISvcCtx);
  // A failed description takes the type off the list again; the base
  // destructor frees what was described.
  auto Unlist = ScopeExit([&] {
    if (ObjectTypes)
      ObjectTypes->Remove(this);
  });
  Init(Name);
  Unlist.Release();
}

TOraType::~TOraType() {
  if (ObjectTypes)
    ObjectTypes->Remove(this);
}

void TOraType::Init(const String& Name) {
  if (!ObjectTypes)
    ObjectTypes = new TObjectTypes();
  ObjectTypes->Add(this);
  Describe(FOCISvcCtx, Name);
}

void TOraType::SetOCISvcCtx(TOCISvcCtx* Value) {
  if (Value == FOCISvcCtx)
    return;
  FOCISvcCtx = Value;
  FOCI8 = Value ? Value->OCI8() : nullptr;
}

void TOraType::ClearAttributes() {
  TObjectType::ClearAttributes();
}

void TOraType::Check(sword Status) const {
  if (Status != OCI_SUCCESS)
    FOCI8->Check(Status, FOCISvcCtx);
}

bool TOraType::Direct() const {
  return FOCISvcCtx && OracleHomes->IsDirectHome(FOCISvcCtx->Home());
}

int TOraType::ClientVersion() const {
  return FOCISvcCtx && FOCISvcCtx->Home() ? FOCISvcCtx->Home()->OCIVersion() : 0;
}

String TOraType::TextAttr(OCIParam* Param, ub4 Attr) const {
  void* Text = nullptr;
  ub4 Size = 0;
  Check(FOCI8->OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Text, &Size, Attr, FOCISvcCtx->hOCIError()));
  return Text ? OCIBufferToStringLen(Text, Size, FOCISvcCtx->UnicodeEnv()) : String();
}

void TOraType::TypeByName(const String& Schema, const String& Name) {
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  ub4 SchemaSize = 0, NameSize = 0;
  void* SchemaText = Schema.empty() ? nullptr : StringToOCIBuffer(Schema, SchemaSize, Unicode);
  auto FreeSchema = ScopeExit([&] {
    if (SchemaText)
      FreeOCIBuffer(SchemaText, Unicode);
  });
  void* NameText = StringToOCIBuffer(Name, NameSize, Unicode);
  auto FreeName = ScopeExit([&] { FreeOCIBuffer(NameText, Unicode); });
  hTDO = nullptr;
  Check(FOCI8->OCITypeByName(FOCISvcCtx->hOCIEnv(), FOCISvcCtx->hOCIError(),
                             FOCISvcCtx->hOCISvcCtx(), static_cast<const OraText*>(SchemaText),
                             SchemaSize, static_cast<const OraText*>(NameText), NameSize, nullptr,
                             0, OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &hTDO));
}

// A describe handle of the context with the type Name (or the descriptor
// Tdo) described into it; freed by the holder, also on failure.
namespace {
class TTypeDescribe {
public:
  TTypeDescribe(TOCISvcCtx* Ctx, const String& Name, OCIType* Tdo = nullptr)
      : FCtx(Ctx), FAPI(*Ctx->OCI8()) {
    Check(FAPI.OCIHandleAlloc(Ctx->hOCIEnv(), &FHandle, OCI_HTYPE_DESCRIBE, 0, nullptr));
    // The destructor does not run for a failed constructor.
    auto Free = ScopeExit([&] { FAPI.OCIHandleFree(FHandle, OCI_HTYPE_DESCRIBE); });
    if (Tdo) {
      Check(FAPI.OCIDescribeAny(Ctx->hOCISvcCtx(), Ctx->hOCIError(), Tdo, 0, OCI_OTYPE_PTR,
                                OCI_DEFAULT, OCI_PTYPE_TYPE, FHandle));
    } else {
      const bool Unicode = Ctx->UnicodeEnv();
      ub4 Size = 0;
      void* Text = StringToOCIBuffer(Name, Size, Unicode);
      auto FreeText = ScopeExit([&] { FreeOCIBuffer(Text, Unicode); });
      Check(FAPI.OCIDescribeAny(Ctx->hOCISvcCtx(), Ctx->hOCIError(), Text, Size, OCI_OTYPE_NAME,
                                OCI_DEFAULT, OCI_PTYPE_TYPE, FHandle));
    }
    Check(FAPI.OCIAttrGet1(FHandle, OCI_HTYPE_DESCRIBE, &FParam, nullptr, OCI_ATTR_PARAM,
                           Ctx->hOCIError()));
    Free.Release();
  }
  ~TTypeDescribe() { FAPI.OCIHandleFree(FHandle, OCI_HTYPE_DESCRIBE); }
  TTypeDescribe(const TTypeDescribe&) = delete;
  TTypeDescribe& operator=(const TTypeDescribe&) = delete;

  OCIParam* Param() const { return FParam; }

private:
  void Check(sword Status) {
    if (Status != OCI_SUCCESS)
      FAPI.Check(Status, FCtx);
  }

  TOCISvcCtx* FCtx;
  TOCI8API& FAPI;
  void* FHandle = nullptr;
  OCIParam* FParam = nullptr;
};
} // namespace

template <typename T>
static T ReadAttr(const TOCI8API& API, TOCISvcCtx* Ctx, OCIParam* Param, ub4 Attr) {
  T Value{};
  const sword Status =
      API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Value, nullptr, Attr, Ctx->hOCIError());
  if (Status != OCI_SUCCESS)
    API.Check(Status, Ctx);
  return Value;
}

void TOraType::Describe(TOCISvcCtx* AOCISvcCtx, const String& Name) {
  if (!AOCISvcCtx)
    RaiseError(LoadResString(SSvcCtxNotDefined));
  SetOCISvcCtx(AOCISvcCtx);
  ClearAttributes();
  FDataSize = 0;
  FIndicatorSize = 2;
  FAlignNeeded = false;
  FName = NormalizeTypeName(Name);
  TSQLObjectInfo Info;
  NameInfo().SplitObjectName(FName, Info);
  TypeByName(NameInfo().UnQuote(Info.Schema), NameInfo().UnQuote(Info.Name));

  TTypeDescribe D(FOCISvcCtx, FName);
  OCIParam* Param = D.Param();
  FTypeCode = ReadAttr<ub2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_TYPECODE);
  FFinal = ClientVersion() >= ObjectsClient9
               ? ReadAttr<ub1>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_IS_FINAL_TYPE) != 0
               : true;
  std::vector<int> Ancestors;
  DescribeSupertype(Param, Ancestors, 0);

  if (FTypeCode == OCI_TYPECODE_OBJECT || FTypeCode == OCI_TYPECODE_OPAQUE) {
    FDataType = dtObject;
    if (ClientVersion() >= ObjectsClient92) {
      if (FName == u"SYS.XMLTYPE" || FName == u"PUBLIC.XMLTYPE")
        FDataType = odtXML;
      else if (FName == u"SYS.ANYDATA" || FName == u"PUBLIC.ANYDATA")
        FDataType = odtAnyData;
    }
    FSize = 0;
    const ub2 Count = ReadAttr<ub2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_NUM_TYPE_ATTRS);
    OCIParam* List = ReadAttr<OCIParam*>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_LIST_TYPE_ATTRS);
    bool AnyForced = false;
    for (ub4 Pos = 1; Pos <= Count; ++Pos) {
      OCIParam* AttrParam = nullptr;
      Check(FOCI8->OCIParamGet(List, OCI_DTYPE_PARAM, FOCISvcCtx->hOCIError(), &AttrParam, Pos));
      auto FreeParam = ScopeExit([&] { FOCI8->OCIDescriptorFree(AttrParam, OCI_DTYPE_PARAM); });
      bool StartsLevel = false;
      for (int C : Ancestors)
        if (static_cast<ub4>(C) + 1 == Pos && AnyForced)
          StartsLevel = true;
      if (DescribeAttribute(AttrParam, StartsLevel))
        AnyForced = true;
    }
  } else if (FTypeCode == OCI_TYPECODE_NAMEDCOLLECTION) {
    const ub2 CollCode = ReadAttr<ub2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_COLLECTION_TYPECODE);
    if (CollCode == OCI_TYPECODE_VARRAY)
      FDataType = dtArray;
    else if (CollCode == OCI_TYPECODE_TABLE)
      FDataType = dtTable;
    else
      UnknownTypeKind(__LINE__);
    OCIParam* Element = ReadAttr<OCIParam*>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_COLLECTION_ELEMENT);
    FSize = static_cast<int32_t>(ReadAttr<ub4>(*FOCI8, FOCISvcCtx, Element, OCI_ATTR_NUM_ELEMS));
    DescribeAttribute(Element, false);
  } else {
    UnknownTypeKind(__LINE__);
  }
  FState = tsInit;
}

void TOraType::DescribeSupertype(OCIParam* Param, std::vector<int>& Counts, int Depth) {
  if (ClientVersion() < ObjectsClient9)
    return;
  const String Name = NameInfo().QuoteIfNeed(TextAttr(Param, OCI_ATTR_SUPERTYPE_NAME));
  if (Name.empty()) {
    Counts.resize(static_cast<size_t>(Depth));
    return;
  }
  const String Schema = TextAttr(Param, OCI_ATTR_SUPERTYPE_SCHEMA_NAME);
  TTypeDescribe D(FOCISvcCtx, Schema + u"." + Name);
  DescribeSupertype(D.Param(), Counts, Depth + 1);
  Counts[static_cast<size_t>(Depth)] =
      ReadAttr<ub2>(*FOCI8, FOCISvcCtx, D.Param(), OCI_ATTR_NUM_TYPE_ATTRS);
}

static bool IsStringTypeCode(ub2 Code) {
  return Code == OCI_TYPECODE_VARCHAR || Code == OCI_TYPECODE_VARCHAR2 ||
         Code == OCI_TYPECODE_CHAR || Code == OCI_TYPECODE_NCHAR || Code == OCI_TYPECODE_NVARCHAR2;
}

static bool IsObjectLikeTypeCode(ub2 Code) {
  return Code == OCI_TYPECODE_OPAQUE || Code == OCI_TYPECODE_OBJECT || Code == OCI_TYPECODE_REF ||
         Code == OCI_TYPECODE_NAMEDCOLLECTION || Code == OCI_TYPECODE_VARRAY ||
         Code == OCI_TYPECODE_TABLE;
}

// Kinds the client library aligns on a 4-byte boundary (8 for BINARY_DOUBLE).
static bool IsAlignedKind(uint16_t DataType, uint16_t SubDataType) {
  switch (DataType) {
  case dtAStr:
  case dtWStr:
  case dtReference:
  case dtArray:
  case dtTable:
    return true;
  case dtFloat:
    return SubDataType == odtBinaryFloat || SubDataType == odtBinaryDouble;
  default:
    return (DataType >= odtBlob && DataType <= odtCFile) ||
           (DataType >= odtTimeStamp && DataType <= odtIntervalDS);
  }
}

static bool HasDoubleAttribute(const TOraType& Type) {
  for (int I = 0; I < Type.AttributeCount(); ++I) {
    const TAttribute* A = Type.Attributes(I);
    if (A->DataType() == dtFloat && A->SubDataType() == odtBinaryDouble)
      return true;
  }
  return false;
}

bool TOraType::DescribeAttribute(OCIParam* Param, bool StartsLevel) {
  auto* Attr = new TAttribute();
  AddAttribute(Attr); // the type owns it from here on
  Attr->SetAttributeNo(static_cast<uint16_t>(AttributeCount()));
  OCIError* Err = FOCISvcCtx->hOCIError();
  const bool Unicode = FOCISvcCtx->UnicodeEnv();

  // A name that cannot be read, or is empty, is the element's.
  void* NameText = nullptr;
  ub4 NameSize = 0;
  String Name;
  if (FOCI8->OCIAttrGet1(Param, OCI_DTYPE_PARAM, &NameText, &NameSize, OCI_ATTR_NAME, Err) ==
          OCI_SUCCESS &&
      NameText)
    Name = ClientVersion() >= ObjectsClient81 ? OCIBufferToStringLen(NameText, NameSize, Unicode)
                                              : OCIBufferToString(NameText, Unicode);
  Attr->SetName(Name.empty() ? String(u"ELEMENT") : Name);

  const ub2 TypeCode = ReadAttr<ub2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_TYPECODE);
  int Length = ReadAttr<ub2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_DATA_SIZE);
  int Precision = 0, Scale = 0;
  bool National = false;
  String TypeName;
  if (IsStringTypeCode(TypeCode)) {
    if (ClientVersion() >= ObjectsClient9) {
      const ub2 CharSize = ReadAttr<ub2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_CHAR_SIZE);
      if (CharSize > 0)
        Length = CharSize;
    }
    National = ReadAttr<ub1>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_CHARSET_FORM) == 2;
  } else if (TypeCode == OCI_TYPECODE_NUMBER || TypeCode == OCI_TYPECODE_DECIMAL) {
    // The precision is one byte and the scale a signed byte; the wider cell
    // takes either width.
    Precision = static_cast<ub1>(ReadAttr<sb2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_PRECISION));
    Scale = static_cast<sb1>(ReadAttr<sb2>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_SCALE));
  } else if (IsObjectLikeTypeCode(TypeCode)) {
    TypeName = NameInfo().QuoteIfNeed(TextAttr(Param, OCI_ATTR_SCHEMA_NAME)) + u"." +
               NameInfo().QuoteIfNeed(TextAttr(Param, OCI_ATTR_TYPE_NAME));
  } else if ((TypeCode == OCI_TYPECODE_CLOB || TypeCode == OCI_TYPECODE_NCLOB) &&
             ClientVersion() >= ObjectsClient9) {
    National = ReadAttr<ub1>(*FOCI8, FOCISvcCtx, Param, OCI_ATTR_CHARSET_FORM) == 2;
  }

  uint32_t IndicatorSize = OCIIndicatorCellSize;
  SetAttributeDataType(Attr, TypeCode, Length, Precision, Scale, National, TypeName, IndicatorSize);

  bool Forced = false;
  if (!Direct()) {
    const bool Double = Attr->DataType() == dtFloat && Attr->SubDataType() == odtBinaryDouble;
    if (StartsLevel || IsAlignedKind(Attr->DataType(), Attr->SubDataType())) {
      FDataSize = RoundUp(FDataSize, Double ? 8 : 4);
      FAlignNeeded = true;
      Forced = true;
    }
    if (Attr->DataType() == dtObject) {
      const auto* Nested = static_cast<const TOraType*>(Attr->ObjectType());
      if (!Nested->Final()) {
        FDataSize = RoundUp(FDataSize, 4);
        FAlignNeeded = true;
      } else if (Nested->AlignNeeded()) {
        FDataSize = RoundUp(FDataSize, 4);
        if (HasDoubleAttribute(*Nested))
          FDataSize = RoundUp(FDataSize, 8);
        FAlignNeeded = true;
      }
    }
  }
  Attr->SetOffset(static_cast<int32_t>(FDataSize));
  FDataSize += static_cast<uint32_t>(Attr->DataSize());
  Attr->SetIndicatorOffset(static_cast<int32_t>(FIndicatorSize));
  FIndicatorSize += IndicatorSize;
  return Forced;
}

void TOraType::SetAttributeDataType(TAttribute* Attr, ub2 TypeCode, int Length, int Precision,
                                    int Scale, bool National, const String& TypeName,
                                    uint32_t& IndicatorSize) {
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  const int32_t Pointer = SizeOfHandle;
  const auto Cell = static_cast<int32_t>(OCIImageCellSize(TypeCode));
  Attr->SetDataSize(Cell);
  auto Set = [&](uint16_t DataType, uint16_t SubDataType, int32_t Size) {
    Attr->SetDataType(DataType);
    Attr->SetSubDataType(SubDataType);
    Attr->SetSize(Size);
  };
  switch (TypeCode) {
  case OCI_TYPECODE_VARCHAR:
  case OCI_TYPECODE_VARCHAR2:
  case OCI_TYPECODE_NVARCHAR2:
  case OCI_TYPECODE_CHAR:
  case OCI_TYPECODE_NCHAR: {
    const bool NationalKind =
        National || TypeCode == OCI_TYPECODE_NCHAR || TypeCode == OCI_TYPECODE_NVARCHAR2;
    const uint16_t DataType = Unicode ? dtWStr : dtAStr;
    Set(DataType, NationalKind ? (Unicode ? odtNVarcharWide : odtNVarchar) : DataType,
        Unicode ? (Length + 1) * 2 : Length + 1);
    Attr->SetLength(static_cast<uint16_t>(Length));
    Attr->SetFixed(TypeCode == OCI_TYPECODE_CHAR || TypeCode == OCI_TYPECODE_NCHAR);
    return;
  }
  case OCI_TYPECODE_NUMBER:
  case OCI_TYPECODE_INTEGER:
  case OCI_TYPECODE_DECIMAL: {
    uint16_t DataType = dtFloat;
    if (Precision <= OraDefaultIntegerPrecision && Scale == 0)
      DataType = dtInt32;
    else if (Precision <= OraDefaultLargeIntPrecision && Scale == 0)
      DataType = dtInt64;
    Set(DataType, 0, DataType == dtInt32 ? 4 : 8);
    Attr->SetLength(static_cast<uint16_t>(Precision));
    Attr->SetScale(static_cast<uint16_t>(Scale < 0 ? -Scale : Scale));
    return;
  }
  case OCI_TYPECODE_FLOAT:
  case OCI_TYPECODE_DOUBLE:
    Set(dtFloat, 0, 8);
    return;
  case OCI_TYPECODE_DATE:
    Set(dtDateTime, 0, 8);
    return;
  case OCI_TYPECODE_UNSIGNED8:
    Set(dtUInt8, 0, 1);
    return;
  case OCI_TYPECODE_UNSIGNED16:
    Set(dtUInt16, 0, 2);
    return;
  case OCI_TYPECODE_UNSIGNED32:
    Set(dtUInt32, 0, 4);
    return;
  case OCI_TYPECODE_SIGNED8:
    Set(dtInt8, 0, 1);
    return;
  case OCI_TYPECODE_SIGNED16:
    Set(dtInt16, 0, 2);
    return;
  case OCI_TYPECODE_SIGNED32:
    Set(dtInt32, 0, 4);
    return;
  case OCI_TYPECODE_RAW:
    Set(dtAStr, 0, Length * 2 + 1);
    Attr->SetLength(static_cast<uint16_t>(Length * 2));
    return;
  case OCI_TYPECODE_BFLOAT:
    Set(dtFloat, odtBinaryFloat, 8);
    return;
  case OCI_TYPECODE_BDOUBLE:
    Set(dtFloat, odtBinaryDouble, 8);
    return;
  case OCI_TYPECODE_CLOB:
  case OCI_TYPECODE_NCLOB: {
    const uint16_t DataType = FOCISvcCtx->UseUnicode() ? odtClobWide : odtClob;
    Set(DataType, National || TypeCode == OCI_TYPECODE_NCLOB ? odtNClob : DataType, Pointer);
    return;
  }
  case OCI_TYPECODE_BLOB:
    Set(odtBlob, 0, Pointer);
    return;
  case OCI_TYPECODE_BFILE:
    Set(odtBFile, 0, Pointer);
    return;
  case OCI_TYPECODE_CFILE:
    Set(odtCFile, 0, Pointer);
    return;
  case OCI_TYPECODE_TIMESTAMP:
  case OCI_TYPECODE_TIMESTAMP_TZ:
  case OCI_TYPECODE_TIMESTAMP_LTZ:
  case OCI_TYPECODE_INTERVAL_YM:
  case OCI_TYPECODE_INTERVAL_DS:
    if (ClientVersion() < ObjectsClient9)
      RaiseError(LoadResString(SDataTypeNotSupported));
    Set(TypeCode == OCI_TYPECODE_TIMESTAMP       ? odtTimeStamp
        : TypeCode == OCI_TYPECODE_TIMESTAMP_TZ  ? odtTimeStampWithTZ
        : TypeCode == OCI_TYPECODE_TIMESTAMP_LTZ ? odtTimeStampWithLTZ
        : TypeCode == OCI_TYPECODE_INTERVAL_YM   ? odtIntervalYM
                                                 : odtIntervalDS,
        0, Pointer);
    return;
  case OCI_TYPECODE_OBJECT:
  case OCI_TYPECODE_REF:
  case OCI_TYPECODE_OPAQUE:
  case OCI_TYPECODE_NAMEDCOLLECTION:
  case OCI_TYPECODE_VARRAY:
  case OCI_TYPECODE_TABLE:
    break;
  default:
    UnknownAttributeType();
  }

  // Object-like kinds: the nested type, found or described now; the
  // attribute holds the only reference this description takes.
  TOraType* Nested = ObjectTypes->FindType(FOCISvcCtx, TypeName);
  if (Nested) {
    Attr->SetObjectType(Nested);
  } else {
    TSharedRef<TOraType> Made(new TOraType(FOCISvcCtx, TypeName));
    Attr->SetObjectType(Made.Get());
    Nested = Made.Get();
  }
  if (TypeCode == OCI_TYPECODE_OBJECT)
    Set(dtObject, 0, Pointer);
  else if (TypeCode == OCI_TYPECODE_REF)
    Set(dtReference, 0, Pointer);
  else
    Set(Nested->DataType(), 0, Pointer);
  if (TypeCode == OCI_TYPECODE_OBJECT && Nested->Final()) {
    uint32_t Size = Nested->DataSize();
    if (!Direct() && Nested->AlignNeeded())
      Size = RoundUp(Size, 4);
    Attr->SetDataSize(static_cast<int32_t>(Size));
    IndicatorSize = Nested->IndicatorSize();
  } else {
    Attr->SetDataSize(Pointer);
    IndicatorSize = OCIIndicatorCellSize;
  }
}

void TOraType::Reconnect(TOCISvcCtx* AOCISvcCtx) {
  if (!AOCISvcCtx)
    RaiseError(LoadResString(SSvcCtxNotDefined));
  SetOCISvcCtx(AOCISvcCtx);
  String Schema, Name = FName;
  const size_t Dot = FName.find(u'.');
  if (Dot != String::npos) {
    Schema = NameInfo().UnQuote(FName.substr(0, Dot));
    Name = FName.substr(Dot + 1);
  }
  TypeByName(Schema, NameInfo().UnQuote(Name));
  FState = tsInit;
}

void TOraType::CheckState(TOCISvcCtx* AOCISvcCtx) {
  switch (FState) {
  case tsUnknown:
    Describe(AOCISvcCtx, FName);
    break;
  case tsDisconnected:
    Reconnect(AOCISvcCtx);
    break;
  case tsInit:
    break;
  }
}

// ---------------------------------------------------------------------------
// TObjectTypes

TObjectTypes::TObjectTypes() = default;
TObjectTypes::~TObjectTypes() = default;

TOraType* TObjectTypes::FindType(TOCISvcCtx* OCISvcCtx, const String& Name) {
  const String Normal = NormalizeTypeName(Name);
  TList* List = LockList();
  auto Unlock = ScopeExit([&] { UnlockList(); });
  for (int I = 0; I < List->Count(); ++I) {
    auto* T = static_cast<TOraType*>(List->Items(I));
    if (T->FOCISvcCtx == OCISvcCtx && T->Name() == Normal)
      return T;
  }
  return nullptr;
}

String TObjectTypes::GetTypeName(TOCISvcCtx* OCISvcCtx, OCIType* TDO) {
  TTypeDescribe D(OCISvcCtx, String(), TDO);
  const TOCI8API& API = *OCISvcCtx->OCI8();
  auto Text = [&](ub4 Attr) {
    void* P = nullptr;
    ub4 Size = 0;
    const sword Status =
        API.OCIAttrGet1(D.Param(), OCI_DTYPE_PARAM, &P, &Size, Attr, OCISvcCtx->hOCIError());
    if (Status != OCI_SUCCESS)
      API.Check(Status, OCISvcCtx);
    return P ? OCIBufferToStringLen(P, Size, OCISvcCtx->UnicodeEnv()) : String();
  };
  const String Name = Text(OCI_ATTR_NAME);
  const String Schema = Text(OCI_ATTR_SCHEMA_NAME);
  return NameInfo().QuoteIfNeed(Schema) + u"." + NameInfo().QuoteIfNeed(Name);
}

void TObjectTypes::ClearTypes(TOCISvcCtx* OCISvcCtx, bool DisconnectMode) {
  TList* List = LockList();
  auto Unlock = ScopeExit([&] { UnlockList(); });
  std::vector<TOraType*> Types;
  for (int I = 0; I < List->Count(); ++I) {
    auto* T = static_cast<TOraType*>(List->Items(I));
    if (T->FOCISvcCtx == OCISvcCtx)
      Types.push_back(T);
  }
  if (DisconnectMode) {
    for (TOraType* T : Types) {
      T->FState = tsDisconnected;
      T->FOCISvcCtx = nullptr;
      T->hTDO = nullptr;
    }
    return;
  }
  // The extra reference keeps every type of the context alive while the
  // attributes let their nested types go.
  for (TOraType* T : Types) {
    T->FState = tsUnknown;
    T->AddRef();
  }
  for (TOraType* T : Types)
    T->ClearAttributes();
  for (auto It = Types.rbegin(); It != Types.rend(); ++It) {
    TOraType* T = *It;
    if (T->RefCount() < 2) {
      T->Release(); // the last reference: destroyed and unlisted
    } else {
      T->Release();
      T->FOCISvcCtx = nullptr;
      T->hTDO = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------
// Process-wide state

int16_t* NotNullInd = nullptr;
int16_t* NullInd = nullptr;
int16_t* NullIndArray = nullptr;
void* AppendNumberBuf = nullptr;
void* AppendDateBuf = nullptr;
void* AppendStringBuf = nullptr;

constexpr int NullIndArrayLength = 50;

void InitializeOraObjects() {
  TypeNameInfo = new TOCISQLInfo(&TOraParser::ClassDesc);
  NotNullInd = new int16_t(0);
  NullInd = new int16_t(-1);
  NullIndArray = new int16_t[NullIndArrayLength];
  std::fill(NullIndArray, NullIndArray + NullIndArrayLength, int16_t(-1));
  AppendNumberBuf = new uint8_t[sizeof(OCINumber)]();
  AppendDateBuf = new uint8_t[sizeof(OCIDate)]();
  AppendStringBuf = new void*(nullptr);
}

void FinalizeOraObjects() {
  delete ObjectTypes;
  ObjectTypes = nullptr;
  delete static_cast<void**>(AppendStringBuf);
  delete[] static_cast<uint8_t*>(AppendDateBuf);
  delete[] static_cast<uint8_t*>(AppendNumberBuf);
  delete[] NullIndArray;
  delete NullInd;
  delete NotNullInd;
  AppendStringBuf = AppendDateBuf = AppendNumberBuf = nullptr;
  NullIndArray = NullInd = NotNullInd = nullptr;
  delete TypeNameInfo;
  TypeNameInfo = nullptr;
}

} // namespace renovo

// oracle/provider/OraStoredProcUni.cpp - stored-procedure calls of the Oracle
// command: describing a procedure, function or package member into one
// parameter per argument, and the anonymous block that calls it.
#include "access/DAConsts.h"
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/client/OraServerErrors.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraDictionaryRowsPrivate.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraParamsUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "oracle/provider/OraSQLInfoUni.h"
#include "oracle/provider/OraTypeMappingUni.h"
#include "rtl/ScopeExit.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace renovo {

namespace {

// Type codes the dictionary (sys.dbms_describe) names beside the external
// types: object kinds, the old date and time-stamp codes, intervals, XML.
constexpr ub2 DescXml = 58;
constexpr ub2 DescObject = 121;
constexpr ub2 DescNestedTable = 122;
constexpr ub2 DescVarray = 123;
constexpr ub2 DescDate = 178;
constexpr ub2 DescTimeStampOld = 180;
constexpr ub2 DescTimeStampTZOld = 181;
constexpr ub2 DescTime = 179;
constexpr ub2 DescTimeStampLTZOld = 231;
constexpr ub2 DescIntervalYM = 182;
constexpr ub2 DescIntervalDS = 183;

// sys.dbms_describe answers at most this many entries in one call.
constexpr int DbmsDescribeMax = 150;
constexpr int DbmsDescribeNameSize = 30;

[[noreturn]] void RaiseUnsupportedArgument(ub2 Code) {
  RaiseError(LoadResString(SUnsupportedArgumentType) + u" [" + IntToStr(Code) + u"]");
}

// The positions of the dots of Name outside double quotes.
std::vector<size_t> NameDots(const String& Name) {
  std::vector<size_t> Dots;
  bool Quoted = false;
  for (size_t I = 0; I < Name.size(); ++I)
    if (Name[I] == u'"')
      Quoted = !Quoted;
    else if (Name[I] == u'.' && !Quoted)
      Dots.push_back(I);
  return Dots;
}

// A parameter's name from an argument's: blanks become "_", and a name
// taken already gets "_1", "_2" ... appended.
String UniqueParamName(TParamDescs* Params, const String& ArgName) {
  String Base = ArgName;
  for (Char& C : Base)
    if (C == u' ')
      C = u'_';
  String Name = Base;
  for (int N = 1; Params->FindParam(Name); ++N)
    Name = Base + u"_" + IntToStr(N);
  return Name;
}

TParamDirection ArgumentDirection(ub4 IoMode) {
  switch (IoMode) {
  case OCI_TYPEPARAM_OUT:
    return pdOutput;
  case OCI_TYPEPARAM_INOUT:
    return pdInputOutput;
  default:
    return pdInput;
  }
}

// The data types both ways of describing give alike; false for a code the
// caller maps itself.
bool SetCommonArgumentType(TOraParamDesc* Param, ub2 Code, int Size, bool UseUnicode,
                           bool SQLTimeStamp) {
  const uint16_t Text = UseUnicode ? dtWStr : dtAStr;
  auto Set = [&](uint16_t DataType, uint16_t SubDataType = 0) {
    Param->SetDataType(DataType);
    if (SubDataType)
      Param->SetSubDataType(SubDataType);
  };
  switch (Code) {
  case SQLT_CHR:
    Set(Text);
    Param->SetSize(Size);
    return true;
  case SQLT_AFC:
    Set(UseUnicode ? odtCharFixedWide : odtCharFixed);
    Param->SetSize(Size);
    return true;
  case SQLT_INT:
    Set(dtInt32, dtInt32);
    return true;
  case SQLT_LNG:
    Set(UseUnicode ? dtWideMemo : dtMemo);
    return true;
  case SQLT_RID:
  case SQLT_RDD:
    Set(Text);
    Param->SetSize(19);
    return true;
  case SQLT_DAT:
    Set(dtDateTime);
    return true;
  case SQLT_BIN:
    Set(dtVarBytes);
    if (Size > 0)
      Param->SetSize(Size);
    return true;
  case SQLT_LBI:
    Set(dtBlob);
    return true;
  case SQLT_IBFLOAT:
    Set(dtFloat, odtBinaryFloat);
    return true;
  case SQLT_IBDOUBLE:
    Set(dtFloat, odtBinaryDouble);
    return true;
  case SQLT_CUR:
  case SQLT_RSET:
    Set(dtCursor);
    return true;
  case SQLT_REF:
    Set(dtReference);
    return true;
  case SQLT_CLOB:
    Set(odtClob);
    return true;
  case SQLT_BLOB:
    Set(odtBlob);
    return true;
  case SQLT_BFILEE:
    Set(odtBFile);
    return true;
  case SQLT_CFILEE:
    Set(odtCFile);
    return true;
  case DescNestedTable:
    Set(dtTable);
    return true;
  case DescVarray:
    Set(dtArray);
    return true;
  case SQLT_TIMESTAMP:
    Set(SQLTimeStamp ? dtSQLTimeStamp : odtTimeStamp);
    return true;
  case SQLT_TIMESTAMP_TZ:
    Set(SQLTimeStamp ? dtSQLTimeStamp : odtTimeStampWithTZ);
    return true;
  case SQLT_TIMESTAMP_LTZ:
    Set(SQLTimeStamp ? dtSQLTimeStamp : odtTimeStampWithLTZ);
    return true;
  case SQLT_INTERVAL_YM:
    Set(odtIntervalYM);
    return true;
  case SQLT_INTERVAL_DS:
    Set(odtIntervalDS);
    return true;
  case SQLT_REC: // a record: no type
    return true;
  case SQLT_BOL:
    Set(dtBool);
    return true;
  default:
    return false;
  }
}

// A describe handle of a service context that follows public synonyms,
// freed with it; the calls' statuses are the caller's to check.
class TDescribeHandle {
public:
  explicit TDescribeHandle(TOCISvcCtx* Ctx)
      : FCtx(Ctx), FAPI(*Ctx->OCI8()), FErr(Ctx->hOCIError()), FUnicode(Ctx->UnicodeEnv()) {}
  ~TDescribeHandle() {
    if (FHandle)
      FAPI.OCIHandleFree(FHandle, OCI_HTYPE_DESCRIBE);
  }
  TDescribeHandle(const TDescribeHandle&) = delete;
  TDescribeHandle& operator=(const TDescribeHandle&) = delete;

  sword Alloc() {
    sword Status = FAPI.OCIHandleAlloc(FCtx->hOCIEnv(), &FHandle, OCI_HTYPE_DESCRIBE, 0, nullptr);
    if (Status != OCI_SUCCESS)
      return Status;
    ub1 Public = 1;
    return FAPI.OCIAttrSet1(FHandle, OCI_HTYPE_DESCRIBE, &Public, 0, OCI_ATTR_DESC_PUBLIC, FErr);
  }
  sword Describe(const String& Text) {
    ub4 Size = 0;
    void* Buf = StringToOCIBuffer(Text, Size, FUnicode);
    auto FreeBuf = ScopeExit([&] { FreeOCIBuffer(Buf, FUnicode); });
    return FAPI.OCIDescribeAny(FCtx->hOCISvcCtx(), FErr, Buf, Size, OCI_OTYPE_NAME, OCI_DEFAULT,
                               OCI_PTYPE_UNK, static_cast<OCIDescribe*>(FHandle));
  }
  // The described object's parameter.
  sword Param(void*& Value) {
    return FAPI.OCIAttrGet1(FHandle, OCI_HTYPE_DESCRIBE, &Value, nullptr, OCI_ATTR_PARAM, FErr);
  }
  sword Attr(void* Param, void* Value, ub4 Id) {
    return FAPI.OCIAttrGet1(Param, OCI_DTYPE_PARAM, Value, nullptr, Id, FErr);
  }
  sword TextAttr(void* Param, ub4 Id, String& Value) {
    void* P = nullptr;
    ub4 Size = 0;
    const sword Status = FAPI.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &P, &Size, Id, FErr);
    Value = Status == OCI_SUCCESS && P ? OCIBufferToStringLen(P, Size, FUnicode) : String();
    return Status;
  }

private:
  TOCISvcCtx* FCtx;
  TOCI8API& FAPI;
  OCIError* FErr;
  bool FUnicode;
  void* FHandle = nullptr;
};

// A type name of the catalogue or the describe: [schema.]name, each part
// quoted when needed; no schema for PUBLIC.
String FullTypeName(TSQLInfo* Info, const String& Schema, const String& Name) {
  String Full = Info->QuoteIfNeed(Name);
  if (!Schema.empty() && Schema != u"PUBLIC")
    Full = Info->QuoteIfNeed(Schema) + u"." + Full;
  return Full;
}

} // namespace

// ---------------------------------------------------------------------------
// Choosing the way

bool TOCICommand::ForceCreateSPParams() {
  return !FProcNamedParams;
}

void TOCICommand::InitProcParams(const String& Name, int Overload) {
  CheckSession();
  TOCIConnection* Connection = OCIConnection();
  // A prepared command keeps its context and call style; another takes
  // them for the describe only.
  const bool Borrowed = !FOCISvcCtx;
  if (Borrowed) {
    TakeOCISvcCtx();
    FOCICallStyle = Connection->OCICallStyleCommand();
  }
  auto Leave = ScopeExit([&] {
    if (Borrowed)
      ReleaseOCISvcCtx();
  });
  if (!FOCISvcCtx)
    RaiseError(LoadResString(SSessionNotConnected));
  if (FOCICallStyle == OCI73 || (FOCICallStyle == OCI80 && Connection->GetOracleVersion() == 8050))
    DescribeProcByDbmsDescribe(Name, Overload);
  else
    DescribeProcByOCI(Name, Overload);
}

// ---------------------------------------------------------------------------
// The describe call

void TOCICommand::DescribeProcByOCI(const String& Name, int Overload) {
  TOCIConnection* Connection = OCIConnection();
  TOCI8API& A = *FOCISvcCtx->OCI8();
  OCIError* Err = FOCISvcCtx->hOCIError();
  TSQLInfo* Info = SQLInfo();
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  TDescribeHandle Describe(FOCISvcCtx);
  Check(Describe.Alloc());
  auto Attr = [&](void* Param, void* Value, ub4 Id) { Check(Describe.Attr(Param, Value, Id)); };
  auto TextAttr = [&](void* Param, ub4 Id) {
    String Value;
    Check(Describe.TextAttr(Param, Id, Value));
    return Value;
  };
  auto DescribeText = [&](const String& Text) { return Describe.Describe(Text); };
  auto NotExist = [&](const String& What) -> EOraError {
    return OraMessageError(SObjectNotExist, {What}, FComponent);
  };
  if (Overload == 1)
    Overload = 0;

  // Locate the subprogram, following synonyms.
  String FullName = Name;
  void* Proc = nullptr;
  ub1 ProcType = 0;
  bool Member = false;
  for (;;) {
    const std::vector<size_t> Dots = NameDots(FullName);
    String Described = Dots.size() >= 2 ? FullName.substr(0, Dots[1]) : FullName;
    sword Status = OCI_ERROR;
    // An overload lives in a package's list: the package is asked first
    // (the Direct layer answers PACKAGE.MEMBER with its first overload).
    if (Overload > 0 && Dots.size() == 1) {
      Status = DescribeText(FullName.substr(0, Dots[0]));
      ub1 Type = 0;
      void* P = nullptr;
      if (Status == OCI_SUCCESS) {
        Check(Describe.Param(P));
        Attr(P, &Type, OCI_ATTR_PTYPE);
      }
      if (Type == OCI_PTYPE_PKG)
        Described = FullName.substr(0, Dots[0]);
      else
        Status = OCI_ERROR;
    }
    if (Status != OCI_SUCCESS) {
      Status = DescribeText(Described);
      if (Status != OCI_SUCCESS && Dots.size() == 1) {
        Described = FullName.substr(0, Dots[0]);
        Status = DescribeText(Described);
      }
      Check(Status);
    }
    void* Param = nullptr;
    ub1 Type = 0;
    Check(Describe.Param(Param));
    Attr(Param, &Type, OCI_ATTR_PTYPE);
    if (Type == OCI_PTYPE_PROC || Type == OCI_PTYPE_FUNC) {
      Proc = Param;
      ProcType = Type;
      break;
    }
    if (Type == OCI_PTYPE_PKG || Type == OCI_PTYPE_TYPE) {
      const bool Package = Type == OCI_PTYPE_PKG;
      void* List = nullptr;
      ub2 Count = 0;
      Attr(Param, &List, Package ? OCI_ATTR_LIST_SUBPROGRAMS : OCI_ATTR_LIST_TYPE_METHODS);
      Attr(List, &Count, OCI_ATTR_NUM_PARAMS);
      const String MemberName =
          Described.size() < FullName.size() ? FullName.substr(Described.size() + 1) : String();
      const bool QuotedMember = Info->IsQuoted(MemberName);
      const String Wanted = QuotedMember ? Info->UnQuote(MemberName) : AnsiUpperCase(MemberName);
      int Matches = 0;
      const ub4 First = Package ? 0 : 1;
      for (ub4 I = First; I < First + Count && !Proc; ++I) {
        void* Sub = nullptr;
        Check(A.OCIParamGet(List, OCI_DTYPE_PARAM, Err, &Sub, I));
        const String SubName = TextAttr(Sub, OCI_ATTR_NAME);
        if (SubName != Wanted)
          continue;
        if (++Matches >= Overload) {
          Proc = Sub;
          Attr(Sub, &ProcType, OCI_ATTR_PTYPE);
        }
      }
      if (!Proc)
        throw NotExist(Name);
      Member = true;
      break;
    }
    if (Type != OCI_PTYPE_SYN)
      throw NotExist(Described);
    const String Schema = TextAttr(Param, OCI_ATTR_SCHEMA_NAME);
    String Target = Info->QuoteIfNeed(TextAttr(Param, OCI_ATTR_NAME));
    if (!Schema.empty())
      Target = Info->QuoteIfNeed(Schema) + u"." + Target;
    FullName = Target + FullName.substr(Described.size());
  }

  // The arguments; entry 0 is a function's result.
  void* Args = nullptr;
  ub2 Count = 0;
  Attr(Proc, &Args, OCI_ATTR_LIST_ARGUMENTS);
  Attr(Args, &Count, OCI_ATTR_NUM_PARAMS);
  bool HasResult = false;
  if (FOCISvcCtx->Home()->OCIVersion() >= 8100) {
    ub2 ListType = 0;
    Attr(Args, &ListType, OCI_ATTR_LTYPE);
    HasResult = ListType == OCI_LTYPE_ARG_FUNC || ListType == OCI_LTYPE_TYPE_ARG_FUNC;
  } else if (ProcType == OCI_PTYPE_FUNC) {
    HasResult = true;
  } else if (Member) {
    void* Entry = nullptr;
    HasResult = A.OCIParamGet(Args, OCI_DTYPE_PARAM, Err, &Entry, 0) == OCI_SUCCESS;
  }
  // An argument's size, scale and precision: the last two one byte each.
  auto ReadSize = [&](void* Entry, int& Size, int& Precision, int& Scale) {
    ub2 DataSize = 0;
    sb1 ByteScale = 0;
    ub1 BytePrecision = 0;
    Attr(Entry, &DataSize, OCI_ATTR_DATA_SIZE);
    Attr(Entry, &ByteScale, OCI_ATTR_SCALE);
    Attr(Entry, &BytePrecision, OCI_ATTR_PRECISION);
    Size = DataSize;
    Scale = ByteScale;
    Precision = BytePrecision;
  };
  FParams->Clear();
  const TOraTypeMapOptions Options = GetTypeMapOptions();
  const int ClientVersion = FOCISvcCtx->Home()->OCIVersion();
  const ub4 First = HasResult ? 0 : 1;
  const ub4 Last = HasResult ? static_cast<ub4>(Count) - 1 : Count;
  for (ub4 I = First; Count > 0 && I <= Last; ++I) {
    void* Entry = nullptr;
    Check(A.OCIParamGet(Args, OCI_DTYPE_PARAM, Err, &Entry, I));
    ub1 EntryType = 0;
    ub2 DataType = 0;
    Attr(Entry, &EntryType, OCI_ATTR_PTYPE);
    Attr(Entry, &DataType, OCI_ATTR_DATA_TYPE);
    if (DataType == 0)
      continue;
    auto* Param = static_cast<TOraParamDesc*>(AddParam());
    if (I == 0 && HasResult) {
      Param->SetName(u"RESULT");
      Param->SetParamType(pdResult);
    } else {
      ub4 IoMode = 0;
      ub1 HasDefault = 0;
      Param->SetName(UniqueParamName(FParams.get(), TextAttr(Entry, OCI_ATTR_NAME)));
      Attr(Entry, &IoMode, OCI_ATTR_IOMODE);
      Attr(Entry, &HasDefault, OCI_ATTR_HAS_DEFAULT);
      Param->SetParamType(ArgumentDirection(IoMode));
      Param->SetHasDefault(HasDefault != 0);
      // Until a value is given, a defaulted input is left out of the call.
      Param->SetIsBound(!(HasDefault && Param->GetParamType() == pdInput));
    }
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    if (EntryType == OCI_PTYPE_ARG)
      ReadSize(Entry, Size, Precision, Scale);
    if (DataType == SQLT_TAB) {
      // An index-by table: its element type is entry 1 of its own list.
      Param->SetTable(true);
      Param->SetArraySize(1);
      void* Elements = nullptr;
      void* Element = nullptr;
      Attr(Entry, &Elements, OCI_ATTR_LIST_ARGUMENTS);
      Check(A.OCIParamGet(Elements, OCI_DTYPE_PARAM, Err, &Element, 1));
      Attr(Element, &DataType, OCI_ATTR_DATA_TYPE);
      ReadSize(Element, Size, Precision, Scale);
    }
    if (DataType == SQLT_NUM) {
      uint16_t SubType = odtNumber;
      if (Scale == -127 && Precision != 0) { // FLOAT(binary digits)
        Precision = static_cast<int>(std::ceil(Precision * 0.30103));
        SubType = dtFloat;
      } else if (Precision == 0) {
        Precision = 39;
        if (Scale < 1)
          Scale = 39;
        SubType = odtNumberNoPrecision;
      }
      TOraTypeMapOptions NumberOptions = Options;
      NumberOptions.FieldsAsString = NumberOptions.NumberAsString = false;
      NumberOptions.UseDefaultDataTypes = false;
      Param->SetDataType(
          OraTypeToDataType(oraNumber, Precision, false, 0, Scale, NumberOptions, ClientVersion));
      Param->SetSubDataType(SubType);
    } else if (DataType == SQLT_NTY) {
      const String TypeName = FullTypeName(Info, TextAttr(Entry, OCI_ATTR_SCHEMA_NAME),
                                           TextAttr(Entry, OCI_ATTR_TYPE_NAME));
      CreateArgumentObject(DescribeObject(TypeName), Param);
    } else if (DataType == SQLT_REF) {
      // A REF that names the type it points to is bound as a REF of it.
      Param->SetDataType(dtReference);
      String Name;
      if (Describe.TextAttr(Entry, OCI_ATTR_TYPE_NAME, Name) == OCI_SUCCESS && !Name.empty()) {
        String Schema;
        Describe.TextAttr(Entry, OCI_ATTR_SCHEMA_NAME, Schema);
        CreateArgumentObject(DescribeObject(FullTypeName(Info, Schema, Name)), Param);
      }
    } else if (!SetCommonArgumentType(Param, DataType, Size, Options.UseUnicode,
                                      Options.EnableSQLTimeStamp)) {
      RaiseUnsupportedArgument(DataType);
    }
    if (!Param->BufferAllocated())
      Param->AllocBuffer();
  }
}

String TOCICommand::DescribeObject(const String& Name) {
  TDescribeHandle Describe(FOCISvcCtx);
  Check(Describe.Alloc());
  TSQLInfo* Info = SQLInfo();
  String Current = Name;
  for (;;) {
    Check(Describe.Describe(Current));
    void* Param = nullptr;
    ub1 Type = 0;
    Check(Describe.Param(Param));
    Check(Describe.Attr(Param, &Type, OCI_ATTR_PTYPE));
    if (Type == OCI_PTYPE_TYPE)
      return Current;
    if (Type != OCI_PTYPE_SYN)
      throw OraMessageError(SObjectNotExist, {Name}, FComponent);
    String Schema, Target;
    Check(Describe.TextAttr(Param, OCI_ATTR_SCHEMA_NAME, Schema));
    Check(Describe.TextAttr(Param, OCI_ATTR_NAME, Target));
    Current = Info->QuoteIfNeed(Target);
    if (!Schema.empty())
      Current = Info->QuoteIfNeed(Schema) + u"." + Current;
  }
}

void TOCICommand::CreateArgumentObject(const String& TypeName, TOraParamDesc* Param) {
  TSharedRef<TOraType> Type;
  if (TOraType* Listed = ObjectTypes ? ObjectTypes->FindType(FOCISvcCtx, TypeName) : nullptr)
    Type = TSharedRef<TOraType>::Share(Listed);
  else
    Type = TSharedRef<TOraType>(new TOraType(FOCISvcCtx, TypeName));
  const uint16_t Kind = Type->DataType();
  // A REF argument points at objects of the type; a collection type gets
  // its collection value, whose items the caller reads and writes.
  TSharedRef<TOraObject> Value;
  uint16_t DataType = dtObject;
  if (Kind == odtXML) {
    Value = TSharedRef<TOraObject>(new TOraXML(nullptr, Type.Get()));
    DataType = odtXML;
  } else if (Kind == odtAnyData) {
    Value = TSharedRef<TOraObject>(new TOraAnyData(nullptr, Type.Get()));
    DataType = odtAnyData;
  } else if (Param->GetDataType() == dtReference) {
    Value = TSharedRef<TOraObject>(new TOraRef(Type.Get()));
    DataType = dtReference;
  } else if (Kind == dtArray) {
    Value = TSharedRef<TOraObject>(new TOraArray(Type.Get()));
    DataType = dtArray;
  } else if (Kind == dtTable) {
    Value = TSharedRef<TOraObject>(new TOraNestTable(Type.Get()));
    DataType = dtTable;
  } else {
    Value = TSharedRef<TOraObject>(new TOraObject(Type.Get()));
  }
  Value->SetOCISvcCtx(FOCISvcCtx);
  Param->SetDataType(DataType);
  Param->SetObject(Value.Get());
}

void TOCICommand::QueryArgumentTypes(const String& Name, int Overload,
                                     const std::vector<TOraParamDesc*>& ObjectParams) {
  TSQLInfo* Info = SQLInfo();
  // The catalogue holds names unquoted, an unquoted one upper-cased.
  auto Catalogue = [&](const String& Part) {
    return Info->IsQuoted(Part) ? Info->UnQuote(Part) : AnsiUpperCase(Part);
  };
  TSQLObjectInfo Parts;
  Info->SplitObjectName(Name, Parts);
  const String Object = Catalogue(Parts.Name);
  // A two-part name is a package member of the user's, else an owner's
  // procedure (tried second); a three-part one an owner's package member.
  const String Owner = Parts.Catalog.empty() ? String() : Catalogue(Parts.Catalog);
  const String Package = Parts.Schema.empty() ? String() : Catalogue(Parts.Schema);
  // The names go in as literals with their quotes doubled: a name holding a
  // quote must neither end the literal nor add to the statement.
  auto QueryText = [&](const String& AOwner, const String& APackage) {
    String SQL = u"select ARGUMENT_NAME, TYPE_OWNER, TYPE_NAME ";
    if (AOwner.empty())
      SQL += u"  from USER_ARGUMENTS   where OBJECT_NAME = " + QuotedStr(Object) + u" and ";
    else
      SQL += u"  from ALL_ARGUMENTS   where OWNER = " + QuotedStr(AOwner) +
             u" and         OBJECT_NAME = " + QuotedStr(Object) + u" and ";
    if (!APackage.empty())
      SQL += u"        PACKAGE_NAME = " + QuotedStr(APackage) + u" and ";
    SQL += u"        nvl(OVERLOAD, 1) = " + IntToStr(Overload == 0 ? 1 : Overload) +
           u" and         DATA_LEVEL=0   order by POSITION";
    return SQL;
  };
  auto RecordSet = MakeObject<TOCIRecordSet>();
  RecordSet->SetConnection(OCIConnection());
  RecordSet->SetProp(prFetchAll, Variant(true));
  TDictionaryRows Rows;
  Rows.Read(*RecordSet, QueryText(Owner, Package));
  if (Rows.Count() == 0 && !Package.empty() && Owner.empty())
    Rows.Read(*RecordSet, QueryText(Package, String()));
  for (size_t R = 0; R < Rows.Count(); ++R)
    for (TOraParamDesc* Param : ObjectParams) {
      if (Param->GetName() != Rows.At(R, 0))
        continue;
      String TypeName = Rows.At(R, 2);
      if (!Rows.At(R, 1).empty())
        TypeName = Rows.At(R, 1) + u"." + TypeName;
      CreateArgumentObject(TypeName, Param);
    }
}

// ---------------------------------------------------------------------------
// sys.dbms_describe

void TOCICommand::DescribeProcByDbmsDescribe(const String& Name, int Overload) {
  TOCIConnection* Connection = OCIConnection();
  const bool Unicode = FOCISvcCtx->UnicodeEnv();
  // One array per column of the answer.
  ub2 Overloads[DbmsDescribeMax] = {}, Positions[DbmsDescribeMax] = {},
      Levels[DbmsDescribeMax] = {}, Types[DbmsDescribeMax] = {};
  sb2 Precisions[DbmsDescribeMax] = {}, Scales[DbmsDescribeMax] = {};
  ub1 Defaults[DbmsDescribeMax] = {}, Modes[DbmsDescribeMax] = {}, Radixes[DbmsDescribeMax] = {};
  ub4 Lengths[DbmsDescribeMax] = {}, Spares[DbmsDescribeMax] = {};
  char Names[DbmsDescribeMax][DbmsDescribeNameSize + 1] = {};
  ub2 NameLengths[DbmsDescribeMax] = {};
  sb2 NameIndicators[DbmsDescribeMax] = {};
  ub4 Count = DbmsDescribeMax;

  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  if (FOCICallStyle == OCI73) {
    TOCI7API& API = API7();
    OraText* NamePlaces[DbmsDescribeMax];
    for (int I = 0; I < DbmsDescribeMax; ++I)
      NamePlaces[I] = reinterpret_cast<OraText*>(Names[I]);
    for (ub2& L : NameLengths)
      L = DbmsDescribeNameSize;
    ub4 NameSize = 0;
    void* NameText = StringToOCIBuffer(Name, NameSize, false);
    auto FreeName = ScopeExit([&] { FreeOCIBuffer(NameText, false); });
    const sword Status =
        API.odessp(Connection->GetLDA(), static_cast<OraText*>(NameText), NameSize, nullptr, 0,
                   nullptr, 0, Overloads, Positions, Levels, NamePlaces, NameLengths, Types,
                   Defaults, Modes, Lengths, Precisions, Scales, Radixes, Spares, &Count);
    if (Status != 0)
      Connection->OraError(OCI73, Status, true, FComponent);
  } else {
    TOCI8API& A = *FOCISvcCtx->OCI8();
    OCIError* Err = FOCISvcCtx->hOCIError();
    void* Stmt = nullptr;
    Check(A.OCIHandleAlloc(FOCISvcCtx->hOCIEnv(), &Stmt, OCI_HTYPE_STMT, 0, nullptr));
    auto FreeStmt = ScopeExit([&] { A.OCIHandleFree(Stmt, OCI_HTYPE_STMT); });
    const String Block =
        u"begin sys.dbms_describe.describe_procedure(:object_name, null, null, :overload, "
        u":position, :level, :argument, :datatype, :default, :in_out, :length, :precision, "
        u":scale, :radix, :spare);end;";
    ub4 Size = 0;
    void* Text = StringToOCIBuffer(Block, Size, Unicode);
    auto FreeText = ScopeExit([&] { FreeOCIBuffer(Text, Unicode); });
    auto* S = static_cast<OCIStmt*>(Stmt);
    Check(A.OCIStmtPrepare(S, Err, static_cast<const OraText*>(Text), Size, OCI_NTV_SYNTAX,
                           OCI_DEFAULT));
    // The name goes as zero-terminated text in the environment's form.
    ub4 NameSize = 0;
    void* NameText = StringToOCIBuffer(Name, NameSize, Unicode);
    auto FreeName = ScopeExit([&] { FreeOCIBuffer(NameText, Unicode); });
    std::vector<char> NameValue(static_cast<const char*>(NameText),
                                static_cast<const char*>(NameText) + NameSize);
    NameValue.resize(NameSize + (Unicode ? 2 : 1), 0);
    OCIBind* Bind = nullptr;
    Check(A.OCIBindByPos(S, &Bind, Err, 1, NameValue.data(), static_cast<sb4>(NameValue.size()),
                         SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
    // Each table: its values, the external type, the element size.
    struct TTable {
      void* Values;
      sb4 Size;
      ub2 Type;
      void* Indicators = nullptr;
      ub2* ValueLengths = nullptr;
    };
    const TTable Tables[] = {
        {Overloads, sizeof(ub2), SQLT_INT},
        {Positions, sizeof(ub2), SQLT_INT},
        {Levels, sizeof(ub2), SQLT_INT},
        {Names, DbmsDescribeNameSize + 1, SQLT_CHR, NameIndicators, NameLengths},
        {Types, sizeof(ub2), SQLT_INT},
        {Defaults, sizeof(ub1), SQLT_INT},
        {Modes, sizeof(ub1), SQLT_INT},
        {Lengths, sizeof(ub4), SQLT_INT},
        {Precisions, sizeof(sb2), SQLT_INT},
        {Scales, sizeof(sb2), SQLT_INT},
        {Radixes, sizeof(ub1), SQLT_INT},
        {Spares, sizeof(ub4), SQLT_INT},
    };
    for (ub2& L : NameLengths)
      L = DbmsDescribeNameSize;
    // One count serves every table: each holds as many entries.
    ub4 Current = 0;
    ub4 Position = 2;
    for (const TTable& T : Tables) {
      OCIBind* B = nullptr;
      Check(A.OCIBindByPos(S, &B, Err, Position++, T.Values, T.Size, T.Type, T.Indicators,
                           T.ValueLengths, nullptr, DbmsDescribeMax, &Current, OCI_DEFAULT));
      Check(A.OCIBindArrayOfStruct(B, Err, static_cast<ub4>(T.Size), T.Indicators ? sizeof(sb2) : 0,
                                   T.ValueLengths ? sizeof(ub2) : 0, 0));
    }
    Check(A.OCIStmtExecute(FOCISvcCtx->hOCISvcCtx(), S, Err, 1, 0, nullptr, nullptr, OCI_DEFAULT));
    Count = Current;
  }
  RENOVO_ASSERT(Count < DbmsDescribeMax);

  FParams->Clear();
  const TOraTypeMapOptions Options = GetTypeMapOptions();
  const int Wanted = Overload == 0 ? 1 : Overload;
  TOraParamDesc* WaitingTable = nullptr;    // a PL/SQL table whose element comes next
  std::vector<TOraParamDesc*> ObjectParams; // typed by the catalogue
  for (ub4 I = 0; I < Count; ++I) {
    if (Types[I] == 0 || (Overloads[I] == 0 ? 1 : Overloads[I]) != Wanted)
      continue;
    TOraParamDesc* Param = nullptr;
    if (Levels[I] == 0) {
      Param = static_cast<TOraParamDesc*>(AddParam());
      if (Positions[I] == 0) {
        Param->SetName(u"RESULT");
        Param->SetParamType(pdResult);
      } else {
        const String ArgName = OCIBufferToStringLen(
            Names[I], std::min<size_t>(NameLengths[I], DbmsDescribeNameSize), Unicode);
        Param->SetName(UniqueParamName(FParams.get(), ArgName));
        Param->SetParamType(ArgumentDirection(Modes[I]));
        Param->SetHasDefault(Defaults[I] != 0);
        Param->SetIsBound(!(Defaults[I] != 0 && Param->GetParamType() == pdInput));
      }
      WaitingTable = nullptr;
    } else if (WaitingTable) {
      Param = std::exchange(WaitingTable, nullptr);
    } else {
      continue;
    }
    const ub2 Code = Types[I];
    const int Size = static_cast<int>(Lengths[I]);
    switch (Code) {
    case SQLT_NUM: {
      int Precision = Precisions[I];
      int Scale = Scales[I];
      uint16_t SubType = odtNumber;
      if (Precision == 0) {
        Precision = 39;
        if (Scale < 1)
          Scale = 39;
        SubType = odtNumberNoPrecision;
      }
      uint16_t DataType = dtFloat;
      if (Options.EnableIntegers && Scale == 0 && Precision <= Options.IntegerPrecision)
        DataType = dtInt32;
      Param->SetDataType(DataType);
      Param->SetSubDataType(SubType);
      break;
    }
    case DescXml:
    case SQLT_NTY:
    case DescObject:
    case SQLT_REF:
    case DescNestedTable:
    case DescVarray:
      // Their types come from the catalogue below.
      Param->SetDataType(Code == DescXml           ? odtXML
                         : Code == SQLT_REF        ? dtReference
                         : Code == DescNestedTable ? dtTable
                         : Code == DescVarray      ? dtArray
                                                   : dtObject);
      ObjectParams.push_back(Param);
      break;
    case DescDate:
    case DescTime:
      Param->SetDataType(dtDateTime);
      break;
    case DescTimeStampOld:
      Param->SetDataType(Options.EnableSQLTimeStamp ? dtSQLTimeStamp : odtTimeStamp);
      break;
    case DescTimeStampTZOld:
      Param->SetDataType(Options.EnableSQLTimeStamp ? dtSQLTimeStamp : odtTimeStampWithTZ);
      break;
    case DescTimeStampLTZOld:
      Param->SetDataType(Options.EnableSQLTimeStamp ? dtSQLTimeStamp : odtTimeStampWithLTZ);
      break;
    // The dictionary's own interval codes, beside the external ones.
    case DescIntervalYM:
      Param->SetDataType(odtIntervalYM);
      break;
    case DescIntervalDS:
      Param->SetDataType(odtIntervalDS);
      break;
    case SQLT_TAB:
      Param->SetTable(true);
      Param->SetArraySize(1);
      WaitingTable = Param;
      break;
    default:
      if (!SetCommonArgumentType(Param, Code, Size, Options.UseUnicode, Options.EnableSQLTimeStamp))
        RaiseUnsupportedArgument(Code);
    }
    if (!WaitingTable && !Param->BufferAllocated())
      Param->AllocBuffer();
  }
  if (!ObjectParams.empty())
    QueryArgumentTypes(Name, Overload, ObjectParams);
}

// ---------------------------------------------------------------------------
// The call text

String TOCICommand::CreateProcCall(const String& Name, bool NeedDescribe, bool /*IsQuery*/) {
  String ProcName;
  int Overload = 0;
  TOCISQLInfo::ParseSPName(Name, ProcName, Overload);
  if (NeedDescribe)
    InitProcParams(ProcName, Overload);

  TOraParamDesc* Result = nullptr;
  const int Count = FParams->Count();
  auto ParamAt = [&](int I) { return static_cast<TOraParamDesc*>(FParams->GetItems(I)); };
  for (int I = 0; I < Count && !Result; ++I)
    if (ParamAt(I)->GetParamType() == pdResult)
      Result = ParamAt(I);
  // A left-out argument before a bound one needs named notation.
  bool Named = FProcNamedParams;
  bool BoundAfter = false;
  for (int I = Count - 1; I >= 0 && !Named; --I) {
    TOraParamDesc* P = ParamAt(I);
    if (P == Result)
      continue;
    if (NeedBindParam(P))
      BoundAfter = true;
    else if (BoundAfter)
      Named = true;
  }

  String Declarations, After;
  auto Reference = [&](TOraParamDesc* P) {
    const String N = P->GetName();
    if (P->GetDataType() != dtBool)
      return u":" + N;
    const TParamDirection D = P->GetParamType();
    Declarations += u"  v_" + N + u" boolean";
    if (D == pdUnknown || D == pdInput || D == pdInputOutput)
      Declarations += u" := sys.DIUTIL.INT_TO_BOOL(:" + N + u");\r";
    else
      Declarations += u";\r";
    if (D == pdUnknown || D == pdOutput || D == pdInputOutput || D == pdResult)
      After += u"  :" + N + u" := sys.DIUTIL.BOOL_TO_INT(v_" + N + u");\r";
    return u"v_" + N;
  };
  String Call = u"  ";
  if (Result)
    Call += Reference(Result) + u" := ";
  Call += ProcName;
  String Arguments;
  for (int I = 0; I < Count; ++I) {
    TOraParamDesc* P = ParamAt(I);
    if (P == Result || !NeedBindParam(P))
      continue;
    if (!Arguments.empty())
      Arguments += u", ";
    if (Named)
      Arguments += P->GetName() + u" => ";
    Arguments += Reference(P);
  }
  if (!Arguments.empty())
    Call += u"(" + Arguments + u")";
  Call += u";\r";
  String Text;
  if (!Declarations.empty())
    Text = u"declare\r" + Declarations;
  Text += u"begin\r" + Call + After + u"end;";

  FParamsInfo->Clear();
  FParsedSQLType = qtUnparsed;
  FUserSQL = Text;
  FSQL = Text;
  return Text;
}

} // namespace renovo

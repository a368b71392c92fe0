// Tests of the image layout an object type gets with a client library, which
// aligns members as Direct mode never does: the describe calls of a home on
// the fake client library are answered from scripted type descriptions.
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraObjectsUni.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tests/oracle/provider/FakeClientLibrary.h"
#include "tests/oracle/provider/OraValueTestEnvironment.h"

namespace renovo {
namespace {

struct TScriptAttr {
  std::string Name;
  ub2 TypeCode;
  std::string TypeName; // of a nested object type
};

struct TScriptType {
  bool Final = true;
  std::string Super;
  std::vector<TScriptAttr> Attrs;
};

// The scripted descriptions and the parameters handed out for them.
struct TLayoutParam {
  const TScriptType* Type = nullptr;
  const TScriptAttr* Attr = nullptr;
  bool List = false;
};
std::map<std::string, TScriptType> Types;
std::deque<TLayoutParam> Params;
int DescribeHandle;
const TScriptType* Described = nullptr;

TLayoutParam* NewParam(TLayoutParam Param) {
  Params.push_back(Param);
  return &Params.back();
}

void PutText(void* Value, ub4* Size, const std::string& Text) {
  *static_cast<const char**>(Value) = Text.c_str();
  *Size = static_cast<ub4>(Text.size());
}

sword RENOVO_OCI_CALL TypeByName(OCIEnv*, OCIError*, const OCISvcCtx*, const OraText*, ub4,
                                 const OraText*, ub4, const OraText*, ub4, OCIDuration, int,
                                 OCIType** Tdo) {
  *Tdo = &DescribeHandle;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL HandleAlloc(const void*, void** Handle, ub4, size_t, void**) {
  *Handle = &DescribeHandle;
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL HandleFree(void*, ub4) {
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL DescriptorFree(void*, ub4) {
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL DescribeAny(OCISvcCtx*, OCIError*, void* Name, ub4 Size, ub1, ub1, ub1,
                                  OCIDescribe*) {
  std::string Text(static_cast<const char*>(Name), Size);
  Text = Text.substr(Text.rfind('.') + 1);
  Described = &Types.at(Text);
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL ParamGet(const void* List, ub4, OCIError*, void** Param, ub4 Pos) {
  const TScriptType* T = static_cast<const TLayoutParam*>(List)->Type;
  *Param = NewParam({T, &T->Attrs[Pos - 1], false});
  return OCI_SUCCESS;
}
sword RENOVO_OCI_CALL AttrGet(const void* Handle, ub4 Kind, void* Value, ub4* Size, ub4 Attr,
                              OCIError*) {
  if (Kind == OCI_HTYPE_DESCRIBE) {
    *static_cast<void**>(Value) = NewParam({Described, nullptr, false});
    return OCI_SUCCESS;
  }
  const auto& Param = *static_cast<const TLayoutParam*>(Handle);
  static const std::string Schema = "S";
  if (!Param.Attr) {
    const TScriptType& T = *Param.Type;
    switch (Attr) {
    case OCI_ATTR_TYPECODE:
      *static_cast<ub2*>(Value) = OCI_TYPECODE_OBJECT;
      break;
    case OCI_ATTR_IS_FINAL_TYPE:
      *static_cast<ub1*>(Value) = T.Final;
      break;
    case OCI_ATTR_SUPERTYPE_NAME:
      PutText(Value, Size, T.Super);
      break;
    case OCI_ATTR_SUPERTYPE_SCHEMA_NAME:
      PutText(Value, Size, Schema);
      break;
    case OCI_ATTR_NUM_TYPE_ATTRS:
      *static_cast<ub2*>(Value) = static_cast<ub2>(T.Attrs.size());
      break;
    case OCI_ATTR_LIST_TYPE_ATTRS:
      *static_cast<void**>(Value) = NewParam({&T, nullptr, true});
      break;
    default:
      return OCI_ERROR;
    }
    return OCI_SUCCESS;
  }
  const TScriptAttr& A = *Param.Attr;
  switch (Attr) {
  case OCI_ATTR_NAME:
    PutText(Value, Size, A.Name);
    break;
  case OCI_ATTR_TYPECODE:
    *static_cast<ub2*>(Value) = A.TypeCode;
    break;
  case OCI_ATTR_DATA_SIZE:
  case OCI_ATTR_CHAR_SIZE:
    *static_cast<ub2*>(Value) = 10;
    break;
  case OCI_ATTR_CHARSET_FORM:
    *static_cast<ub1*>(Value) = 1;
    break;
  case OCI_ATTR_PRECISION:
  case OCI_ATTR_SCALE:
    *static_cast<ub1*>(Value) = 0;
    break;
  case OCI_ATTR_SCHEMA_NAME:
    PutText(Value, Size, Schema);
    break;
  case OCI_ATTR_TYPE_NAME:
    PutText(Value, Size, A.TypeName);
    break;
  default:
    return OCI_ERROR;
  }
  return OCI_SUCCESS;
}

class OraObjectsUniLayoutTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Fake = new TFakeClientLibrary(); }
  static void TearDownTestSuite() { delete Fake; }

  void SetUp() override {
    Home = OracleHomes->AddHome(u"layout", Fake->HomeDir());
    Home->Init();
    Env = Home->AllocEnvironment(/*Unique=*/true, /*UnicodeEnv=*/false, 0);
    Env->Init();
    Env->AddRef();
    Ctx = new TOCISvcCtx(Env, false);
    Ctx->AddRef();
  }
  void TearDown() override {
    Ctx->ReleaseRef();
    Env->ReleaseRef();
    Types.clear();
    Params.clear();
  }

  static inline TFakeClientLibrary* Fake = nullptr;
  TOracleHome* Home = nullptr;
  TOCIEnvironment* Env = nullptr;
  TOCISvcCtx* Ctx = nullptr;
};

constexpr int LayoutPtr = static_cast<int>(sizeof(void*));

TEST_F(OraObjectsUniLayoutTest, ClientLibraryAlignsMembers) {
  const ub2 Number = OCI_TYPECODE_NUMBER, Varchar = OCI_TYPECODE_VARCHAR2,
            Double = OCI_TYPECODE_BDOUBLE, Float = OCI_TYPECODE_BFLOAT, Byte = OCI_TYPECODE_SIGNED8,
            Date = OCI_TYPECODE_DATE, Object = OCI_TYPECODE_OBJECT;
  Types["INNER"] = {true, "", {{"N", Number, ""}, {"V", Varchar, ""}}};
  Types["INNERD"] = {true, "", {{"N", Number, ""}, {"D", Double, ""}}};
  Types["PLAIN"] = {true, "", {{"B", Byte, ""}, {"D", Date, ""}}};
  Types["NF"] = {false, "", {{"N", Number, ""}}};
  Types["SUP"] = {false, "", {{"N", Number, ""}, {"V", Varchar, ""}, {"B", Byte, ""}}};
  struct Case {
    const char* What;
    TScriptType Type;
    std::vector<int> Offsets;
    int DataSize;
  };
  const Case Cases[] = {
      {"strings align to 4",
       {true, "", {{"N", Number, ""}, {"V", Varchar, ""}}},
       {0, 24},
       24 + LayoutPtr},
      {"BINARY_DOUBLE aligns to 8", {true, "", {{"B", Byte, ""}, {"D", Double, ""}}}, {0, 8}, 16},
      {"BINARY_FLOAT aligns to 4", {true, "", {{"B", Byte, ""}, {"F", Float, ""}}}, {0, 4}, 8},
      {"plain cells stay packed", {true, "", {{"B", Byte, ""}, {"D", Date, ""}}}, {0, 1}, 9},
      {"a final nested type with aligned members",
       {true, "", {{"B", Byte, ""}, {"I", Object, "INNER"}}},
       {0, 4},
       4 + 24 + LayoutPtr},
      {"a final nested type with a BINARY_DOUBLE",
       {true, "", {{"B", Byte, ""}, {"I", Object, "INNERD"}}},
       {0, 8},
       8 + 32},
      {"a final nested type without aligned members",
       {true, "", {{"B", Byte, ""}, {"I", Object, "PLAIN"}}},
       {0, 1},
       10},
      {"a non-final nested type is an aligned pointer",
       {true, "", {{"B", Byte, ""}, {"I", Object, "NF"}}},
       {0, 4},
       4 + LayoutPtr},
      {"a subtype's own attributes start a new level",
       {true, "SUP", {{"N", Number, ""}, {"V", Varchar, ""}, {"B", Byte, ""}, {"C", Byte, ""}}},
       {0, 24, 24 + LayoutPtr, 28 + LayoutPtr},
       29 + LayoutPtr},
  };
  TEntryScope<_OCITypeByName> S1(Home->OCI8()->OCITypeByName, &TypeByName);
  TEntryScope<_OCIHandleAlloc> S2(Home->OCI8()->OCIHandleAlloc, &HandleAlloc);
  TEntryScope<_OCIHandleFree> S3(Home->OCI8()->OCIHandleFree, &HandleFree);
  TEntryScope<_OCIDescribeAny> S4(Home->OCI8()->OCIDescribeAny, &DescribeAny);
  TEntryScope<_OCIParamGet> S5(Home->OCI8()->OCIParamGet, &ParamGet);
  TEntryScope<_OCIAttrGet1> S6(Home->OCI8()->OCIAttrGet1, &AttrGet);
  TEntryScope<_OCIDescriptorFree> S7(Home->OCI8()->OCIDescriptorFree, &DescriptorFree);
  int N = 0;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Name = "T" + std::to_string(++N);
    Types[Name] = C.Type;
    TSharedRef<TOraType> T(new TOraType(Ctx, Utf8ToString(Name)));
    ASSERT_EQ(T->AttributeCount(), static_cast<int>(C.Offsets.size()));
    for (int I = 0; I < T->AttributeCount(); ++I)
      EXPECT_EQ(T->Attributes(I)->Offset(), C.Offsets[I]) << I;
    EXPECT_EQ(static_cast<int>(T->DataSize()), C.DataSize);
    // Only the packed case needs no alignment.
    EXPECT_EQ(T->AlignNeeded(), std::string(C.What) != "plain cells stay packed" &&
                                    std::string(C.What).find("without") == std::string::npos);
  }
}

} // namespace
} // namespace renovo

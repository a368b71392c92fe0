// Tests of the Direct call table's ANYDATA entries: every kind of content
// converted into an ANYDATA, its type read back and the value accessed
// equal to what went in but held apart from the caller's; freeing through
// the object entries; type codes and type descriptors that do not fit.
#include "rtl/ScopeExit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/oracle/direct/DirectObjectTestBase.h"

namespace renovo {
namespace {

constexpr char AnyDataScript[] = R"(
sql CREATE TYPE pt AS OBJECT (x NUMBER(9), label VARCHAR2(10))
sql CREATE TYPE nums AS VARRAY(5) OF NUMBER
sql CREATE TABLE pts (p pt)
)";

class DirectOCIAnyDataTest : public TDirectObjectTest<DirectOCIAnyDataTest> {
public:
  static constexpr const char* Script = AnyDataScript;

protected:
  void TearDown() override {
    for (auto& F : Cleanup)
      F();
    Descriptors.FreeAll();
    TDirectObjectTest::TearDown();
  }

  OCIType* Type(const char* Schema, const char* Name) {
    OCIType* Tdo = nullptr;
    EXPECT_EQ(Code(API.OCITypeByName(En(), E(), Sv(), T(Schema),
                                     static_cast<ub4>(Schema ? std::strlen(Schema) : 0), T(Name),
                                     static_cast<ub4>(std::strlen(Name)), nullptr, 0,
                                     OCI_DURATION_SESSION, OCI_TYPEGET_HEADER, &Tdo)),
              0)
        << Text;
    return Tdo;
  }
  void* New(ub2 TypeCode, OCIType* Tdo) {
    void* Instance = nullptr;
    EXPECT_EQ(Code(API.OCIObjectNew(En(), E(), Sv(), TypeCode, Tdo, nullptr, OCI_DURATION_SESSION,
                                    1, &Instance)),
              0)
        << Text;
    Cleanup.push_back(
        [this, Instance] { API.OCIObjectFree(En(), E(), Instance, OCI_OBJECTFREE_FORCE); });
    return Instance;
  }
  // A descriptor freed after the test; nullptr when the allocation failed.
  void* Descriptor(ub4 Kind) { return Descriptors.Alloc(Env, Kind); }
  std::string Read(const void* S) {
    return TDirectObjectTest::Read(static_cast<const OCIString*>(S));
  }
  OCINumber NumberOf(int64_t V) {
    OCINumber N{};
    const auto Bytes = Number(V);
    std::memcpy(&N, Bytes.data(), sizeof N);
    return N;
  }
  int SetAttr(void* Instance, const char* Name, const void* Value) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    return Code(API.OCIObjectSetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1, nullptr,
                                     0, 0, nullptr, Value));
  }
  void* GetAttr(void* Instance, const char* Name) {
    const OraText* N = T(Name);
    const ub4 Length = static_cast<ub4>(std::strlen(Name));
    OCIInd Ind = -1;
    void* Value = nullptr;
    EXPECT_EQ(Code(API.OCIObjectGetAttr(En(), E(), Instance, nullptr, nullptr, &N, &Length, 1,
                                        nullptr, 0, &Ind, nullptr, &Value, nullptr)),
              0)
        << Text;
    return Value;
  }
  // A new ANYDATA of the value, freed after the test.
  int Convert(ub2 TypeCode, OCIType* Tdo, sb2 Ind, void* Value, void*& Any) {
    const int R = Code(API.OCIAnyDataConvert(Sv(), E(), TypeCode, Tdo, OCI_DURATION_SESSION, &Ind,
                                             Value, 0, &Any));
    if (R == 0)
      Cleanup.push_back([this, Any] { API.OCIObjectFree(En(), E(), Any, OCI_OBJECTFREE_FORCE); });
    return R;
  }

  std::vector<std::function<void()>> Cleanup;
  TOCIHandleList Descriptors{API};
};

// Each kind of content: made, converted, its type read back, accessed; the
// value accessed equals the one given and is not the caller's (a change of
// the caller's afterwards does not show).
TEST_F(DirectOCIAnyDataTest, EveryKindOfContentComesBackEqualAndCopied) {
  OCIType* Pt = Type(nullptr, "PT");
  OCIType* Nums = Type(nullptr, "NUMS");
  ASSERT_TRUE(Pt && Nums);
  struct Case {
    const char* Name;
    ub2 TypeCode;
    OCIType* Tdo;
    std::function<void*()> Make;                 // the caller's value
    std::function<void(void* Given)> Change;     // changes the caller's value afterwards
    std::function<void(const void* Got)> Verify; // the accessed value
    ub4 Length;
  };
  OCINumber Num = NumberOf(-1234567);
  OCIDate Date{2024, 2, 29, 23, 59, 58};
  float Single = 1.5f;
  double Double = -2.25;
  auto StrCase = [&](const char* Name, ub2 Tc, const char* Value) {
    return Case{Name,
                Tc,
                nullptr,
                [=, this] { return Str(Value); },
                [=, this](void* S) {
                  auto* P = static_cast<OCIString*>(S);
                  API.OCIStringAssignText(En(), E(), T("zz"), 2, &P);
                },
                [=, this](const void* Got) { EXPECT_EQ(Read(Got), Value); },
                static_cast<ub4>(std::strlen(Value))};
  };
  auto DateTimeCase = [&](const char* Name, ub2 Tc, ub4 Kind) {
    return Case{Name,
                Tc,
                nullptr,
                [=, this] {
                  void* D = Descriptor(Kind);
                  EXPECT_EQ(API.OCIDateTimeConstruct(Env, E(), static_cast<OCIDateTime*>(D), 2001,
                                                     2, 3, 4, 5, 6, 7000, nullptr, 0),
                            0);
                  return D;
                },
                [=, this](void* D) {
                  API.OCIDateTimeConstruct(Env, E(), static_cast<OCIDateTime*>(D), 1999, 1, 1, 0, 0,
                                           0, 0, nullptr, 0);
                },
                [=, this](const void* Got) {
                  sb2 Y = 0;
                  ub1 M = 0, D = 0;
                  ASSERT_EQ(API.OCIDateTimeGetDate(Env, E(), static_cast<const OCIDateTime*>(Got),
                                                   &Y, &M, &D),
                            0);
                  EXPECT_EQ(Y * 10000 + M * 100 + D, 20010203);
                },
                0};
  };
  auto IntervalCase = [&](const char* Name, ub2 Tc, ub4 Kind) {
    auto Set = [=, this](void* D, sb4 V) {
      auto* I = static_cast<OCIInterval*>(D);
      if (Kind == OCI_DTYPE_INTERVAL_YM)
        API.OCIIntervalSetYearMonth(Env, E(), V, 0, I);
      else
        API.OCIIntervalSetDaySecond(Env, E(), V, 0, 0, 0, 0, I);
    };
    return Case{Name,
                Tc,
                nullptr,
                [=, this] {
                  void* D = Descriptor(Kind);
                  Set(D, 7);
                  return D;
                },
                [=, this](void* D) { Set(D, 1); },
                [=, this](const void* Got) {
                  void* Want = Descriptor(Kind);
                  Set(Want, 7);
                  sword R = 9;
                  ASSERT_EQ(
                      API.OCIIntervalCompare(Env, E(), static_cast<OCIInterval*>(Want),
                                             static_cast<OCIInterval*>(const_cast<void*>(Got)), &R),
                      0);
                  EXPECT_EQ(R, 0);
                },
                0};
  };
  auto LobCase = [&](const char* Name, ub2 Tc, ub1 LobType) {
    return Case{
        Name,
        Tc,
        nullptr,
        [=, this] {
          void* L = Descriptor(OCI_DTYPE_LOB);
          EXPECT_EQ(Code(API.OCILobCreateTemporary(Sv(), E(), static_cast<OCILobLocator*>(L), 0, 1,
                                                   LobType, 0, OCI_DURATION_SESSION)),
                    0)
              << Text;
          return L;
        },
        [](void*) {},
        [=, this](const void* Got) {
          oraboolean Temp = 0;
          ASSERT_EQ(API.OCILobIsTemporary(
                        En(), E(), static_cast<OCILobLocator*>(const_cast<void*>(Got)), &Temp),
                    0);
          EXPECT_EQ(Temp, 1);
        },
        0};
  };
  const Case Cases[] = {
      {"NUMBER", OCI_TYPECODE_NUMBER, nullptr, [&] { return &Num; },
       [&](void*) { Num = NumberOf(5); }, [&](const void* Got) { EXPECT_EQ(Int(Got), -1234567); },
       sizeof(OCINumber)},
      {"DATE", OCI_TYPECODE_DATE, nullptr, [&] { return &Date; }, [&](void*) { Date.Year = 1900; },
       [&](const void* Got) {
         const OCIDate Want{2024, 2, 29, 23, 59, 58};
         EXPECT_EQ(std::memcmp(Got, &Want, 7), 0);
       },
       sizeof(OCIDate)},
      {"BINARY_FLOAT", OCI_TYPECODE_BFLOAT, nullptr, [&] { return &Single; },
       [&](void*) { Single = 0; },
       [&](const void* Got) { EXPECT_EQ(*static_cast<const float*>(Got), 1.5f); }, 4},
      {"BINARY_DOUBLE", OCI_TYPECODE_BDOUBLE, nullptr, [&] { return &Double; },
       [&](void*) { Double = 0; },
       [&](const void* Got) { EXPECT_EQ(*static_cast<const double*>(Got), -2.25); }, 8},
      StrCase("VARCHAR2", OCI_TYPECODE_VARCHAR2, "h\xc3\xa9llo"),
      StrCase("CHAR", OCI_TYPECODE_CHAR, "ab   "),
      StrCase("RAW", OCI_TYPECODE_RAW, "\x01\x00\xff"),
      DateTimeCase("TIMESTAMP", OCI_TYPECODE_TIMESTAMP, OCI_DTYPE_TIMESTAMP),
      DateTimeCase("TIMESTAMP WITH TIME ZONE", OCI_TYPECODE_TIMESTAMP_TZ, OCI_DTYPE_TIMESTAMP_TZ),
      DateTimeCase("TIMESTAMP WITH LOCAL TIME ZONE", OCI_TYPECODE_TIMESTAMP_LTZ,
                   OCI_DTYPE_TIMESTAMP_LTZ),
      IntervalCase("INTERVAL YEAR TO MONTH", OCI_TYPECODE_INTERVAL_YM, OCI_DTYPE_INTERVAL_YM),
      IntervalCase("INTERVAL DAY TO SECOND", OCI_TYPECODE_INTERVAL_DS, OCI_DTYPE_INTERVAL_DS),
      LobCase("BLOB", OCI_TYPECODE_BLOB, OCI_TEMP_BLOB),
      LobCase("CLOB", OCI_TYPECODE_CLOB, OCI_TEMP_CLOB),
      {"object", OCI_TYPECODE_OBJECT, Pt,
       [&] {
         void* O = New(OCI_TYPECODE_OBJECT, Pt);
         OCINumber X = NumberOf(7);
         EXPECT_EQ(SetAttr(O, "X", &X), 0) << Text;
         EXPECT_EQ(SetAttr(O, "LABEL", Str("seven")), 0) << Text;
         return O;
       },
       [&](void* O) { EXPECT_EQ(SetAttr(O, "LABEL", Str("changed")), 0) << Text; },
       [&](const void* Got) {
         void* O = const_cast<void*>(Got);
         EXPECT_EQ(Int(GetAttr(O, "X")), 7);
         EXPECT_EQ(Read(GetAttr(O, "LABEL")), "seven");
       },
       0},
      {"collection", OCI_TYPECODE_NAMEDCOLLECTION, Nums,
       [&] {
         void* C = New(OCI_TYPECODE_NAMEDCOLLECTION, Nums);
         for (int64_t V : {3, 4}) {
           OCINumber N = NumberOf(V);
           sb2 Ind = 0;
           EXPECT_EQ(API.OCICollAppend(En(), E(), &N, &Ind, static_cast<OCIColl*>(C)), 0);
         }
         return C;
       },
       [&](void* C) {
         OCINumber N = NumberOf(5);
         sb2 Ind = 0;
         API.OCICollAppend(En(), E(), &N, &Ind, static_cast<OCIColl*>(C));
       },
       [&](const void* Got) {
         sb4 Size = 0;
         ASSERT_EQ(API.OCICollSize(En(), E(), static_cast<const OCIColl*>(Got), &Size), 0);
         ASSERT_EQ(Size, 2);
         oraboolean Exists = 0;
         void *Elem = nullptr, *ElemInd = nullptr;
         ASSERT_EQ(API.OCICollGetElem(En(), E(), static_cast<const OCIColl*>(Got), 1, &Exists,
                                      &Elem, &ElemInd),
                   0);
         EXPECT_EQ(Int(Elem), 4);
       },
       0},
      {"REF", OCI_TYPECODE_REF, nullptr, [&] { return New(OCI_TYPECODE_REF, Pt); }, [](void*) {},
       [&](const void* Got) {
         EXPECT_EQ(API.OCIRefIsNull(En(), static_cast<const OCIRef*>(Got)), 1);
       },
       0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    void* Given = C.Make();
    void* Any = nullptr;
    ASSERT_EQ(Convert(C.TypeCode, C.Tdo, 0, Given, Any), 0) << Text;
    C.Change(Given);
    OCITypeCode Tc = 0;
    OCIType* Tdo = reinterpret_cast<OCIType*>(&Tc);
    ASSERT_EQ(Code(API.OCIAnyDataGetType(Sv(), E(), Any, &Tc, &Tdo)), 0) << Text;
    EXPECT_EQ(Tc, C.TypeCode);
    EXPECT_EQ(Tdo, C.Tdo);
    sb2 Ind = 5;
    void* Got = nullptr;
    ub4 Length = 99;
    ASSERT_EQ(Code(API.OCIAnyDataAccess(Sv(), E(), Any, Tc, Tdo, &Ind, &Got, &Length)), 0) << Text;
    EXPECT_EQ(Ind, 0);
    ASSERT_NE(Got, nullptr);
    EXPECT_NE(Got, Given);
    EXPECT_EQ(Length, C.Length);
    C.Verify(Got);
  }
}

// A null value keeps its type; the ANYDATA itself is an instance the object
// entries know: its indicator, and freed once.
TEST_F(DirectOCIAnyDataTest, NullContentAndFreeing) {
  OCINumber Num = NumberOf(1);
  void* Any = nullptr;
  sb2 Ind = -1;
  ASSERT_EQ(Code(API.OCIAnyDataConvert(Sv(), E(), OCI_TYPECODE_NUMBER, nullptr,
                                       OCI_DURATION_SESSION, &Ind, &Num, 0, &Any)),
            0)
      << Text;
  void* Got = nullptr;
  Ind = 5;
  ASSERT_EQ(
      Code(API.OCIAnyDataAccess(Sv(), E(), Any, OCI_TYPECODE_NUMBER, nullptr, &Ind, &Got, nullptr)),
      0);
  EXPECT_EQ(Ind, -1);
  // The descriptor of a TIMESTAMP content stays the ANYDATA's: freeing it
  // through OCIDescriptorFree leaves it alone.
  void* Stamp = Descriptor(OCI_DTYPE_TIMESTAMP);
  ASSERT_NE(Stamp, nullptr);
  ASSERT_EQ(API.OCIDateTimeConstruct(Env, E(), static_cast<OCIDateTime*>(Stamp), 2020, 1, 2, 3, 4,
                                     5, 0, nullptr, 0),
            0);
  void* Kept = nullptr;
  ASSERT_EQ(Convert(OCI_TYPECODE_TIMESTAMP, nullptr, 0, Stamp, Kept), 0) << Text;
  ASSERT_EQ(Code(API.OCIAnyDataAccess(Sv(), E(), Kept, OCI_TYPECODE_TIMESTAMP, nullptr, nullptr,
                                      &Got, nullptr)),
            0);
  EXPECT_EQ(API.OCIDescriptorFree(Got, OCI_DTYPE_TIMESTAMP), 0);
  sb2 Year = 0;
  ub1 Month = 0, Day = 0;
  EXPECT_EQ(API.OCIDateTimeGetDate(Env, E(), static_cast<OCIDateTime*>(Got), &Year, &Month, &Day),
            0);
  EXPECT_EQ(Year, 2020);
  // A second conversion into the same cell reuses the instance.
  OCIString* S = Str("x");
  void* Again = Any;
  ASSERT_EQ(Code(API.OCIAnyDataConvert(Sv(), E(), OCI_TYPECODE_VARCHAR2, nullptr,
                                       OCI_DURATION_SESSION, nullptr, S, 0, &Again)),
            0);
  EXPECT_EQ(Again, Any);
  OCITypeCode Tc = 0;
  ASSERT_EQ(Code(API.OCIAnyDataGetType(Sv(), E(), Any, &Tc, nullptr)), 0);
  EXPECT_EQ(Tc, 9);
  void* NullStruct = nullptr;
  ASSERT_EQ(Code(API.OCIObjectGetInd(En(), E(), Any, &NullStruct)), 0) << Text;
  EXPECT_EQ(*static_cast<sb2*>(NullStruct), 0);
  EXPECT_EQ(Code(API.OCIObjectFree(En(), E(), Any, OCI_OBJECTFREE_FORCE)), 0) << Text;
  EXPECT_EQ(Code(API.OCIObjectFree(En(), E(), Any, OCI_OBJECTFREE_FORCE)), 21560);
  EXPECT_EQ(Code(API.OCIAnyDataGetType(Sv(), E(), Any, &Tc, nullptr)), 21560);
}

// SYS.ANYDATA is an opaque type: described as one, its new instances hold
// nothing yet, and columns of it are refused on the wire.
TEST_F(DirectOCIAnyDataTest, TheAnyDataTypeIsOpaque) {
  OCIType* AnyType = Type("SYS", "ANYDATA");
  ASSERT_NE(AnyType, nullptr);
  EXPECT_EQ(Type("PUBLIC", "ANYDATA"), AnyType);
  EXPECT_EQ(Type(nullptr, "ANYDATA"), AnyType);
  TOCIHandle Dsc(API, OCI_HTYPE_DESCRIBE);
  ASSERT_EQ(Dsc.Alloc(Env), OCI_SUCCESS);
  ASSERT_EQ(Code(API.OCIDescribeAny(Sv(), E(), const_cast<char*>("SYS.ANYDATA"), 11, OCI_OTYPE_NAME,
                                    OCI_DEFAULT, OCI_PTYPE_TYPE, static_cast<OCIDescribe*>(Dsc))),
            0)
      << Text;
  void* Param = nullptr;
  ub2 TypeCode = 0, Count = 9;
  ASSERT_EQ(API.OCIAttrGet1(Dsc, OCI_HTYPE_DESCRIBE, &Param, nullptr, OCI_ATTR_PARAM, Err), 0);
  ASSERT_EQ(API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &TypeCode, nullptr, OCI_ATTR_TYPECODE, Err), 0);
  ASSERT_EQ(API.OCIAttrGet1(Param, OCI_DTYPE_PARAM, &Count, nullptr, OCI_ATTR_NUM_TYPE_ATTRS, Err),
            0);
  EXPECT_EQ(TypeCode, 58);
  EXPECT_EQ(Count, 0);

  void* Empty = New(OCI_TYPECODE_OPAQUE, AnyType);
  OCITypeCode Tc = 9;
  ASSERT_EQ(Code(API.OCIAnyDataGetType(Sv(), E(), Empty, &Tc, nullptr)), 0) << Text;
  EXPECT_EQ(Tc, 0);
  void* Got = nullptr;
  EXPECT_EQ(Code(API.OCIAnyDataAccess(Sv(), E(), Empty, OCI_TYPECODE_NUMBER, nullptr, nullptr, &Got,
                                      nullptr)),
            22626);

  TOCIHandle Stmt(API, OCI_HTYPE_STMT);
  ASSERT_EQ(Stmt.Alloc(Env), OCI_SUCCESS);
  auto* St = static_cast<OCIStmt*>(Stmt);
  const char* Sql = "SELECT p FROM pts";
  ASSERT_EQ(Code(API.OCIStmtPrepare3(Sv(), St, E(), T(Sql), static_cast<ub4>(std::strlen(Sql)),
                                     OCI_NTV_SYNTAX, OCI_DEFAULT)),
            0)
      << Text;
  ASSERT_EQ(Code(API.OCIStmtExecute(Sv(), St, E(), 0, 0, nullptr, nullptr, OCI_DEFAULT)), 0)
      << Text;
  OCIDefine* D = nullptr;
  ASSERT_EQ(API.OCIDefineByPos(St, &D, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr,
                               OCI_DEFAULT),
            0);
  void *Value = nullptr, *ValueInd = nullptr;
  EXPECT_EQ(Code(API.OCIDefineObject(D, E(), AnyType, &Value, nullptr, &ValueInd, nullptr)), 3001);
  EXPECT_NE(Text.find("ANYDATA columns and binds are not served in Direct mode"), std::string::npos)
      << Text;
  OCIBind* B = nullptr;
  ASSERT_EQ(API.OCIBindByPos(St, &B, E(), 1, nullptr, 0, SQLT_NTY, nullptr, nullptr, nullptr, 0,
                             nullptr, OCI_DEFAULT),
            0);
  EXPECT_EQ(Code(API.OCIBindObject(B, E(), AnyType, &Value, nullptr, &ValueInd, nullptr)), 3001);
}

// Type codes, type descriptors and values that do not fit are refused with
// ORA-22626 and leave the cell as it was.
TEST_F(DirectOCIAnyDataTest, MismatchesAreRefused) {
  OCIType* Pt = Type(nullptr, "PT");
  OCIType* Nums = Type(nullptr, "NUMS");
  void* Obj = New(OCI_TYPECODE_OBJECT, Pt);
  void* Coll = New(OCI_TYPECODE_NAMEDCOLLECTION, Nums);
  void* Interval = Descriptor(OCI_DTYPE_INTERVAL_YM);
  ASSERT_NE(Interval, nullptr);
  OCINumber Num = NumberOf(3);
  struct Case {
    const char* Name;
    ub2 TypeCode;
    OCIType* Tdo;
    void* Value;
  } Cases[] = {
      {"object under a collection's descriptor", OCI_TYPECODE_OBJECT, Nums, Obj},
      {"object without a descriptor", OCI_TYPECODE_OBJECT, nullptr, Obj},
      {"collection as an object", OCI_TYPECODE_OBJECT, Pt, Coll},
      {"object as a collection", OCI_TYPECODE_NAMEDCOLLECTION, Nums, Obj},
      {"interval as a timestamp", OCI_TYPECODE_TIMESTAMP, nullptr, Interval},
      {"interval of the other kind", OCI_TYPECODE_INTERVAL_DS, nullptr, Interval},
      {"string that is a collection", OCI_TYPECODE_VARCHAR2, nullptr, Coll},
      {"an opaque type code", OCI_TYPECODE_OPAQUE, nullptr, &Num},
      {"an unknown type code", 999, nullptr, &Num},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    void* Any = nullptr;
    EXPECT_EQ(Convert(C.TypeCode, C.Tdo, 0, C.Value, Any), 22626) << Text;
    EXPECT_EQ(Any, nullptr);
  }
  void* Any = nullptr;
  EXPECT_EQ(Convert(OCI_TYPECODE_NUMBER, nullptr, 0, nullptr, Any),
            21560); // not null, but no value
  ASSERT_EQ(Convert(OCI_TYPECODE_OBJECT, Pt, 0, Obj, Any), 0) << Text;
  void* Got = nullptr;
  EXPECT_EQ(Code(API.OCIAnyDataAccess(Sv(), E(), Any, OCI_TYPECODE_NUMBER, nullptr, nullptr, &Got,
                                      nullptr)),
            22626);
  EXPECT_NE(Text.find("type code 2 asked of a value of type code 108"), std::string::npos) << Text;
  EXPECT_EQ(
      Code(API.OCIAnyDataAccess(Sv(), E(), Any, OCI_TYPECODE_OBJECT, Nums, nullptr, &Got, nullptr)),
      22626);
  EXPECT_EQ(Got, nullptr);
}

} // namespace
} // namespace renovo

// Fuzzes the filter and constraint language: any text is parsed as a filter
// and as a field constraint over a fixed record set, and every tree that
// parses is evaluated against a record with values and one of nulls. Errors
// of the library's own classes are the expected answer to bad text; a crash,
// a hang, a read out of bounds or another exception is a fault. Each
// evaluation runs twice, by the tree's compiled plan and by a walk of the
// tree: another answer, or another error, is a fault too.
//
// Input: a flags byte, then the text in UTF-8. Flags: bit 0 case-insensitive
// filtering, bit 1 no partial compare, bit 2 a double tolerance, bit 3 the
// constraint's value taken from a value about to be written.
#include "core/Blobs.h"
#include "core/CoreInit.h"
#include "core/MemData.h"
#include "core/MemFilter.h"
#include "rtl/Dates.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

namespace renovo {
namespace {

struct TColumn {
  const char16_t* Name;
  uint16_t DataType;
  int Length;
};

const TColumn Columns[] = {
    {u"ID", dtInt32, 0},       {u"NAME", dtAStr, 20},    {u"First Name", dtAStr, 20},
    {u"NOTE", dtExtWStr, 20},  {u"PRICE", dtFloat, 0},   {u"BORN", dtDate, 0},
    {u"AT", dtDateTime, 0},    {u"FLAG", dtBool, 0},     {u"MEMO", dtMemo, 0},
    {u"BIG", dtInt64, 0},      {u"AMOUNT", dtFMTBCD, 0}, {u"V", dtVariant, 0},
    {u"BYTES", dtVarBytes, 4}, {u"CALC", dtInt32, 0},
};

// The record set with one record of values and one of nulls.
class TFixture {
public:
  TFixture() {
    Data.SetAutoInitFields(false);
    for (const TColumn& C : Columns) {
      std::unique_ptr<TFieldDesc> Desc = Data.CreateFieldDesc();
      Desc->SetName(C.Name);
      Desc->SetDataType(C.DataType);
      Desc->SetLength(static_cast<uint16_t>(C.Length));
      Desc->SetSize(DataTypeBufferSize(C.DataType, C.Length));
      Desc->SetFieldNo(static_cast<uint16_t>(Data.Fields()->Count() + 1));
      if (String(C.Name) == u"CALC")
        Desc->SetFieldDescKind(fdkCalculated);
      Data.Fields()->Add(std::move(Desc));
    }
    Data.ExplicitInitFields();
    for (void*& Rec : Recs) {
      Rec = Marshal::AllocHGlobal(Data.RecordSize() + Data.CalcRecordSize());
      Data.InitRecord(Rec);
      Data.CreateComplexFields(Rec, /*WithBlob=*/true);
    }
    const Variant Values[] = {Variant(42),
                              Variant(u"Bob"),
                              Variant(u"Ann Lee"),
                              Variant(u"a_b%c"),
                              Variant(1.5),
                              Variant::FromDate(EncodeDate(1990, 5, 17)),
                              Variant::FromDate(EncodeDate(2024, 1, 15) + 0.5),
                              Variant(true),
                              Variant(u"memo text"),
                              Variant(static_cast<long long>(1) << 40),
                              Variant(u"12.5"),
                              Variant(u"var"),
                              VarArrayCreate(0, 1, varByte),
                              Variant(7)};
    for (int I = 0; I < Data.Fields()->Count(); ++I)
      Data.PutFieldAsVariant(Data.Fields()->Items(I), Recs[0], Values[I]);
  }
  ~TFixture() {
    for (void* Rec : Recs) {
      Data.FreeComplexFields(Rec, /*WithBlob=*/true);
      Marshal::FreeHGlobal(Rec);
    }
  }

  TData Data;
  void* Recs[2] = {};
};

// An evaluation's answer: true, false, or the error raised.
struct TOutcome {
  int Result = 0; // 1 true, 0 false, -1 an error
  const std::type_info* ErrorClass = nullptr;
  String Message;
  bool operator==(const TOutcome& Other) const {
    return Result == Other.Result && (Result >= 0 || *ErrorClass == *Other.ErrorClass) &&
           Message == Other.Message;
  }
};

TOutcome Evaluate(TData& Data, TExpressionNode* Root, TFieldDesc* Field, void* ValuePtr) {
  try {
    return {Data.Eval(Root, Field, ValuePtr) ? 1 : 0, nullptr, {}};
  } catch (const Exception& E) {
    return {-1, &typeid(E), E.Message()}; // values the operators cannot relate
  }
}

// Evaluates by the plan and by the walk of the tree; they must agree.
void EvaluateBothWays(TData& Data, TExpressionNode* Root, TFieldDesc* Field, void* ValuePtr) {
  const TOutcome Planned = Evaluate(Data, Root, Field, ValuePtr);
  const TEvalPlan* Plan = Root->Plan;
  if (!Plan)
    return;
  // The root's run is the plan's entry: the walk goes without both.
  const auto Run = Root->Run;
  Root->Plan = nullptr;
  Root->Run = nullptr;
  const TOutcome Walked = Evaluate(Data, Root, Field, ValuePtr);
  Root->Plan = Plan;
  Root->Run = Run;
  if (!(Planned == Walked))
    std::abort();
}

} // namespace
} // namespace renovo

using namespace renovo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TStartup Startup({&CoreLibrary});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size) {
  if (Size < 1)
    return 0;
  static TFixture Fixture; // goes before the library stops (made after it started)
  TData& Data = Fixture.Data;
  const uint8_t Flags = Bytes[0];
  const String Text =
      Utf8ToString(std::string_view(reinterpret_cast<const char*>(Bytes + 1), Size - 1));
  Data.SetFilterCaseInsensitive((Flags & 1) != 0);
  Data.SetFilterNoPartialCompare((Flags & 2) != 0);
  DoubleCompareEpsilon = (Flags & 4) ? 1e-6 : 0;

  TFilter Filter(&Data, Text);
  try {
    Filter.CreateExpression();
  } catch (const Exception&) {
    // bad text: the expected answer
  }
  if (Filter.Expression())
    for (void* Rec : Fixture.Recs) {
      Data.SetFilterRecBuf(Rec);
      EvaluateBothWays(Data, Filter.Expression(), nullptr, nullptr);
    }

  TFieldDesc* Price = Data.FieldByName(u"PRICE");
  double NewPrice = 2.5;
  try {
    TFieldConstraint Constraint(&Data, Text, u"refused", Price, /*UseCreateExpression=*/true);
    for (void* Rec : Fixture.Recs) {
      try {
        Data.CheckConstraint(Price, Rec, (Flags & 8) ? &NewPrice : nullptr, &Constraint);
      } catch (const Exception&) {
      }
      if (Constraint.Expression()) {
        Data.SetFilterRecBuf(Rec);
        EvaluateBothWays(Data, Constraint.Expression(), Price, (Flags & 8) ? &NewPrice : nullptr);
      }
    }
  } catch (const Exception&) {
  }
  DoubleCompareEpsilon = 0;
  return 0;
}

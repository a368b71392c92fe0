// bench/DASQLGeneratorBench.cpp - the SQL generator writing the UPDATE of a
// 30-column record (every column set, the key's old value in the WHERE)
// with one position record per marker, against the same text built by
// plain appends into a reserved string that records the same name, old
// flag and positions per marker. Both sides start each statement from
// empty records and end with the same text (checked). Goal: 0.3 of the
// plain appends' rate.
#include "BenchRatio.h"
#include "BenchSQLiteFile.h"

#include "access/DASQLGenerator.h"
#include "testing/TestSQLiteProvider.h"

#include <string>
#include <vector>

namespace renovo {
namespace {

constexpr int ColumnCount = 30;

// The record of one marker in the baseline.
struct TMarker {
  String Name;
  bool Old;
  int Start;
  int End;
};

String ColumnName(int I) {
  return u"COLUMN_" + IntToStr(I);
}

// A database with the table, and a record set open over its one row.
struct TFixture {
  TBenchSQLiteFile Data{"gen.db", nullptr}; // first made, last gone
  TObjectPtr<TSQLiteConnection> Conn;
  TObjectPtr<TSQLiteRecordSet> Rs;
  void* Buffer = nullptr;

  TFixture() {
    Conn = MakeObject<TSQLiteConnection>();
    Conn->SetServer(Utf8ToString(Data.File()));
    Conn->Connect(String());
    String Create = u"CREATE TABLE WIDE_TABLE (ID INTEGER";
    String Insert = u"INSERT INTO WIDE_TABLE VALUES (1";
    String Select = u"SELECT ID";
    for (int I = 1; I < ColumnCount; ++I) {
      Create += u", " + ColumnName(I) + u" VARCHAR(20)";
      Insert += u", 'v'";
      Select += u", " + ColumnName(I);
    }
    Conn->ExecuteSQL(Create + u")");
    Conn->ExecuteSQL(Insert + u")");
    Rs = MakeObject<TSQLiteRecordSet>();
    Rs->SetConnection(Conn.get());
    const String SQL = Select + u" FROM WIDE_TABLE";
    Rs->SetSQL(SQL);
    Rs->SetProp(prKeyFields, Variant(String(u"ID")));
    Rs->Open();
    Rs->GetCommand()->SQLInfo()->ParseTablesInfo(SQL, Rs->TablesInfo());
    Rs->InitExtFieldsInfo();
    Rs->AllocRecBuf(Buffer);
    Rs->SetToBegin();
    Rs->GetNextRecord(Buffer);
  }
  ~TFixture() {
    Rs->FreeRecBuf(Buffer);
    Rs.reset();
    Conn.reset();
  }
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// The generator's service forwards to the fixture (which outlives it).
struct TForward : TSQLGeneratorService {
  void* GetOldRecBuf() override { return Fixture().Buffer; }
  void* GetNewRecBuf() override { return Fixture().Buffer; }
  String BaseSQL() override { return String(); }
  String FinalSQL() override { return String(); }
  String FilterSQL() override { return String(); }
};

String Expected;

void Generator(TBenchState& State) {
  TDASQLGenerator Gen(std::make_unique<TForward>());
  Gen.SetIRecordSet(Fixture().Rs.get());
  Gen.SetSubstituteParamName(false);
  TDAParamsInfo Infos;
  String Text;
  for (auto _ : State) {
    Text = Gen.GenerateSQL(&Infos, _stUpdate, false);
    benchmark::DoNotOptimize(Text.data());
  }
  Expected = Text;
  if (Infos.Count() != ColumnCount + 1)
    State.SkipWithError("another marker count");
  State.SetItemsProcessed(State.Iterations());
}

void PlainAppends(TBenchState& State) {
  std::vector<String> Names;
  for (int I = 0; I < ColumnCount; ++I)
    Names.push_back(I == 0 ? String(u"ID") : ColumnName(I));
  std::vector<TMarker> Markers;
  String Text;
  for (auto _ : State) {
    Markers.clear();
    Text.clear();
    Text.reserve(1024);
    Text += u"UPDATE WIDE_TABLE\r\nSET\r\n  ";
    for (int I = 0; I < ColumnCount; ++I) {
      if (I)
        Text += u", ";
      Text += Names[size_t(I)];
      Text += u" = ";
      const int Start = static_cast<int>(Text.size()) + 1;
      Text += u":";
      Text += Names[size_t(I)];
      Markers.push_back({Names[size_t(I)], false, Start, static_cast<int>(Text.size()) + 1});
    }
    Text += u"\r\nWHERE\r\n  ID = ";
    const int Start = static_cast<int>(Text.size()) + 1;
    Text += u":Old_ID";
    Markers.push_back({u"Old_ID", true, Start, static_cast<int>(Text.size()) + 1});
    benchmark::DoNotOptimize(Text.data());
    benchmark::DoNotOptimize(Markers.data());
  }
  if (!Expected.empty() && Text != Expected)
    State.SkipWithError("another text");
  State.SetItemsProcessed(State.Iterations());
}

const bool Registered = [] {
  RegisterPair("generated UPDATE of 30 columns with its parameter records", 0.3,
               "plain appends into a reserved string", Generator, PlainAppends);
  return true;
}();

} // namespace
} // namespace renovo

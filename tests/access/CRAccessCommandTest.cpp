// Tests of the lower command's shared part: the marker scan and the text it
// sends, the statement type, the class descriptor's entries, and the
// protection of batches by transaction and savepoint.
#include "access/CRAccess.h"
#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace renovo {
namespace {

// A command of the generic dialect with no server behind it.
class TScanCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TScanCommand)
};

// A dialect in which INSERT ... RETURNING is a statement type of its own.
class TReturningSQLInfo : public TSQLInfo {
  RENOVO_CLASS(TReturningSQLInfo)
public:
  bool DetectReturningSQLType() const override { return true; }
};

class TReturningCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TReturningCommand)
};

// Records what IsParamMarkerSkipped is asked; skips a name after a blank.
class TSkipCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TSkipCommand)
public:
  bool IsParamMarkerSkipped(int Code, int PrevCode) override {
    Asked.emplace_back(Code, PrevCode);
    return PrevCode == TokenBlank;
  }
  std::vector<std::pair<int, int>> Asked;
};

// A descriptor class of a provider, with state of its own.
class TParamDescOfItsOwn : public TParamDesc {
  RENOVO_CLASS(TParamDescOfItsOwn)
};

} // namespace

RENOVO_CLASS_IMPL(TParamDescOfItsOwn, TParamDesc)
RENOVO_COMMAND_CLASS_IMPL(TScanCommand, TCRCommand, nullptr, nullptr, TSQLParser::StaticClass())
RENOVO_CLASS_IMPL_CREATABLE(TReturningSQLInfo, TSQLInfo)
RENOVO_COMMAND_CLASS_IMPL(TReturningCommand, TCRCommand, nullptr, TReturningSQLInfo::StaticClass(),
                          TSQLParser::StaticClass())
RENOVO_COMMAND_CLASS_IMPL(TSkipCommand, TCRCommand, nullptr, nullptr, TSQLParser::StaticClass())

namespace {

struct TMarker {
  String Name;
  int Start;
  int End;
};

// The position records of Cmd as markers.
std::vector<TMarker> Markers(const TCRCommand& Cmd) {
  std::vector<TMarker> Result;
  for (int I = 0; I < Cmd.ParamsInfo()->Count(); ++I) {
    const TDAParamInfo* Info = Cmd.ParamsInfo()->GetItem(I);
    Result.push_back({Info->ParamName, Info->StartPosition, Info->EndPosition});
  }
  return Result;
}

std::string Describe(const std::vector<TMarker>& Markers) {
  std::string S;
  for (const TMarker& M : Markers)
    S += StringToUtf8(M.Name) + "@" + std::to_string(M.Start) + "-" + std::to_string(M.End) + " ";
  return S;
}

TEST(CRAccessCommandTest, MarkerScan) {
  struct Case {
    String SQL;
    String Sent;
    std::vector<TMarker> Markers;
  };
  const Case Cases[] = {
      {u"SELECT * FROM t WHERE a = :a AND b = :a",
       u"SELECT * FROM t WHERE a = ? AND b = ?",
       {{u"a", 27, 28}, {u"a", 37, 38}}},
      // Casts, assignments and a colon before a blank are no markers.
      {u"SELECT x::int FROM t", u"SELECT x::int FROM t", {}},
      {u"BEGIN a := 1; END;", u"BEGIN a := 1; END;", {}},
      {u"SELECT a FROM t WHERE b = : name", u"SELECT a FROM t WHERE b = : name", {}},
      // Strings and comments pass as they stand, colons in them included.
      {u"SELECT ':x', /* :y */ a -- :z\nFROM t WHERE c = :c",
       u"SELECT ':x', /* :y */ a -- :z\nFROM t WHERE c = ?",
       {{u"c", 48, 49}}},
      {u"SELECT 1 FROM t WHERE a = :@p", u"SELECT 1 FROM t WHERE a = ?", {{u"@p", 27, 28}}},
      {u"UPDATE t SET a = :\"p q\" WHERE b=:B1",
       u"UPDATE t SET a = ? WHERE b=?",
       {{u"p q", 18, 19}, {u"B1", 28, 29}}},
      // A keyword and a number running on into a name are names.
      {u"INSERT INTO t VALUES (:from, :1st)",
       u"INSERT INTO t VALUES (?, ?)",
       {{u"from", 23, 24}, {u"1st", 26, 27}}},
      // A comment between the colon and the name is dropped with the marker.
      {u"DELETE FROM t WHERE a=:/* c */x", u"DELETE FROM t WHERE a=?", {{u"x", 23, 24}}},
      {u"SELECT a:", u"SELECT a:", {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TScanCommand Cmd;
    Cmd.SetSQL(C.SQL);
    EXPECT_EQ(Cmd.UserSQL(), C.SQL);
    EXPECT_EQ(Cmd.SQL(), C.Sent);
    EXPECT_EQ(Describe(Markers(Cmd)), Describe(C.Markers));
    // One descriptor per marker, each its record's.
    ASSERT_EQ(Cmd.Params()->Count(), static_cast<int>(C.Markers.size()));
    for (int I = 0; I < Cmd.Params()->Count(); ++I) {
      EXPECT_EQ(Cmd.Params()->GetItems(I)->GetName(), C.Markers[size_t(I)].Name);
      EXPECT_EQ(Cmd.ParamsInfo()->GetItem(I)->ParamRef, Cmd.Params()->GetItems(I));
      EXPECT_EQ(Cmd.Params()->GetItems(I)->Command(), &Cmd);
    }
  }
}

TEST(CRAccessCommandTest, TokenBeforeTheColon) {
  // The token before a colon counts blanks, not comments.
  struct Case {
    String SQL;
    int PrevCode;
  };
  const Case Cases[] = {
      {u"SELECT a :x", TokenBlank},
      {u"SELECT a\r\n\t:x", TokenBlank},
      {u"SELECT a:x", TokenIdent},
      {u"SELECT a/* c */:x", TokenIdent},
      {u"SELECT a /* c */:x", TokenBlank},
      {u"SELECT a/* c */ :x", TokenBlank},
      {u"SELECT a/* c */ /* d */:x", TokenBlank},
      {u"SELECT a/* c *//* d */:x", TokenIdent},
      {u"SELECT (:x", lxOpen},
      {u":x", 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TSkipCommand Cmd;
    Cmd.SetSQL(C.SQL);
    ASSERT_EQ(Cmd.Asked.size(), 1u);
    EXPECT_EQ(Cmd.Asked[0].first, TokenIdent);
    EXPECT_EQ(Cmd.Asked[0].second, C.PrevCode);
    // A skipped marker stays in the text as written.
    EXPECT_EQ(Cmd.SQL() == C.SQL, C.PrevCode == TokenBlank);
  }
}

TEST(CRAccessCommandTest, ScanAgainRemakesTheRecords) {
  TScanCommand Cmd;
  Cmd.SetSQL(u"INSERT INTO t VALUES (:a, :b, :c)");
  TDAParamInfo* First = Cmd.ParamsInfo()->GetItem(0);
  First->Old = true;
  First->ParamType = pdOutput;
  // Fewer markers: the records left over go; the rest are as new.
  Cmd.SetSQL(u"UPDATE t SET x = :x WHERE y = :yy");
  EXPECT_EQ(Describe(Markers(Cmd)), "x@18-19 yy@30-31 ");
  ASSERT_EQ(Cmd.ParamsInfo()->Count(), 2);
  EXPECT_FALSE(Cmd.ParamsInfo()->GetItem(0)->Old);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(0)->ParamType, pdUnknown);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(1)->ParamRef, Cmd.Params()->GetItems(1));
  // More markers, and none.
  Cmd.SetSQL(u"SELECT :p1, :p2, :p3, :p4 FROM t");
  EXPECT_EQ(Cmd.ParamsInfo()->Count(), 4);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(3)->ParamName, u"p4");
  Cmd.SetSQL(u"SELECT ':p1' FROM t");
  EXPECT_EQ(Cmd.ParamsInfo()->Count(), 0);
  EXPECT_EQ(Cmd.Params()->Count(), 0);
  Cmd.SetSQL(u"SELECT 1 FROM t");
  Cmd.SetSQL(u"SELECT :a FROM t");
  // Records added outside a scan are appended.
  Cmd.AddParamInfo(u"extra", nullptr, 1, 2);
  EXPECT_EQ(Cmd.ParamsInfo()->Count(), 2);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(1)->ParamName, u"extra");
}

// Each scan makes the command's descriptors anew: the old ones serve again
// (the same objects), each reading as a new descriptor with only its name
// set; leftovers go, and more markers add descriptors. A descriptor of
// another class at a place is replaced.
TEST(CRAccessCommandTest, ScanAgainRemakesTheDescriptors) {
  TScanCommand Cmd;
  Cmd.SetSQL(u"INSERT INTO t VALUES (:a, :b, :c)");
  TParamDesc* Used = Cmd.Params()->GetItems(0);
  TBlob* Blob = new TBlob();
  TSharedRef<TBlob> Hold(Blob);
  Used->SetDataType(dtInt32);
  Used->SetSubDataType(dtInt32);
  Used->SetParamType(pdOutput);
  Used->SetSize(20);
  Used->SetScale(2);
  Used->SetArraySize(3);
  Used->SetItemValue(2, Variant(7));
  Used->SetIsBound(false);
  Used->SetConvertEOL(true);
  Used->SetNational(true);
  Used->SetEncryptor([](const uint8_t*, uint16_t, uint32_t&) { return Variant(1); });
  Used->SetParamObject(Blob);
  Cmd.Params()->GetItems(1)->SetValue(Variant(u"old"));

  Cmd.SetSQL(u"UPDATE t SET x = :x WHERE y = :yy");
  ASSERT_EQ(Cmd.Params()->Count(), 2);
  EXPECT_EQ(Cmd.Params()->GetItems(0), Used);
  EXPECT_EQ(Blob->RefCount(), 1) << "the old parameter object is let go";
  const TParamDesc Fresh;
  for (int I = 0; I < 2; ++I) {
    SCOPED_TRACE(I);
    TParamDesc* P = Cmd.Params()->GetItems(I);
    EXPECT_EQ(P->GetName(), I == 0 ? u"x" : u"yy");
    EXPECT_EQ(P->Command(), &Cmd);
    EXPECT_EQ(P->GetDataType(), Fresh.GetDataType());
    EXPECT_EQ(P->GetSubDataType(), Fresh.GetSubDataType());
    EXPECT_EQ(P->GetParamType(), Fresh.GetParamType());
    EXPECT_EQ(P->GetSize(), Fresh.GetSize());
    EXPECT_EQ(P->GetScale(), Fresh.GetScale());
    EXPECT_EQ(P->GetArraySize(), Fresh.GetArraySize());
    EXPECT_EQ(P->GetNull(), Fresh.GetNull());
    EXPECT_TRUE(P->GetValue().IsEmpty() == Fresh.GetValue().IsEmpty());
    EXPECT_EQ(P->GetIsBound(), Fresh.GetIsBound());
    EXPECT_EQ(P->GetConvertEOL(), Fresh.GetConvertEOL());
    EXPECT_EQ(P->GetNational(), Fresh.GetNational());
    EXPECT_FALSE(P->GetEncryptor());
    EXPECT_EQ(P->ParamObject(), nullptr);
  }
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(1)->ParamRef, Cmd.Params()->GetItems(1));

  Cmd.Params()->Put(1, new TParamDescOfItsOwn());
  Cmd.SetSQL(u"SELECT :p1, :p2, :p3 FROM t");
  ASSERT_EQ(Cmd.Params()->Count(), 3);
  EXPECT_EQ(Cmd.Params()->GetItems(0), Used);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Cmd.Params()->GetItems(I)->ClassType(), TParamDesc::StaticClass());
    EXPECT_EQ(Cmd.Params()->GetItems(I)->GetName(), u"p" + IntToStr(I + 1));
    EXPECT_EQ(Cmd.ParamsInfo()->GetItem(I)->ParamRef, Cmd.Params()->GetItems(I));
  }
  Cmd.SetSQL(u"SELECT 1 FROM t");
  EXPECT_EQ(Cmd.Params()->Count(), 0);
}

TEST(CRAccessCommandTest, RenamePrefixAndScanOff) {
  TScanCommand Cmd;
  Cmd.SetSQL(u"SELECT :x FROM t");
  // Renamed, the markers make no position records and no descriptors.
  EXPECT_EQ(Cmd.ParseSQL(u"SELECT * FROM t WHERE a = :a AND b = :@b", nullptr, u"P_"),
            u"SELECT * FROM t WHERE a = P_a AND b = P_@b");
  EXPECT_EQ(Cmd.ParamsInfo()->Count(), 0);
  EXPECT_EQ(Cmd.Params()->Count(), 1);

  // Scan off: the markers take the descriptors there are, in order.
  Cmd.SetProp(prScanParams, Variant(false));
  Cmd.ClearParams();
  TParamDesc* P1 = Cmd.AddParam();
  TParamDesc* P2 = Cmd.AddParam();
  P1->SetName(u"first");
  Cmd.SetSQL(u"INSERT INTO t VALUES (:a, :b, :c)");
  EXPECT_EQ(Cmd.SQL(), u"INSERT INTO t VALUES (?, ?, ?)");
  ASSERT_EQ(Cmd.ParamsInfo()->Count(), 3);
  EXPECT_EQ(Cmd.Params()->Count(), 2);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(0)->ParamRef, P1);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(1)->ParamRef, P2);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(2)->ParamRef, nullptr);
  EXPECT_EQ(Cmd.ParamsInfo()->GetItem(2)->ParamName, u"c");
  EXPECT_EQ(P1->GetName(), u"first");

  // Turned on again, the scan runs at once over the user's text.
  Cmd.SetProp(prScanParams, Variant(true));
  ASSERT_EQ(Cmd.Params()->Count(), 3);
  EXPECT_EQ(Cmd.Params()->GetItems(2)->GetName(), u"c");
  // Without text nothing is parsed; with the scan disabled the text stays.
  TScanCommand Empty;
  Empty.SetProp(prScanParams, Variant(false));
  Empty.SetProp(prScanParams, Variant(true));
  EXPECT_EQ(Empty.Params()->Count(), 0);
  Empty.SetProp(prDisableParamScan, Variant(true));
  Empty.SetSQL(u"SELECT :a");
  EXPECT_EQ(Empty.SQL(), u"SELECT :a");
  EXPECT_EQ(Empty.Params()->Count(), 0);
}

TEST(CRAccessCommandTest, StatementTypes) {
  struct Case {
    String SQL;
    TParsedSQLType Type;
  };
  const Case Cases[] = {
      {u"SELECT a INTO :x FROM t", qtSelectInto},
      {u"SELECT f(1)", qtSelectProc},
      {u"SELECT (SELECT x INTO y FROM z) FROM t", qtSelect},
      {u"WITH q AS (SELECT 1 FROM t) SELECT * FROM q", qtSelect},
      {u"  /* first */ insert into t values (1)", qtInsert},
      {u"UPDATE t SET a = 1 RETURNING a INTO :a", qtUpdate},
      {u"DELETE FROM t", qtDelete},
      {u"CREATE TABLE t (a INT)", qtUnknown},
      {u"", qtUnknown},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.SQL));
    TScanCommand Cmd;
    EXPECT_EQ(Cmd.ParseSQLType(C.SQL), C.Type);
    EXPECT_EQ(Cmd.ParsedSQLType(), C.Type);
  }

  // The scan names the type from the first keyword that decides; a text
  // without ":" leaves it unparsed, and the batch check parses it itself.
  TScanCommand Cmd;
  Cmd.SetSQL(u"/* :c */ INSERT INTO t VALUES (:a)");
  EXPECT_EQ(Cmd.ParsedSQLType(), qtInsert);
  Cmd.SetSQL(u"INSERT INTO t VALUES (1)");
  EXPECT_EQ(Cmd.ParsedSQLType(), qtUnparsed);
  EXPECT_TRUE(Cmd.IsValidBatchSQL());
  EXPECT_EQ(Cmd.ParsedSQLType(), qtInsert);
  Cmd.SetSQL(u"SELECT 1 FROM t");
  EXPECT_FALSE(Cmd.IsValidBatchSQL());

  // A dialect with its own RETURNING types.
  TReturningCommand Ret;
  Ret.SetSQL(u"INSERT INTO t VALUES (:a) RETURNING id INTO :id");
  EXPECT_EQ(Ret.ParsedSQLType(), qtInsertReturning);
  EXPECT_EQ(Ret.ParseSQLType(u"UPDATE t SET a = 1 RETURNING a INTO :a"), qtUpdateReturning);
  EXPECT_TRUE(Ret.IsValidBatchSQL());
}

TEST(CRAccessCommandTest, ClassEntriesAndBaseOperations) {
  EXPECT_EQ(TScanCommand::StaticClass()->GetSQLInfoClass(), TSQLInfo::StaticClass());
  EXPECT_EQ(TScanCommand::StaticClass()->GetParamDescClass(), TParamDesc::StaticClass());
  EXPECT_EQ(TScanCommand::StaticClass()->GetTableInfoClass(), TCRTableInfo::StaticClass());
  EXPECT_EQ(TScanCommand::StaticClass()->GetMapRulesClass(), TCRMapRules::StaticClass());
  EXPECT_TRUE(TScanCommand::StaticClass()->GetIsAllowedArrayType(32));
  EXPECT_FALSE(TScanCommand::StaticClass()->GetIsAllowedArrayType(33));
  EXPECT_EQ(TReturningCommand::StaticClass()->GetSQLInfoClass(), TReturningSQLInfo::StaticClass());

  TScanCommand Cmd;
  // Without a connection the command makes its own dialect object.
  EXPECT_EQ(Cmd.SQLInfo()->ClassType(), TSQLInfo::StaticClass());
  EXPECT_EQ(Cmd.SQLInfo()->ParserClass(), TSQLParser::StaticClass());
  EXPECT_EQ(Cmd.GetCursor(), nullptr);
  EXPECT_EQ(Cmd.GetTransaction(), nullptr);
  EXPECT_FALSE(Cmd.ForceCreateSPParams());
  ExpectThrowsWithMessage<EDatabaseError>([&] { Cmd.SetCursor(nullptr); },
                                          u"Operation is not supported by the database");
  const std::function<void()> Abstract[] = {
      [&] { Cmd.Execute(); },
      [&] { Cmd.GetPrepared(); },
      [&] { Cmd.GetCursorState(); },
      [&] { Cmd.Prepare(); },
      [&] { Cmd.CreateProcCall(u"p", false, false); },
  };
  for (const auto& Body : Abstract)
    ExpectThrowsWithMessage<EAbstractError>(Body, u"Abstract Error");
#if RENOVO_ASSERTIONS
  // The base names no lexer: every provider must.
  TCRCommand Base;
  ExpectAssertion([&] { Base.SetSQL(u"SELECT :a"); }, u"Must be overrided");
#endif
  // The cursor states are ordered as callers compare them.
  EXPECT_LT(csExecuted, csFetching);
  EXPECT_LT(csPrepared, csExecuted);

  Variant V;
  EXPECT_TRUE(Cmd.SetProp(prParamsProcessed, Variant(7))); // accepted and dropped
  EXPECT_TRUE(Cmd.GetProp(prParamsProcessed, V));
  EXPECT_EQ(V.AsInteger(), 0);
  Cmd.SetProp(prBatchIters, Variant(4));
  Cmd.SetProp(prBatchOffset, Variant(2));
  Cmd.SetSQL(u"DELETE FROM t");
  EXPECT_EQ(Cmd.BatchIters(), 1);
  EXPECT_EQ(Cmd.BatchOffset(), 0);
}

// ---------------------------------------------------------------------------
// Batches: what is set and undone around them.

std::vector<std::string>* BatchLog = nullptr;

void Log(const std::string& Step) {
  BatchLog->push_back(Step);
}

// Logs every call, also one that its state check then refuses.
class TLogTransaction : public TCRTransaction {
  RENOVO_CLASS(TLogTransaction)
public:
  void StartTransaction() override {
    Log("start");
    CheckInactive();
    FActive = true;
  }
  void Commit() override {
    Log("commit");
    CheckActive();
    FActive = false;
  }
  void Rollback() override {
    Log("rollback");
    CheckActive();
    FActive = false;
  }
  void Savepoint(const String& Name) override {
    Log("savepoint " + StringToUtf8(Name));
    CheckActive();
  }
  void RollbackToSavepoint(const String& Name) override {
    Log("rollback to " + StringToUtf8(Name));
    CheckActive();
  }
  void SetActive(bool Value) { FActive = Value; }
};

// Fails the batch when FailRow lies in its range.
class TLogCommand : public TCRCommand {
  RENOVO_COMMAND_CLASS(TLogCommand)
public:
  void Execute() override {
    Log("execute " + std::to_string(BatchOffset()) + "+" + std::to_string(BatchIters()));
    FParamsProcessed = BatchIters();
    if (FailRow >= BatchOffset() && FailRow < BatchOffset() + BatchIters()) {
      FParamsProcessed = FailRow - BatchOffset();
      throw EDatabaseError(String(u"row failed"));
    }
  }
  bool NeedBatchTransaction() override { return NeedTransaction; }
  bool NeedBatchSavepoint() override { return NeedSavepoint; }
  static inline int FailRow = -1;
  bool NeedTransaction = true;
  bool NeedSavepoint = false;
};

class TLogConnection : public TCRConnection {
  RENOVO_CLASS(TLogConnection)
public:
  TCRCommandClass GetCommandClass() override { return TLogCommand::StaticClass(); }
  TClass GetTransactionClass() override { return TLogTransaction::StaticClass(); }
  TLogTransaction* Transaction() { return static_cast<TLogTransaction*>(GetInternalTransaction()); }
};

} // namespace

RENOVO_CLASS_IMPL_CREATABLE(TLogTransaction, TCRTransaction)
RENOVO_COMMAND_CLASS_IMPL(
    TLogCommand, TCRCommand, []() -> TObject* { return new TLogCommand(); }, nullptr,
    TSQLParser::StaticClass())
RENOVO_CLASS_IMPL(TLogConnection, TCRConnection)

namespace {

// A command of the log connection with one array descriptor of Size rows.
TObjectPtr<TLogCommand> NewBatch(TLogConnection& Conn, int Size) {
  auto Cmd = MakeObject<TLogCommand>();
  Cmd->SetConnection(&Conn);
  Cmd->SetSQL(u"INSERT INTO t VALUES (:a)");
  std::vector<Variant> Values(static_cast<size_t>(Size), Variant(1));
  Cmd->Params()->GetItems(0)->SetValue(VarArrayOf(Values.data(), Values.size()));
  return Cmd;
}

TEST(CRAccessCommandTest, BatchProtection) {
  struct Case {
    const char* Name;
    bool NeedTransaction;
    bool NeedSavepoint;
    bool Active; // the caller's transaction
    bool Fail;
    std::vector<std::string> Log;
  };
  const Case Cases[] = {
      {"own transaction", true, false, false, false, {"start", "execute 0+10", "commit"}},
      {"own transaction fails", true, false, false, true, {"start", "execute 0+10", "rollback"}},
      {"in the caller's", true, false, true, false, {"savepoint SP", "execute 0+10"}},
      {"in the caller's, fails",
       true,
       false,
       true,
       true,
       {"savepoint SP", "execute 0+10", "rollback to SP"}},
      {"savepoint only",
       false,
       true,
       true,
       true,
       {"savepoint SP", "execute 0+10", "rollback to SP"}},
      // Nothing was set, so nothing is undone: no Rollback of a transaction
      // that is not active.
      {"savepoint only, none active", false, true, false, true, {"execute 0+10"}},
      {"unprotected", false, false, true, true, {"execute 0+10"}},
      {"unprotected, none active", false, false, false, false, {"execute 0+10"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Steps;
    BatchLog = &Steps;
    auto Conn = MakeObject<TLogConnection>();
    auto Cmd = NewBatch(*Conn, 10);
    Cmd->NeedTransaction = C.NeedTransaction;
    Cmd->NeedSavepoint = C.NeedSavepoint;
    Conn->Transaction()->SetActive(C.Active);
    TLogCommand::FailRow = C.Fail ? 6 : -1;
    std::vector<bool> After;
    Cmd->SetAfterExecute([&](bool Value) { After.push_back(Value); });
    if (C.Fail)
      ExpectThrowsWithMessage<EDatabaseError>([&] { Cmd->ExecuteBatch(10, 0); }, u"row failed");
    else
      Cmd->ExecuteBatch(10, 0);
    const std::string Savepoint = "SAVEPOINT_BU_";
    std::vector<std::string> Got;
    for (std::string S : Steps) {
      // The savepoint's number is checked below; here it reads SP.
      if (const size_t At = S.find(Savepoint); At != std::string::npos) {
        EXPECT_EQ(S.size() - At, Savepoint.size() + 8) << S;
        S = S.substr(0, At) + "SP";
      }
      Got.push_back(S);
    }
    EXPECT_EQ(Got, C.Log);
    EXPECT_EQ(After, std::vector<bool>{!C.Fail});
    EXPECT_EQ(Conn->Transaction()->GetInTransaction(), C.Active);
    EXPECT_EQ(Cmd->ParamsProcessed(), C.Fail ? 6 : 10);
    BatchLog = nullptr;
  }
  TLogCommand::FailRow = -1;
}

TEST(CRAccessCommandTest, BatchChecksAndSavepointNames) {
  std::vector<std::string> Steps;
  BatchLog = &Steps;
  auto Conn = MakeObject<TLogConnection>();
  auto Cmd = NewBatch(*Conn, 14);
  // Checked before anything runs.
  ExpectThrowsWithMessage<EBatchError>([&] { Cmd->ExecuteBatch(10, 5); },
                                       u"Invalid batch parameters count");
  Cmd->Params()->GetItems(0)->SetArraySize(15);
  Cmd->ExecuteBatch(10, 5);
  EXPECT_EQ(Steps, (std::vector<std::string>{"start", "execute 5+10", "commit"}));
  // The batch command runs the owner's text for the owner's descriptors.
  ASSERT_NE(Cmd->GetBatchCommand(), nullptr);
  EXPECT_EQ(Cmd->GetBatchCommand()->BatchOwner(), Cmd.get());
  EXPECT_EQ(Cmd->GetBatchCommand()->SQL(), u"INSERT INTO t VALUES (?)");
  EXPECT_TRUE(Cmd->GetBatchCommand()->DisableParamScan());
  EXPECT_EQ(Cmd->GetBatchCommand()->Params()->Count(), 0);
  Cmd->SetSQL(u"SELECT a FROM t WHERE a = :a");
  ExpectThrowsWithMessage<EBatchError>([&] { Cmd->ExecuteBatch(1, 0); },
                                       u"The SQL statement is not allowable for a bulk operation");

  // Batches of different commands in one transaction never share a
  // savepoint; one command keeps its name.
  Conn->Transaction()->SetActive(true);
  std::set<std::string> Names;
  std::vector<TObjectPtr<TLogCommand>> Commands;
  for (int I = 0; I < 3; ++I) {
    Commands.push_back(NewBatch(*Conn, 2));
    for (int Run = 0; Run < 2; ++Run) {
      Steps.clear();
      Commands.back()->ExecuteBatch(2, 0);
      ASSERT_EQ(Steps.size(), 2u);
      Names.insert(Steps[0]);
    }
  }
  EXPECT_EQ(Names.size(), 3u);
  for (const std::string& Name : Names) {
    EXPECT_EQ(Name.size(), std::string("savepoint SAVEPOINT_BU_").size() + 8) << Name;
    EXPECT_EQ(Name.find_first_not_of("0123456789ABCDEF", 23), std::string::npos) << Name;
  }
  BatchLog = nullptr;
}

} // namespace
} // namespace renovo

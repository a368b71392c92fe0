// Tests of the Oracle provider: its six option tables, its class getters and
// answers, and the delivery of option lines to the Oracle lower-layer
// objects with the codes it forces.
#include "oracle/provider/OracleUniProvider.h"

#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraConnectionPoolUni.h"
#include "oracle/provider/OraConnectionStringUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraLoaderUni.h"
#include "oracle/provider/OraServerEnumeratorUni.h"
#include "oracle/provider/OraServicesUni.h"
#include "oracle/provider/OraTransactionUni.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace renovo {
namespace {

// Descendants: the forced codes and the options reach exact classes only.
class TOCIConnectionEx : public TOCIConnection {
  RENOVO_CLASS(TOCIConnectionEx)
public:
  TOCIConnectionEx() = default;
  ~TOCIConnectionEx() override = default;
};
RENOVO_CLASS_IMPL(TOCIConnectionEx, TOCIConnection)

class TOCICommandEx : public TOCICommand {
  RENOVO_CLASS(TOCICommandEx)
public:
  TOCICommandEx() = default;
  ~TOCICommandEx() override = default;
};
RENOVO_CLASS_IMPL(TOCICommandEx, TOCICommand)

TUniProvider* OracleProvider() {
  TUniProvider* Provider = UniProviders->GetProvider(u"Oracle");
  EXPECT_TRUE(Provider && Provider->InheritsFrom(TOracleUniProvider::StaticClass()));
  return Provider;
}

std::unique_ptr<TStringList> Lines(std::initializer_list<const char16_t*> Texts) {
  auto List = std::make_unique<TStringList>();
  for (const char16_t* Text : Texts)
    List->Add(Text);
  return List;
}

// One row of an option table: what the option must be.
struct TOptionRow {
  const char16_t* Name;
  TClass Type;
  const char16_t* Default;
  int Code;
  TClassArray Classes;
};

void CheckOptionTable(const TOptionsList* List, const std::vector<TOptionRow>& Rows) {
  ASSERT_TRUE(List);
  EXPECT_EQ(List->Prefix(), u"Oracle");
  ASSERT_EQ(List->Count(), static_cast<int>(Rows.size()));
  // The list keeps its options sorted by name, and delivers them so.
  std::vector<String> Sorted;
  for (const TOptionRow& Row : Rows)
    Sorted.push_back(Row.Name);
  std::sort(Sorted.begin(), Sorted.end(),
            [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
  for (int I = 0; I < List->Count(); ++I)
    EXPECT_EQ(List->Options(I)->OptionName(), Sorted[static_cast<size_t>(I)]) << "position " << I;
  for (const TOptionRow& Row : Rows) {
    SCOPED_TRACE(StringToUtf8(Row.Name));
    const TOption* Option = List->OptionByName(Row.Name);
    ASSERT_TRUE(Option);
    EXPECT_EQ(Option->ClassType(), Row.Type);
    EXPECT_EQ(Option->GetAsString(Option->GetDefaultValue()), Row.Default);
    EXPECT_EQ(Option->InternalIndex(), Row.Code);
    EXPECT_EQ(Option->InternalClasses(), Row.Classes);
  }
  TStringList Defaults;
  List->ExportDefOptions(&Defaults);
  for (int I = 0; I < Defaults.Count(); ++I)
    EXPECT_TRUE(Defaults.Strings(I).starts_with(u"Oracle.")) << StringToUtf8(Defaults.Strings(I));
}

TEST(OracleUniProviderTest, OptionTables) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  const TClass B = TBooleanOption::StaticClass();
  const TClass I = TIntegerOption::StaticClass();
  const TClass S = TStringOption::StaticClass();
  const TClass E = TEnumeratorOption::StaticClass();
  const TClass OCIConnection = TOCIConnection::StaticClass();
  const TClass Parameters = TOraConnectionParameters::StaticClass();
  const TClass Enumerator = TOraServerEnumerator::StaticClass();
  // The connection and the pool parameters; the connection alone.
  const TClassArray Conn = {OCIConnection, Parameters};
  const TClassArray Only = {OCIConnection};
  const TClassArray Cmd = {TOCICommand::StaticClass()};
  const TClassArray Rs = {TOCIRecordSet::StaticClass()};
  const TClassArray Service = {TCustomOraDataSetService::StaticClass()};
  const TClassArray CmdService = {TOCICommand::StaticClass(),
                                  TCustomOraDataSetService::StaticClass()};

  SCOPED_TRACE("connection options");
  CheckOptionTable(
      P->GetConnectionOptions(),
      {
          {u"CharLength", I, u"0", 1009, Only},
          {u"Charset", S, u"", 1015, Only},
          {u"UseUnicode", B, u"False", 90, Conn},
          {u"UnicodeEnvironment", B, u"False", 1058, Conn},
          {u"DateFormat", S, u"", 1006, Only},
          {u"DateLanguage", S, u"", 1016, Only},
          {u"UseOCI7", B, u"False", 1046, Conn},
          {u"OptimizerMode", E, u"omDefault", 1045, Conn},
          {u"ConnectionTimeout", I, u"0", 4, Conn},
          {u"StatementCache", B, u"False", 1033, Conn},
          {u"StatementCacheSize", I, u"20", 1034, Conn},
          {u"ClientIdentifier", S, u"", 1044, Conn},
          {u"Direct",
           B,
           u"False",
           1043,
           {OCIConnection, Parameters, Enumerator, TOraConnectDialogService::StaticClass()}},
          {u"IPVersion", E, u"ivIPv4", 80, Conn},
          {u"ConnectMode", E, u"cmNormal", 1008, Conn},
          {u"ThreadSafety", B, u"True", 1002, Only},
          {u"HomeName", S, u"", 1042, {OCIConnection, Parameters, Enumerator}},
          {u"Schema", S, u"", 1047, Conn},
          {u"PoolingType", E, u"optLocal", 101, {Parameters}},
          {u"EnableIntegers", B, u"True", 1011, Only},
          {u"EnableLargeint", B, u"False", 1057, Only},
          {u"PrecisionSmallint", I, u"4", 1050, Only},
          {u"PrecisionInteger", I, u"9", 1024, Only},
          {u"PrecisionLargeint", I, u"18", 1051, Only},
          {u"PrecisionFloat", I, u"0", 1025, Only},
          {u"PrecisionBCD", S, u"14,4", 1052, Only},
          {u"PrecisionFMTBCD", S, u"39,39", 1053, Only},
      });
  CheckOptionTable(P->GetSQLOptions(), {
                                           {u"CommandTimeout", I, u"0", 89, Cmd},
                                           {u"NonBlocking", B, u"False", 92, Cmd},
                                           {u"StatementCache", B, u"False", 1033, Cmd},
                                           {u"TemporaryLobUpdate", B, u"True", 1026, Cmd},
                                       });
  CheckOptionTable(P->GetDataSetOptions(), {
                                               {u"AutoClose", B, u"False", 1003, Rs},
                                               {u"CacheLobs", B, u"True", 1010, Cmd},
                                               {u"CommandTimeout", I, u"0", 89, Rs},
                                               {u"DeferredLobRead", B, u"False", 1007, Rs},
                                               {u"ExtendedFieldsInfo", B, u"False", 37, Rs},
                                               {u"HideRowId", B, u"True", 1069, Rs},
                                               {u"FieldsAsString", B, u"False", 36, Cmd},
                                               {u"FetchAll", B, u"False", 12, Rs},
                                               {u"KeySequence", S, u"", 85, Service},
                                               {u"NonBlocking", B, u"False", 92, Cmd},
                                               {u"PrefetchLobSize", I, u"0", 1070, Cmd},
                                               {u"ProcNamedParams", B, u"False", 1068, Cmd},
                                               {u"RawAsString", B, u"False", 1019, Cmd},
                                               {u"ScrollableCursor", B, u"False", 1013, CmdService},
                                               {u"SequenceMode", E, u"smPost", 101, Service},
                                               {u"StatementCache", B, u"False", 1033, Cmd},
                                               {u"TemporaryLobUpdate", B, u"True", 1026, Cmd},
                                           });
  CheckOptionTable(P->GetScriptOptions(), {});
  const TClassArray Loader = {TOCILoader::StaticClass()};
  CheckOptionTable(P->GetLoaderOptions(), {
                                              {u"DirectPath", B, u"True", 1059, Loader},
                                              {u"QuoteNames", B, u"False", 21, Loader},
                                          });
  CheckOptionTable(P->GetTransactionOptions(),
                   {{u"TransactionName", S, u"", 1030, {TOCITransaction::StaticClass()}}});
  // The two lists the provider leaves to the base: empty, with its prefix.
  CheckOptionTable(P->GetDumpOptions(), {});
  CheckOptionTable(P->GetAlerterOptions(), {});

  // Built once: asking again, or building again, gives the same list.
  TOptionsList* Connection = P->GetConnectionOptions();
  P->CreateConnectionOptions();
  P->CreateDataSetOptions();
  EXPECT_EQ(P->GetConnectionOptions(), Connection);
  EXPECT_EQ(P->GetOptionsList(okConnection), Connection);
}

TEST(OracleUniProviderTest, EnumerationOptionsTakeMemberNames) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  const TOption* SequenceMode = P->GetDataSetOptions()->OptionByName(u"SequenceMode");
  ASSERT_TRUE(SequenceMode);
  // An internal type's members are written without their "_".
  SequenceMode->Validate(u"smInsert");
  EXPECT_EQ(SequenceMode->GetAsNative(u"smInsert").AsInteger(), smInsert);
  ExpectThrowsWithMessage<EOptionError>([&] { SequenceMode->Validate(u"_smInsert"); },
                                        u"Invalid value: _smInsert for option SequenceMode");
  const TOption* OptimizerMode = P->GetConnectionOptions()->OptionByName(u"OptimizerMode");
  ASSERT_TRUE(OptimizerMode);
  EXPECT_EQ(OptimizerMode->GetAsNative(u" omFirstRows100 ").AsInteger(), omFirstRows100);
  EXPECT_EQ(OptimizerMode->GetAsString(Variant(uint8_t(omRule))), u"omRule");
}

TEST(OracleUniProviderTest, ClassGettersAndAnswers) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  EXPECT_EQ(P->ProviderName(), u"Oracle");
  EXPECT_EQ(P->GetConnectionClass(), TOCIConnection::StaticClass());
  EXPECT_EQ(P->GetParserClass(), TOraParser::StaticClass());
  EXPECT_EQ(P->GetConnectDialogServiceClass(), TOraConnectDialogService::StaticClass());
  EXPECT_EQ(P->GetConverterManagerClass(), TOraConverterManager::StaticClass());
  EXPECT_EQ(P->ProviderClass()->GetConnectionStringClass(),
            TOraConnectionStringBuilder::StaticClass());
  EXPECT_EQ(P->GetConnectionParametersClass(), TOraConnectionParameters::StaticClass());
  EXPECT_EQ(P->GetConnectionPoolingManagerClass(), TOraConnectionPoolManager::StaticClass());
  EXPECT_EQ(P->GetServerEnumeratorClass(), TOraServerEnumerator::StaticClass());
  EXPECT_EQ(P->GetDataSetServiceClass(), TCustomOraDataSetService::ServiceClass());
  EXPECT_EQ(P->GetDumpProcessorClass(), TCustomOraDumpProcessor::StaticClass());
  EXPECT_EQ(P->GetFieldTypeMapClass(), TCustomOraFieldTypeMap::Map());
  EXPECT_TRUE(P->NeedRecreateProcCall());
  EXPECT_TRUE(P->NeedComplexUpdateFieldDefList());
  EXPECT_TRUE(P->IsServerSupported());
  EXPECT_FALSE(P->IsDatabaseSupported() || P->IsPortSupported() || P->IsDataSetNeedTransaction() ||
               P->NeedNativeParseSQL());
  EXPECT_TRUE(P->IsParamsSupported() && P->IsInOutParamSupported() && P->IsPoolingSupported() &&
              P->IsStoredProcSupported() && P->IsUpdateSQLSupported() && P->IsMacrosSupported());

  // The connection hands out the command and record set, and the command
  // class names the Oracle dialect.
  TObjectPtr<TOCIConnection> Connection = MakeObject<TOCIConnection>();
  EXPECT_EQ(Connection->GetCommandClass(), TOCICommand::StaticClass());
  EXPECT_EQ(Connection->GetRecordSetClass(), TOCIRecordSet::StaticClass());
  EXPECT_EQ(Connection->SQLInfo()->ClassType()->ClassName(), u"TOCISQLInfo");
  EXPECT_EQ(Connection->SQLInfo()->ParserClass(), TOraParser::StaticClass());
  EXPECT_TRUE(Connection->DataTypeMap()->InheritsFrom(TOraMapRules::StaticClass()));
}

TEST(OracleUniProviderTest, ConnectionTakesDefaultsAndForcedCodes) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  TStringList NoLines;
  TObjectPtr<TOCIConnection> C = MakeObject<TOCIConnection>();
  P->SetObjectProps(C.get(), &NoLines);
  EXPECT_TRUE(C->EnableSQLTimeStamp());
  EXPECT_TRUE(C->IntervalAsString());
  EXPECT_TRUE(C->ThreadSafety());
  EXPECT_TRUE(C->EnableIntegers());
  EXPECT_FALSE(C->EnableLargeint());
  EXPECT_EQ(C->SmallintPrecision(), 4);
  EXPECT_EQ(C->IntegerPrecision(), 9);
  EXPECT_EQ(C->LargeIntPrecision(), 18);
  EXPECT_EQ(C->FloatPrecision(), 0);
  EXPECT_EQ(C->BCDPrecision(), 14);
  EXPECT_EQ(C->BCDScale(), 4);
  EXPECT_EQ(C->FmtBCDPrecision(), 39);
  EXPECT_EQ(C->FmtBCDScale(), 39);
  EXPECT_EQ(C->StatementCacheSize(), 20);
  EXPECT_EQ(C->OCICallStyle(), OCINone);
  EXPECT_TRUE(C->QueryCharLength());
  EXPECT_TRUE(C->Charset().empty() && C->HomeName().empty() && C->Schema().empty() &&
              C->ClientIdentifier().empty() && C->NlsParam(nlsDateFormat).Value.empty() &&
              C->NlsParam(nlsDateLanguage).Value.empty());

  // A descendant gets neither the forced codes nor the options: it keeps
  // what its constructor set.
  TObjectPtr<TOCIConnectionEx> Ex = MakeObject<TOCIConnectionEx>();
  P->SetObjectProps(Ex.get(), Lines({u"Oracle.ThreadSafety=False"}).get());
  EXPECT_FALSE(Ex->EnableSQLTimeStamp());
  EXPECT_FALSE(Ex->IntervalAsString());
  EXPECT_TRUE(Ex->ThreadSafety());
  EXPECT_EQ(Ex->SmallintPrecision(), 0);
  EXPECT_EQ(Ex->FloatPrecision(), 15);
}

TEST(OracleUniProviderTest, AgentOptionLinesArriveByCode) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  TObjectPtr<TOCIConnection> C = MakeObject<TOCIConnection>();
  P->SetObjectProps(
      C.get(), Lines({u"Oracle.Direct=True", u"Oracle.CharLength=2", u"Oracle.Charset=KO16KSC5601",
                      u"Oracle.DateFormat=YYYY-MM-DD", u"Oracle.DateLanguage=KOREAN"})
                   .get());
  EXPECT_TRUE(C->Direct());
  EXPECT_EQ(C->OCICallStyle(), OCI80);
  EXPECT_EQ(C->CharLength(), 2);
  EXPECT_FALSE(C->QueryCharLength());
  EXPECT_EQ(C->Charset(), u"KO16KSC5601");
  EXPECT_EQ(C->NlsParam(nlsDateFormat).Value, u"YYYY-MM-DD");
  EXPECT_TRUE(C->NlsParam(nlsDateFormat).IsUserDefined);
  EXPECT_EQ(C->NlsParam(nlsDateLanguage).Value, u"KOREAN");
  // The same values read back by code.
  struct Case {
    int Code;
    Variant Expected;
  };
  const Case Cases[] = {
      {prDirect, Variant(true)},
      {prCharLength, Variant(2)},
      {prCharset, Variant(String(u"KO16KSC5601"))},
      {prDateFormat, Variant(String(u"YYYY-MM-DD"))},
      {prDateLanguage, Variant(String(u"KOREAN"))},
  };
  for (const Case& Cs : Cases) {
    Variant V;
    ASSERT_TRUE(C->GetProp(Cs.Code, V)) << Cs.Code;
    EXPECT_EQ(V.AsString(), Cs.Expected.AsString()) << Cs.Code;
  }
  // Direct mode keeps the OCI 8 call style.
  C->SetProp(prUseOCI7, Variant(true));
  EXPECT_EQ(C->OCICallStyle(), OCI80);
}

TEST(OracleUniProviderTest, CommandAndRecordSetTakeTheirRows) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  TStringList NoLines;
  TObjectPtr<TOCICommand> Command = MakeObject<TOCICommand>();
  EXPECT_TRUE(Command->CheckParamHasDefault());
  P->SetObjectProps(Command.get(),
                    Lines({u"Oracle.CommandTimeout=30", u"NonBlocking=True",
                           u"Oracle.TemporaryLobUpdate=False", u"MySQL.StatementCache=True"})
                        .get());
  EXPECT_FALSE(Command->CheckParamHasDefault());
  EXPECT_EQ(Command->CommandTimeout(), 30);
  EXPECT_TRUE(Command->NonBlocking());
  EXPECT_FALSE(Command->TemporaryLobUpdate());
  EXPECT_FALSE(Command->StatementCache()); // another provider's line
  // Data-set rows of the command are no SQL options.
  EXPECT_TRUE(Command->CacheLobs());

  TObjectPtr<TOCICommandEx> CommandEx = MakeObject<TOCICommandEx>();
  P->SetObjectProps(CommandEx.get(), &NoLines);
  EXPECT_TRUE(CommandEx->CheckParamHasDefault());
  EXPECT_FALSE(CommandEx->TemporaryLobUpdate());

  // A record set takes its rows, and its command the command's rows; the
  // command of a record set is not forced.
  TObjectPtr<TOCIRecordSet> Rs = MakeObject<TOCIRecordSet>();
  P->SetObjectProps(
      Rs.get(),
      Lines({u"Oracle.AutoClose=True", u"Oracle.CommandTimeout=7", u"Oracle.DeferredLobRead=True",
             u"Oracle.FetchAll=True", u"Oracle.HideRowId=False", u"Oracle.ExtendedFieldsInfo=True",
             u"Oracle.CacheLobs=False", u"Oracle.FieldsAsString=True",
             u"Oracle.PrefetchLobSize=4096", u"Oracle.RawAsString=True",
             u"Oracle.ProcNamedParams=True", u"Oracle.ScrollableCursor=True",
             u"Oracle.SequenceMode=smInsert"})
          .get());
  EXPECT_TRUE(Rs->AutoClose());
  EXPECT_TRUE(Rs->DeferredLobRead());
  EXPECT_TRUE(Rs->GetFetchAll());
  EXPECT_FALSE(Rs->HideRowId());
  EXPECT_TRUE(Rs->ExtendedFieldsInfo());
  const TOCICommand* RsCommand = Rs->OCICommand();
  EXPECT_EQ(RsCommand->CommandTimeout(), 7);
  EXPECT_EQ(RsCommand->PrefetchLobLength(), 1);
  EXPECT_FALSE(RsCommand->CacheLobs());
  EXPECT_TRUE(RsCommand->FieldsAsString());
  EXPECT_EQ(RsCommand->PrefetchLobSize(), 4096);
  EXPECT_TRUE(RsCommand->RawAsString());
  EXPECT_TRUE(RsCommand->ProcNamedParams());
  EXPECT_TRUE(RsCommand->ScrollableCursor());
  EXPECT_TRUE(RsCommand->TemporaryLobUpdate());
  EXPECT_TRUE(RsCommand->CheckParamHasDefault());
}

TEST(OracleUniProviderTest, DialogServiceTakesDirectOnly) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  TObjectPtr<TOraConnectDialogService> Service = MakeObject<TOraConnectDialogService>();
  EXPECT_EQ(Service->GetConnectMode(), 1);
  P->SetObjectProps(Service.get(), Lines({u"Oracle.ThreadSafety=False"}).get());
  EXPECT_EQ(Service->GetConnectMode(), 1);
  P->SetObjectProps(Service.get(), Lines({u"Oracle.Direct=True"}).get());
  EXPECT_EQ(Service->GetConnectMode(), 2);
}

// The pool key takes the rows that name it (PoolingType only it), not the
// connection's own.
TEST(OracleUniProviderTest, PoolParametersTakeTheirRows) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  TOraConnectionParameters Key;
  P->SetObjectProps(
      &Key, Lines({u"Oracle.Direct=True", u"Oracle.PoolingType=optOCI", u"Oracle.HomeName=client19",
                   u"Oracle.UseUnicode=True", u"Oracle.Charset=AL32UTF8",
                   u"Oracle.ThreadSafety=False", u"Oracle.Schema=hr"})
                .get());
  EXPECT_TRUE(Key.Direct);
  EXPECT_EQ(Key.PoolingType, optOCI);
  EXPECT_EQ(Key.HomeName, u"client19");
  EXPECT_TRUE(Key.UseUnicode);
  EXPECT_EQ(Key.Schema, u"hr");
  EXPECT_TRUE(Key.Charset.empty());
  // PoolingType reaches no connection.
  TObjectPtr<TOCIConnection> Connection = MakeObject<TOCIConnection>();
  P->SetObjectProps(Connection.get(), Lines({u"Oracle.PoolingType=optMTS"}).get());
  EXPECT_EQ(Connection->ConnectionType(), ctDefault);
}

TEST(OracleUniProviderTest, BadValueStopsTheDelivery) {
  TUniProvider* P = OracleProvider();
  ASSERT_TRUE(P);
  TObjectPtr<TOCIConnection> C = MakeObject<TOCIConnection>();
  ExpectThrowsWithMessage<EOptionError>(
      [&] {
        P->SetObjectProps(C.get(), Lines({u"Oracle.ThreadSafety=False", u"Oracle.Charset=UTF8",
                                          u"Oracle.PrecisionInteger=4x"})
                                       .get());
      },
      u"Invalid value: 4x for option PrecisionInteger");
  // The forced codes and the options before PrecisionInteger (by name)
  // arrived; the ones after it did not.
  EXPECT_TRUE(C->EnableSQLTimeStamp());
  EXPECT_EQ(C->Charset(), u"UTF8");
  EXPECT_EQ(C->FloatPrecision(), 0);
  EXPECT_EQ(C->IntegerPrecision(), 9);
  EXPECT_EQ(C->SmallintPrecision(), 0);
  EXPECT_TRUE(C->ThreadSafety());

  // A precision text that is not "P,S" fails in the connection, after the
  // options before it.
  TObjectPtr<TOCIConnection> D = MakeObject<TOCIConnection>();
  EXPECT_THROW(P->SetObjectProps(D.get(), Lines({u"Oracle.PrecisionBCD=14,x"}).get()),
               EConvertError);
  EXPECT_EQ(D->BCDPrecision(), 14);
  EXPECT_EQ(D->BCDScale(), 4);
}

} // namespace
} // namespace renovo

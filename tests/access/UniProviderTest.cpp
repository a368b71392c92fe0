// Tests of the provider registry, the provider base, a component's option
// lines and their delivery to lower-layer objects.
#include "access/UniProvider.h"

#include "core/CompressedBlobs.h"
#include "rtl/Params.h"
#include "testing/TestUniProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

class UniProviderTest : public ::testing::Test {
protected:
  void TearDown() override { UnRegisterTestProviders(); }
};

TEST_F(UniProviderTest, RowsAreThereBeforeAnyProviderRegisters) {
  EXPECT_EQ(UniProviders->Count(), 27);
  const TUniProviderDesc* Oracle = UniProviders->GetProviderDesc(u"oracle");
  EXPECT_EQ(Oracle->ProviderName(), u"Oracle");
  EXPECT_EQ(Oracle->ProviderUnitName(), u"OracleUniProvider");
  EXPECT_EQ(Oracle->ProviderComponentName(), u"TOracleUniProvider");
  EXPECT_EQ(Oracle->Provider(), nullptr);
  int WithBlank = 0;
  for (int I = 0; I < UniProviders->Count(); ++I)
    if (UniProviders->Items(I)->ProviderName().find(u' ') != String::npos) {
      ++WithBlank;
      EXPECT_EQ(UniProviders->Items(I)->ProviderShortName().find(u' '), String::npos);
    }
  EXPECT_EQ(WithBlank, 4);
  EXPECT_EQ(UniProviders->GetProviderDesc(u"SQL SERVER")->ProviderUnitName(),
            u"SQLServerUniProvider");

  EXPECT_EQ(UniProviders->GetProvider(u"Oracle"), nullptr);
  EXPECT_EQ(UniProviders->GetProvider(u""), nullptr);
  EXPECT_EQ(UniProviders->GetProvider(u"Nope"), nullptr);
  TStringList Names;
  Names.Add(u"stale");
  UniProviders->GetProviderNames(&Names);
  EXPECT_EQ(Names.Count(), 0);
}

TEST_F(UniProviderTest, UnboundProviderErrors) {
  struct Case {
    const char16_t* Name;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"", u"Provider is not defined"},
      {u"Nope", u"Nope is not a valid provider name"},
      {u"oracle",
       u"Oracle provider is not registered. You should add the OracleUniProvider unit to the uses "
       u"clause of any unit in your project or place the TOracleUniProvider component on the "
       u"form."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    ExpectThrowsWithMessage<Exception>([&] { CheckProviderRegistered(C.Name); }, C.Message);
  }
  ExpectThrowsWithMessage<EDatabaseError>([] { CheckProviderRegistered(u""); },
                                          u"Provider is not defined");
}

class TNamelessProvider : public TTestUniProvider {
  RENOVO_CLASS(TNamelessProvider)
public:
  using TTestUniProvider::TTestUniProvider;
  static String GetProviderName() { return u"Nowhere"; }
};
RENOVO_CLASS_IMPL(TNamelessProvider, TTestUniProvider)

TEST_F(UniProviderTest, RegistrationIgnoresCaseAndReplacesTheInstance) {
  RegisterTestProviders();
  TUniProvider* First = UniProviders->GetProvider(u"ORACLE");
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->ProviderName(), u"Oracle");
  EXPECT_EQ(UniProviders->GetProvider(u"mysql")->ProviderName(), u"MySQL");

  // The option lists exist as soon as the provider is registered.
  EXPECT_NE(First->GetConnectionOptions()->OptionByName(u"Direct"), nullptr);
  EXPECT_EQ(First->GetScriptOptions()->Count(), 0);
  EXPECT_EQ(First->GetTransactionOptions()->Prefix(), u"Oracle");

  // The second registration frees the first instance (ASan reports a leak
  // otherwise) and leaves one.
  UniProviders->RegisterProvider(UniProviderClassOf<TTestUniProvider>());
  TUniProvider* Second = UniProviders->GetProvider(u"oracle");
  ASSERT_NE(Second, nullptr);
  TStringList Names;
  UniProviders->GetProviderNames(&Names);
  EXPECT_EQ(Names.CommaText(), u"Oracle,MySQL"); // row order

  ExpectThrowsWithMessage<EUniProviderError>(
      [] { UniProviders->RegisterProvider(UniProviderClassOf<TNamelessProvider>()); },
      u"Nowhere is not a valid provider name");
  ExpectThrowsWithMessage<EUniProviderError>(
      [] { UniProviders->UnRegisterProvider(UniProviderClassOf<TNamelessProvider>()); },
      u"Nowhere is not a valid provider name");

  UniProviders->UnRegisterProvider(UniProviderClassOf<TTestOtherUniProvider>());
  UniProviders->GetProviderNames(&Names);
  EXPECT_EQ(Names.CommaText(), u"Oracle");
  EXPECT_EQ(UniProviders->GetProvider(u"MySQL"), nullptr);
}

TEST_F(UniProviderTest, BaseAnswers) {
  RegisterTestProviders();
  TUniProvider* P = UniProviders->GetProvider(u"Oracle");
  EXPECT_EQ(P->GetAlerterClass(), TCRDummyAlerter::StaticClass());
  EXPECT_EQ(P->GetConnectionClass(), TTestConnection::StaticClass());
  EXPECT_THROW(P->GetParserClass(), EAbstractError);
  EXPECT_TRUE(P->IsServerSupported());
  EXPECT_FALSE(P->IsPortSupported());
  EXPECT_EQ(P->CheckParamName(u"p1"), u"p1");

  TParam Param;
  Param.SetDataType(ftWideMemo);
  EXPECT_TRUE(P->NeedBlobUnicode(&Param));
  EXPECT_EQ(P->GetParamObjectClass(&Param), TCompressedBlob::StaticClass());
  auto* Blob = static_cast<TBlob*>(P->CreateParamObject(&Param, /*IsUnicode=*/true));
  EXPECT_TRUE(Blob->IsUnicode());
  Blob->Release();
  Param.SetDataType(ftInteger);
  EXPECT_FALSE(P->NeedBlobUnicode(&Param));
  ExpectThrowsWithMessage<EDatabaseError>([&] { P->GetParamObjectClass(&Param); },
                                          u"Unknown data type");

  TCRDummyAlerter Alerter;
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Alerter.Start(); }, u"Event notification is not supported by DBMS or provider");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { Alerter.SendEvent(u"E", u"M"); },
      u"Event notification is not supported by DBMS or provider");

  TConnectDialogService Dialog;
  EXPECT_EQ(Dialog.GetConnectMode(), 1);
  ExpectUnknownPropCode([&] { return Dialog.SetProp(6, Variant(1)); }, u"6");
  TCRConnection Conn;
  ExpectUnknownPropCode([&] { return Conn.SetProp(6, Variant(1)); }, u"6");
}

// A connection component's option lines.
class SpecificOptionsTest : public UniProviderTest {
protected:
  void SetUp() override { RegisterTestProviders(); }
  TUniProvider* Oracle() const { return UniProviders->GetProvider(u"Oracle"); }

  TTestConnectionComponent Owner{nullptr};
  TUniProvider* Current = nullptr;
  TSpecificOptionsHolder Holder{&Owner, [this]() { return Current; }};
  TSpecificOptionsList& Lines = *Holder.Values();
};

TEST_F(SpecificOptionsTest, LinesAreStoredInCanonicalForm) {
  Current = Oracle();
  struct Case {
    const char16_t* Name;
    const char16_t* Value;
    const char16_t* Stored;
  };
  const Case Cases[] = {
      {u"oracle.direct", u"True", u"Oracle.Direct=True"},
      {u"charset", u"AL32UTF8", u"Oracle.Charset=AL32UTF8"},
      {u"ClientCharset", u"UTF8", u"Oracle.Charset=UTF8"}, // a deprecated name
      {u"ipversion", u"ivIPv6", u"Oracle.IPVersion=ivIPv6"},
      {u"mysql.FOO", u" 42 ", u"MySQL.Foo= 42 "}, // another provider's line is kept
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    Lines.SetValues(C.Name, C.Value);
    EXPECT_EQ(Lines.Strings(Lines.Count() - 1), C.Stored);
  }
  // Replaced, not appended.
  EXPECT_EQ(Lines.CommaText(),
            u"Oracle.Direct=True,Oracle.Charset=UTF8,Oracle.IPVersion=ivIPv6,\"MySQL.Foo= 42 \"");
  EXPECT_EQ(Lines.Values(u"Direct"), u"True");
  EXPECT_EQ(Lines.Values(u"ORACLE.DIRECT"), u"True");
  EXPECT_EQ(Lines.Values(u"LockMode"), u""); // an option without a line
  EXPECT_EQ(Lines.Values(u"clientcharset"), u"UTF8");

  Lines.Add(u"oracle. LockMode =exclusive"); // insertion trims the name
  EXPECT_EQ(Lines.Strings(4), u"Oracle.LockMode=exclusive");
  Lines.SetStrings(4, u"LockMode=None");
  EXPECT_EQ(Lines.Strings(4), u"Oracle.LockMode=None");
  EXPECT_TRUE(Holder.IsModified());

  Lines.SetValues(u"Charset", u""); // an empty string deletes the line
  EXPECT_EQ(Lines.IndexOfName(u"Charset"), -1);
}

TEST_F(SpecificOptionsTest, BadLinesAreRefusedAndTheListStaysAsItWas) {
  Current = Oracle();
  Lines.SetValues(u"Direct", u"True");
  struct Case {
    std::function<void()> Body;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {[&] { Lines.SetValues(u"Direct", u""); }, u"Invalid value:  for option Direct"},
      {[&] { Lines.SetValues(u"Direct", u"yes"); }, u"Invalid value: yes for option Direct"},
      {[&] { Lines.SetValues(u"IPVersion", u"ivIPv5"); },
       u"Invalid value: ivIPv5 for option IPVersion"},
      {[&] { Lines.SetValues(u"Turbo", u"1"); },
       u"\"Turbo\" is not a valid option name for Oracle UniProvider"},
      {[&] { (void)Lines.Values(u"Turbo"); },
       u"\"Turbo\" is not a valid option name for Oracle UniProvider"},
      {[&] { Lines.SetValues(u"MySQL.Foo", u"4x2"); }, u"Invalid value: 4x2 for option Foo"},
      {[&] { Lines.SetValues(u"MySQL.Direct", u"True"); },
       u"\"Direct\" is not a valid option name for MySQL UniProvider"},
      {[&] { Lines.Add(u"Direct"); }, u"\"\" is not a valid option name for Oracle UniProvider"},
      {[&] { Lines.Add(u"Nope.Direct=True"); }, u"Nope is not a valid provider name"},
      {[&] { Lines.Add(u"SQLite.Direct=True"); },
       u"SQLite provider is not registered. You should add the SQLiteUniProvider unit to the "
       u"uses clause of any unit in your project or place the TSQLiteUniProvider component on "
       u"the form."},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    ExpectThrowsWithMessage<Exception>(C.Body, C.Message);
    EXPECT_EQ(Lines.CommaText(), u"Oracle.Direct=True");
  }
  Current = nullptr;
  ExpectThrowsWithMessage<EDatabaseError>([&] { Lines.SetValues(u"Direct", u"False"); },
                                          u"Provider is not defined");
  EXPECT_EQ(Lines.Values(u"Oracle.Direct"), u"True"); // a prefixed name needs no current one
}

TEST_F(SpecificOptionsTest, AssignValidatesEveryLineAndStopsAtTheFirstBadOne) {
  Current = Oracle();
  TStringList Source;
  Source.Add(u"Direct=True");
  Source.Add(u"Charset=UTF8");
  Source.Add(u"Direct=maybe");
  Source.Add(u"LockMode=None");
  ExpectThrowsWithMessage<EOptionError>([&] { Lines.Assign(&Source); },
                                        u"Invalid value: maybe for option Direct");
  EXPECT_EQ(Lines.CommaText(), u"Oracle.Direct=True,Oracle.Charset=UTF8");
}

// The lines reach the lower objects as property codes; each class gets only
// the options aimed at it, the foreign provider's lines none.
TEST_F(SpecificOptionsTest, SetObjectPropsDeliversByPropertyCode) {
  Current = Oracle();
  Lines.SetValues(u"oracle.direct", u"True");
  Lines.SetValues(u"MySQL.Foo", u"7");
  Lines.SetValues(u"LockMode", u"Exclusive");

  TTestConnection Conn;
  Oracle()->SetObjectProps(&Conn, &Lines);
  ASSERT_EQ(Conn.Props.size(), 4u); // Charset, Direct, IPVersion, LockMode
  EXPECT_EQ(Conn.Props[0], (std::pair<int, Variant>(prTestCharset, Variant(u""))));
  EXPECT_EQ(Conn.Props[1], (std::pair<int, Variant>(prTestDirect, Variant(true))));
  EXPECT_EQ(Conn.Props[2], (std::pair<int, Variant>(prIPVersion, Variant(uint8_t(0)))));
  EXPECT_EQ(Conn.Props[3], (std::pair<int, Variant>(prTestLockMode, Variant(uint8_t(1)))));

  TTestConnectionEx ConnEx;
  Oracle()->SetObjectProps(&ConnEx, &Lines);
  ASSERT_EQ(ConnEx.Props.size(), 1u);
  EXPECT_EQ(ConnEx.Props[0].first, prTestExtendedOnly);

  // The other provider reads its own line from the same list.
  TTestConnection Other;
  UniProviders->GetProvider(u"MySQL")->SetObjectProps(&Other, &Lines);
  ASSERT_EQ(Other.Props.size(), 1u);
  EXPECT_EQ(Other.Props[0].second.AsInteger(), 7);

  // A record set gets the data set options twice: its own, then its command's.
  TTestDataSetComponent DataSet(nullptr);
  TSpecificOptionsList DataSetLines(&DataSet, [this]() { return Current; });
  DataSetLines.SetValues(u"FetchRows", u" 42 ");
  DataSetLines.SetValues(u"CommandTimeout", u"30");
  TTestRecordSet RecordSet;
  Oracle()->SetObjectProps(&RecordSet, &DataSetLines);
  ASSERT_EQ(RecordSet.Props.size(), 2u);
  EXPECT_EQ(RecordSet.Props[0], (std::pair<int, Variant>(prFetchAll, Variant(false))));
  EXPECT_EQ(RecordSet.Props[1], (std::pair<int, Variant>(prFetchRows, Variant(42))));
  ASSERT_EQ(RecordSet.Command()->Props.size(), 1u);
  EXPECT_EQ(RecordSet.Command()->Props[0],
            (std::pair<int, Variant>(prCommandTimeout, Variant(30))));

  // A class no list serves receives nothing; a transaction gets the (empty)
  // transaction list.
  TTestTransaction Transaction;
  Oracle()->SetObjectProps(&Transaction, &Lines);
  EXPECT_TRUE(Transaction.Props.empty());
  TObject Unrelated;
  Oracle()->SetObjectProps(&Unrelated, &Lines);
}

TEST_F(SpecificOptionsTest, ValidateOptionGivesTheCanonicalName) {
  EXPECT_EQ(Oracle()->ValidateOption(&Owner, u"Oracle", u"direct", u"true"), u"Direct");
  EXPECT_EQ(Oracle()->ValidateOption(&Owner, u"Oracle", u"clientcharset"), u"Charset");
  TComponent Plain(nullptr);
  EXPECT_EQ(Oracle()->GetComponentOptionsList(&Plain), nullptr);
  EXPECT_EQ(Oracle()->ValidateOption(&Plain, u"Oracle", u"anything", u"x"), u"");
}

} // namespace
} // namespace renovo

// Connection strings of the universal connection over the SQLite test
// provider: the provider read first, the provider's own keys, defaults left
// out, quoting, synonyms and duplicates, values taken as written, refused
// texts keeping the previous settings, and a connected connection.
#include "access/DAConsts.h"
#include "access/Uni.h"
#include "access/UniConnectionString.h"
#include "testing/TestSQLiteProvider.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

class ConnectionStringTest : public ::testing::Test {
protected:
  void SetUp() override { Conn = MakeObject<TUniConnection>(nullptr); }

  TObjectPtr<TUniConnection> Conn;
};

TEST_F(ConnectionStringTest, WritesAndReadsBack) {
  struct Case {
    const char16_t* Text;
    const char16_t* Provider;
    const char16_t* User;
    const char16_t* Password;
    const char16_t* Server;
    const char16_t* ReadBack;
  };
  const Case Cases[] = {
      // The provider first whatever the order; its builder reads the rest.
      {u"Database File=a.db;Login Prompt=False;Provider Name=SQLite", u"SQLite", u"", u"", u"",
       u"Provider Name=SQLite;Database=a.db;Login Prompt=False"},
      // The bound name stays when the text names the provider in another case.
      {u"ProviderName=sqlite;Data Source=b.db", u"SQLite", u"", u"", u"",
       u"Provider Name=SQLite;Database=b.db"},
      // Without a provider the default keys; defaults are not written.
      {u"User ID=scott;Password=tiger;Pooling=False;Max Pool Size=100", u"", u"scott", u"tiger",
       u"", u"User ID=scott;Password=tiger"},
      // A later synonym wins.
      {u"User=a;UID=b", u"", u"b", u"", u"", u"User ID=b"},
      // "=" and ";" quoted on writing; the quotes dropped on reading.
      {u"Password=\"a=b\"", u"", u"", u"a=b", u"", u"Password=\"a=b\""},
      {u"Password=\"a;b\";User ID=u", u"", u"u", u"a;b", u"", u"User ID=u;Password=\"a;b\""},
      // Inside double quotes a doubled quote is one: any value reads back.
      {u"Password=\"a\"\";b\"", u"", u"", u"a\";b", u"", u"Password=\"a\"\";b\""},
      {u"Password=\"\"\"x\"\"\"", u"", u"", u"\"x\"", u"", u"Password=\"\"\"x\"\"\""},
      {u"Password=\"'x\"", u"", u"", u"'x", u"", u"Password=\"'x\""},
      {u"Password='a;b'", u"", u"", u"'a;b'", u"", u"Password=\"'a;b'\""},
      // Values as written: no keywords, no comments.
      {u"Password=or", u"", u"", u"or", u"", u"Password=or"},
      {u"pwd=and not", u"", u"", u"and not", u"", u"Password=and not"},
      {u"Data Source=//host:1521/svc", u"", u"", u"", u"//host:1521/svc",
       u"Data Source=//host:1521/svc"},
      {u"Server=a//b;User ID=x", u"", u"x", u"", u"a//b", u"Data Source=a//b;User ID=x"},
      {u"Password=O'Brien;User ID=x", u"", u"x", u"O'Brien", u"", u"User ID=x;Password=O'Brien"},
      // Accepted, ignored, never written.
      {u"Persist Security Info=True;User ID=u", u"", u"u", u"", u"", u"User ID=u"},
      {u" ; User ID = u ;; ", u"", u"u", u"", u"", u"User ID=u"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Conn->SetConnectString(C.Text);
    EXPECT_EQ(Conn->ProviderName(), C.Provider);
    EXPECT_EQ(Conn->Username(), C.User);
    EXPECT_EQ(Conn->Password(), C.Password);
    EXPECT_EQ(Conn->Server(), C.Server);
    EXPECT_EQ(Conn->ConnectString(), C.ReadBack);
    // What is written reads back to the same settings.
    auto Copy = MakeObject<TUniConnection>(nullptr);
    Copy->SetConnectString(Conn->ConnectString());
    EXPECT_EQ(Copy->ConnectString(), C.ReadBack);
    EXPECT_EQ(Copy->Password(), C.Password);
  }
}

TEST_F(ConnectionStringTest, FreshConnectionGivesAnEmptyText) {
  EXPECT_EQ(Conn->ConnectString(), u"");
  Conn->SetProviderName(u"SQLite");
  EXPECT_EQ(Conn->ConnectString(), u"Provider Name=SQLite");
}

TEST_F(ConnectionStringTest, BaseKeysReachTheConnection) {
  Conn->SetConnectString(u"LoginPrompt=False;Pooling=True;ConnectionLifeTime=5000;"
                         u"MaxPoolSize=3;MinPoolSize=1;ValidateConnection=True");
  EXPECT_FALSE(Conn->LoginPrompt());
  EXPECT_TRUE(Conn->Pooling());
  EXPECT_EQ(Conn->PoolingOptions()->ConnectionLifetime(), 5000);
  EXPECT_EQ(Conn->PoolingOptions()->MaxPoolSize(), 3);
  EXPECT_EQ(Conn->PoolingOptions()->MinPoolSize(), 1);
  EXPECT_TRUE(Conn->PoolingOptions()->Validate());
  EXPECT_EQ(Conn->ConnectString(), u"Login Prompt=False;Pooling=True;Connection LifeTime=5000;"
                                   u"Max Pool Size=3;Min Pool Size=1;Validate Connection=True");
  // Absent keys take their defaults again.
  Conn->SetConnectString(u"Port=1521");
  EXPECT_TRUE(Conn->LoginPrompt());
  EXPECT_FALSE(Conn->Pooling());
  EXPECT_EQ(Conn->PoolingOptions()->MaxPoolSize(), 100);
  EXPECT_EQ(Conn->Port(), 1521);
}

TEST_F(ConnectionStringTest, RefusedTextsKeepThePreviousSettings) {
  struct Case {
    const char16_t* Text;
    const char16_t* Message; // the beginning of the error's text
  };
  const Case Cases[] = {
      {u"Foo=1", u"Connection parameter name is unknown: Foo"},
      {u"Foo;User ID=x", u"Connection parameter name is unknown: Foo"},
      {u"User ID=x;Bar", u"Connection parameter name is unknown: Bar"},
      {u"=1", u"Connection parameter name missing"},
      {u"User=a;User=b", u"Connection parameter cannot be added twice: User"},
      {u"User=a;user=b", u"Connection parameter cannot be added twice: user"},
      {u"Port=abc", u"Invalid connection parameter value:\r\nPort=abc\r\n"},
      {u"Login Prompt=maybe", u"Invalid connection parameter value:\r\nLogin Prompt=maybe\r\n"},
      {u"Provider Name=Nope", u"Invalid connection parameter value:\r\nProvider Name=Nope\r\n"},
      // The provider's builder has no user key.
      {u"Provider Name=SQLite;User ID=x", u"Connection parameter name is unknown: User ID"},
  };
  const String Before = u"User ID=keep;Password=secret;Port=7;Login Prompt=False";
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    Conn->SetConnectString(Before);
    try {
      Conn->SetConnectString(C.Text);
      ADD_FAILURE() << "no error";
    } catch (const EConnectionStringError& E) {
      EXPECT_EQ(E.Message().substr(0, String(C.Message).size()), C.Message);
    }
    EXPECT_EQ(Conn->ConnectString(), Before);
    EXPECT_EQ(Conn->ProviderName(), u"");
    EXPECT_EQ(Conn->Username(), u"keep");
  }
}

TEST_F(ConnectionStringTest, TextWithoutProviderUnbindsIt) {
  Conn->SetConnectString(u"Provider Name=SQLite;Database=x.db");
  EXPECT_EQ(Conn->ProviderName(), u"SQLite");
  Conn->SetConnectString(u"User ID=u");
  EXPECT_EQ(Conn->ProviderName(), u"");
  EXPECT_EQ(Conn->Provider(), nullptr);
  EXPECT_EQ(Conn->Username(), u"u");
  // A provider bound by its property switches the keys the text offers.
  Conn->SetProviderName(u"SQLite");
  EXPECT_EQ(Conn->ConnectString(), u"Provider Name=SQLite");
  Conn->SetConnectString(u"Provider Name=SQLite;Database File=y.db");
  EXPECT_EQ(Conn->ConnectString(), u"Provider Name=SQLite;Database=y.db");
}

TEST_F(ConnectionStringTest, ConnectedConnectionRefusesAnotherProviderOnce) {
  TTempDir Dir;
  const String File = Dir.File(u"cs.db");
  const String Text = u"Provider Name=SQLite;Database=" + File + u";Login Prompt=False";
  Conn->SetConnectString(Text);
  Conn->Connect();
  ASSERT_TRUE(Conn->Connected());
  // Refused before anything is written, so nothing needs restoring.
  for (const char16_t* Other : {u"User ID=x", u"Provider Name=Other;User ID=x"}) {
    SCOPED_TRACE(StringToUtf8(Other));
    ExpectThrowsWithMessage<EDatabaseError>([&] { Conn->SetConnectString(Other); },
                                            u"This operation is not allowed on active connection");
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(Conn->ConnectString(), Text);
  }
  // Its own provider is taken while connected.
  Conn->SetConnectString(u"Provider Name=SQLite;Database=" + File);
  EXPECT_TRUE(Conn->LoginPrompt());
  EXPECT_EQ(Conn->ProviderName(), u"SQLite");
}

TEST_F(ConnectionStringTest, BuilderLooksKeysUpThroughTheChain) {
  auto Builder = TConnectionStringBuilder::CreateBuilder(
      TUniConnectionStringBuilder::StaticClass(), [](int) { return Variant(String()); },
      [](int, const Variant&) {});
  EXPECT_EQ(Builder->FindParamByName(u"providername")->FCode, cpProviderName);
  EXPECT_EQ(Builder->FindParamByName(u"User Name")->FCode, 1);
  EXPECT_EQ(Builder->FindParamByCode(cpMaxPoolSize)->FName, u"Max Pool Size");
  EXPECT_EQ(Builder->FindParamByName(u"Nothing"), nullptr);
  EXPECT_EQ(Builder->GetFullParamList().size(), 13u);
  static_cast<TUniConnectionStringBuilder*>(Builder.get())
      ->SetExtStringBuilderClass(TSQLiteConnectionStringBuilder::StaticClass());
  EXPECT_EQ(Builder->FindParamByName(u"User ID"), nullptr);
  EXPECT_EQ(Builder->FindParamByName(u"Database File")->FCode, 24);
  // The parser's items, quoted or not.
  auto List = Builder->Parse(u"A = \" x=1 \" ; B='p;q' ;C=", false);
  ASSERT_EQ(List->Count(), 3);
  EXPECT_EQ(List->Values(0), u"x=1");
  EXPECT_EQ(List->Values(1), u"'p;q'");
  EXPECT_EQ(List->Values(2), u"");
}

TEST(ConnectionStringParamTest, ValuesAsText) {
  TConnectionStringParam Int(ppLow, u"N", {}, 1, cskInteger, Variant(0));
  TConnectionStringParam Bool(ppLow, u"B", {}, 2, cskBoolean, Variant(false));
  EXPECT_EQ(Int.GetAsString(Variant(42)), u"42");
  EXPECT_EQ(Int.GetAsString(Variant(String(u"x"))), u"x");
  EXPECT_EQ(Bool.GetAsString(Variant(true)), u"True");
  ExpectThrowsWithMessage<EConvertError>([&] { Int.GetAsString(Variant(1.5)); },
                                         u"Could not convert into ordinal value");
  ExpectThrowsWithMessage<EConvertError>([&] { Bool.GetAsString(Variant(1)); },
                                         u"Could not convert into boolean value");
  EXPECT_EQ(Int.GetAsVariant(u"-7").AsInteger(), -7);
  EXPECT_TRUE(Bool.GetAsVariant(u"true").AsBoolean());
}

} // namespace
} // namespace renovo

// tests/access/components/UniComponentTest.h - the universal components'
// cases over the provider fixture (testing/ProviderFixture.h): a universal
// connection of the fixture's provider on fresh test tables, and the rows a
// statement gives read back through a query. The same cases run over the
// SQLite test provider and over the Oracle provider against the test server.
#pragma once

#include "access/DBAccessUtils.h"
#include "access/Uni.h"
#include "testing/ProviderFixture.h"

#include <string>
#include <vector>

namespace renovo {

class TUniComponentTest : public TProviderTest {
protected:
  void SetUp() override {
    TProviderTest::SetUp();
    Conn = NewUniConnection(ProviderFixture());
  }

  // The fixture's provider's option name (as in "SQLite.FetchAll").
  static String Option(const String& Name) { return ProviderFixture().ProviderName + u"." + Name; }
  // SELECT List without a table, in the provider's dialect.
  static String SelectOnly(const String& List) {
    return u"SELECT " + List + ProviderFixture().FromNoTable;
  }

  // Runs SQL on the connection's lower connection (connecting first).
  void Exec(const String& SQL) {
    if (!Conn->Connected())
      Conn->Connect();
    TDBAccessUtils::GetIConnection(Conn.get())->ExecuteSQL(SQL);
  }
  // The rows of SQL, each the texts of its fields joined by "|" (null:
  // empty).
  std::vector<std::string> Rows(const String& SQL) {
    std::vector<std::string> Result;
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(SQL);
    Query->Open();
    for (; !Query->Eof(); Query->Next()) {
      std::string Row;
      for (int I = 0; I < Query->FieldCount(); ++I) {
        TField* Field = Query->Fields()->Fields(I);
        if (I)
          Row += "|";
        if (!Field->IsNull())
          Row += StringToUtf8(Field->AsString());
      }
      Result.push_back(Row);
    }
    return Result;
  }
  // The bytes of the first field of the first row of SQL.
  TBytes BlobOf(const String& SQL) {
    auto Query = MakeObject<TUniQuery>(nullptr);
    Query->SetConnection(Conn.get());
    Query->SetSQLText(SQL);
    Query->Open();
    return Query->Fields()->Fields(0)->AsBytes();
  }

  TObjectPtr<TUniConnection> Conn;
};

} // namespace renovo

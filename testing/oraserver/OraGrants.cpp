// testing/oraserver/OraGrants.cpp - GRANT and REVOKE. Every user of the test
// server sees every object, so a grant changes nothing; the statement is
// checked as Oracle checks it: the object after ON exists (a table, view,
// sequence or stored program) and each grantee is a user of the server or
// PUBLIC. Privileges and roles are taken as written.
#include "testing/oraserver/OraServer.h"
#include "testing/oraserver/OraSession.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/TtcBuffer.h"

namespace renovo::oraserver {

// The name of a token as the dictionary keeps it: quoted names as written,
// others in upper case.
static std::string StoredName(const TSqlToken& T) {
  return T.Kind == tkName ? T.Text.substr(1, T.Text.size() - 2) : T.Upper;
}

bool TOraSession::GrantOrRevoke(const std::string& Sql) {
  std::vector<TSqlToken> T;
  for (TSqlToken& X : TokenizeSql(Sql))
    if (X.Kind != tkBlank)
      T.push_back(std::move(X));
  auto Word = [&](size_t I, const char* W) {
    return I < T.size() && T[I].Kind == tkWord && T[I].Upper == W;
  };
  const bool Grant = Word(0, "GRANT");
  if (!Grant && !Word(0, "REVOKE"))
    return false;
  const char* const Direction = Grant ? "TO" : "FROM";
  size_t On = 0, To = 0;
  for (size_t I = 1; I < T.size() && !To; ++I) {
    if (!On && Word(I, "ON"))
      On = I;
    else if (Word(I, Direction))
      To = I;
  }
  if (!To || (On && On + 1 == To) || To + 1 == T.size())
    ThrowOra(905, "missing keyword");

  if (On) {
    // [schema.]name: the last part names the object.
    const TSqlToken& Object = T[To - 1];
    if (Object.Kind != tkWord && Object.Kind != tkName)
      ThrowOra(903, "invalid table name");
    const std::string Name = StoredName(Object);
    const bool Program = !Db().Query("SELECT 1 FROM oraserver_programs WHERE name = :p1 UNION ALL "
                                     "SELECT 1 FROM oraserver_sequences WHERE name = :p1",
                                     {TSqlValue::Text(Name)}, false)
                              .Rows.empty();
    if (!Program)
      Db().Describe(TranslateSql("SELECT * FROM " + Object.Text).Text); // ORA-00942
  }

  for (size_t I = To + 1; I < T.size(); ++I) {
    if (Word(I, "WITH"))
      break;
    if (T[I].Text == ",")
      continue;
    if (T[I].Kind != tkWord && T[I].Kind != tkName)
      ThrowOra(987, "missing or invalid username(s)");
    const std::string Grantee = StoredName(T[I]);
    TOraUser User;
    if (Grantee != "PUBLIC" && !FServer.FindUser(Grantee, User))
      ThrowOra(1917, "user or role '" + Grantee + "' does not exist");
  }
  return true;
}

} // namespace renovo::oraserver

// testing/oraserver/OraDescribeProcedure.cpp - DBMS_DESCRIBE.DESCRIBE_PROCEDURE.
//
// The entries come from USER_ARGUMENTS, the view the describe call's
// dictionary query reads, so that both ways of describing agree. Names are
// resolved as PL/SQL resolves them: the session's schema may lead, a
// two-part name is a package member, a one-part one may be a synonym.
#include "testing/oraserver/OraDescribeProcedure.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace renovo::oraserver {

namespace {

[[noreturn]] void NoObject(const std::string& Name) {
  ThrowOra(6564, "object " + Name + " does not exist");
}

// The parts of a name: quoted ones as they are, the others upper-cased.
std::vector<std::string> NameParts(const std::string& Name) {
  std::vector<std::string> Parts;
  for (size_t P = 0; P <= Name.size();) {
    std::string Part;
    if (P < Name.size() && Name[P] == '"') {
      const size_t Close = Name.find('"', P + 1);
      if (Close == std::string::npos)
        NoObject(Name);
      Part = Name.substr(P + 1, Close - P - 1);
      P = Close + 1;
    } else {
      const size_t Dot = std::min(Name.find('.', P), Name.size());
      for (size_t K = P; K < Dot; ++K)
        if (!std::isspace(static_cast<unsigned char>(Name[K])))
          Part += static_cast<char>(std::toupper(static_cast<unsigned char>(Name[K])));
      P = Dot;
    }
    if (Part.empty() || (P < Name.size() && Name[P] != '.'))
      NoObject(Name);
    Parts.push_back(Part);
    ++P;
  }
  return Parts;
}

std::string Text(const TSqlValue& V) {
  return V.IsNull() ? std::string() : V.AsText();
}

int64_t Number(const TSqlValue& V) {
  return V.IsNull() ? 0 : std::strtoll(V.AsText().c_str(), nullptr, 10);
}

// The kind of a stored program (PROCEDURE, FUNCTION, PACKAGE); empty: none.
std::string ProgramKind(TPlSqlHost& Host, const std::string& Name) {
  const TResultSet R =
      Host.Query("SELECT kind FROM oraserver_programs WHERE name = :p1", {TSqlValue::Text(Name)});
  return R.Rows.empty() ? std::string() : Text(R.Rows[0][0]);
}

// The entries of subprogram Object (of Package, or none), every overload.
std::vector<TDescribedArgument> Entries(TPlSqlHost& Host, const std::string& Object,
                                        const std::string& Package) {
  const std::string Sql =
      "SELECT overload, position, data_level, argument_name, data_type, defaulted, in_out, "
      "data_length, data_precision, data_scale, sequence FROM user_arguments WHERE "
      "object_name = :p1 AND " +
      std::string(Package.empty() ? "package_name IS NULL" : "package_name = :p2");
  std::vector<TSqlValue> Binds{TSqlValue::Text(Object)};
  if (!Package.empty())
    Binds.push_back(TSqlValue::Text(Package));
  const TResultSet R = Host.Query(Sql, Binds);
  struct TKeyed {
    int64_t Sequence;
    TDescribedArgument A;
  };
  std::vector<TKeyed> Keyed;
  for (const auto& Row : R.Rows) {
    TDescribedArgument A;
    A.Overload = Number(Row[0]);
    A.Position = Number(Row[1]);
    A.Level = Number(Row[2]);
    A.Name = Text(Row[3]);
    A.DataType = DescribeTypeNumber(Text(Row[4]));
    A.Default = Text(Row[5]) == "Y" ? 1 : 0;
    const std::string InOut = Text(Row[6]);
    A.InOut = InOut == "IN/OUT" ? 2 : InOut == "OUT" ? 1 : 0;
    A.Length = Number(Row[7]);
    A.Precision = Number(Row[8]);
    A.Scale = Number(Row[9]);
    A.Radix = A.DataType == 2 ? 10 : 0;
    Keyed.push_back({Number(Row[10]), A});
  }
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const TKeyed& X, const TKeyed& Y) {
    return X.A.Overload != Y.A.Overload ? X.A.Overload < Y.A.Overload : X.Sequence < Y.Sequence;
  });
  std::vector<TDescribedArgument> Out;
  for (const TKeyed& K : Keyed)
    Out.push_back(K.A);
  // A subprogram without arguments still has its entry.
  if (Out.empty()) {
    TDescribedArgument None;
    None.Position = 1;
    Out.push_back(None);
  }
  return Out;
}

} // namespace

int DescribeTypeNumber(const std::string& DataType) {
  static const struct {
    const char* Name;
    int Number;
  } Types[] = {{"VARCHAR2", 1},
               {"NVARCHAR2", 1},
               {"VARCHAR", 1},
               {"NUMBER", 2},
               {"FLOAT", 2},
               {"INTEGER", 2},
               {"BINARY_INTEGER", 3},
               {"PLS_INTEGER", 3},
               {"LONG", 8},
               {"ROWID", 11},
               {"DATE", 12},
               {"RAW", 23},
               {"LONG RAW", 24},
               {"OPAQUE/XMLTYPE", 58},
               {"CHAR", 96},
               {"NCHAR", 96},
               {"BINARY_FLOAT", 100},
               {"BINARY_DOUBLE", 101},
               {"REF CURSOR", 102},
               {"REF", 110},
               {"CLOB", 112},
               {"NCLOB", 112},
               {"BLOB", 113},
               {"BFILE", 114},
               {"OBJECT", 121},
               {"TABLE", 122},
               {"VARRAY", 123},
               {"TIMESTAMP", 180},
               {"TIMESTAMP WITH TIME ZONE", 181},
               {"INTERVAL YEAR TO MONTH", 182},
               {"INTERVAL DAY TO SECOND", 183},
               {"TIMESTAMP WITH LOCAL TIME ZONE", 231},
               {"PL/SQL RECORD", 250},
               {"PL/SQL TABLE", 251},
               {"PL/SQL BOOLEAN", 252},
               {"BOOLEAN", 252}};
  for (const auto& T : Types)
    if (DataType == T.Name)
      return T.Number;
  return 0;
}

std::vector<TDescribedArgument> DescribeProcedure(TPlSqlHost& Host, const std::string& Name) {
  std::vector<std::string> Parts = NameParts(Name);
  const TResultSet User = Host.Query("SELECT USER FROM dual", {});
  if (Parts.size() > 1 && !User.Rows.empty() && Parts[0] == Text(User.Rows[0][0]))
    Parts.erase(Parts.begin());
  // A synonym leads to its target, which may be one again.
  for (int Hops = 0; Parts.size() == 1 && Hops < 16; ++Hops) {
    const std::string Kind = ProgramKind(Host, Parts[0]);
    if (Kind == "PROCEDURE" || Kind == "FUNCTION")
      return Entries(Host, Parts[0], {});
    if (Kind == "PACKAGE")
      ThrowOra(20000, "ORU-10035: cannot describe a package ('" + Parts[0] +
                          "') only a procedure within a package");
    const TResultSet Target =
        Host.Query("SELECT table_name FROM oraserver_synonyms WHERE synonym_name = :p1 AND "
                   "db_link IS NULL",
                   {TSqlValue::Text(Parts[0])});
    if (Target.Rows.empty() || Target.Rows[0][0].IsNull())
      NoObject(Name);
    Parts[0] = Text(Target.Rows[0][0]);
  }
  if (Parts.size() != 2 || ProgramKind(Host, Parts[0]) != "PACKAGE")
    NoObject(Name);
  const std::vector<TDescribedArgument> Members = Entries(Host, Parts[1], Parts[0]);
  if (Members.size() == 1 && Members[0].DataType == 0 &&
      ProgramKind(Host, Parts[0] + "." + Parts[1]).empty())
    ThrowOra(20001, "ORU-10032: procedure " + Parts[1] + " within package " + Parts[0] +
                        " does not exist");
  return Members;
}

} // namespace renovo::oraserver

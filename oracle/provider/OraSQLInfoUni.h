// oracle/provider/OraSQLInfoUni.h - Oracle's rules for identifiers and object
// names: unquoted names are upper case, a name may carry a database link
// after "@", a FROM-list table may carry a link and a PARTITION clause, and
// a stored-procedure name may carry an overload number after ":".
#pragma once

#include "access/CRAccess.h"

namespace renovo {

// The Oracle dialect of the SQL information; double quotes are both quote
// characters. Made by a connection (or command) with the lexer TOraParser,
// read by one thread at a time.
class TOCISQLInfo : public TSQLInfo {
  RENOVO_CLASS(TOCISQLInfo)
public:
  using TSQLInfo::TSQLInfo;
  ~TOCISQLInfo() override;

  // "#", "$", "_" and digits continue an unquoted name, beside the letters
  // of the case rule.
  bool NextCharNeedsQuotes(Char Ch, TIdentCase IdentCase) const override;
  // False: Oracle puts no AS between a table and its alias.
  bool AsBeforeTableAlias() const override;
  // "@" with a dotted link name is appended to TableName; a PARTITION
  // clause with its parenthesis is skipped. Code and Lexem end on the token
  // reached.
  void ParseTableNameSuffix(TSQLParser* Parser, int& Code, String& TableName,
                            String& Lexem) const override;
  // icUpper.
  TIdentCase IdentCase() const override;
  using TSQLInfo::NormalizeName;
  // Each part of a name split at its dots, and a name part at "@" (schema,
  // object, link), separately: an unquoted part is upper-cased unless
  // QuoteNames; then it is unquoted when UnQuoteNames, or when neither
  // QuoteNames is on nor the part needs quotes, and quoted otherwise.
  String NormalizeName(const String& Value, Char LeftQ, Char RightQ, bool QuoteNames,
                       bool UnQuoteNames) const override;
  // Schema, name and database link: "a.b@c" gives Schema a, Name b, DBLink
  // c; of three dotted parts the first is dropped. Dots and "@" inside
  // double quotes do not split; quotes are kept; Catalog stays empty.
  void SplitObjectName(const String& Name, TSQLObjectInfo& Info) const override;

  // Splits "name:overload" (the overload an integer, blanks around it and
  // the name trimmed). Only a ":" after the last "." or double quote counts.
  // False, with the whole text and 0, when the suffix is no integer or the
  // tail holds a second ":"; without ":" the whole text, 0 and True.
  static bool ParseSPName(const String& FullName, String& Name, int& Overload);
  // Name with its overload number: unchanged when empty or Overload <= 0;
  // otherwise any overload suffix replaced by ":" and Overload (appended to
  // the whole text when Name does not parse).
  static String GetFinalSPName(const String& Name, int Overload);
};

} // namespace renovo

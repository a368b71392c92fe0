// access/DASQLText.cpp - editing the data set's SQL text: the clause
// primitives over the core's SQL text editors (the data set's lexer class,
// the macro character), the clause edits that save the text from before the
// first edit, and the conditions FinalSQL adds (FilterSQL, the master/detail
// link) without touching SQL.
#include "access/DADataSet.h"
#include "access/DAMacros.h"
#include "core/CRParser.h"
#include "rtl/SysUtils.h"

namespace renovo {

bool KeepBaseSQLOnChange = false;

namespace {

const Char MacroText[] = {MacroChar, 0};

} // namespace

// ---------------------------------------------------------------------------
// Clause primitives

String TCustomDADataSet::SQLGetFrom(const String& SQLText) {
  String Result;
  ExtractFromClause(SQLText, GetParserClass(), /*AOmitComment=*/false, MacroText, Result);
  return Result;
}

String TCustomDADataSet::SQLGetWhere(const String& SQLText) {
  String Result;
  ExtractWhereClause(SQLText, GetParserClass(), /*AOmitComment=*/false, MacroText, Result);
  return Result;
}

String TCustomDADataSet::SQLDeleteWhere(const String& SQLText) {
  String Result;
  ReplaceWhereCondition(SQLText, String(), GetParserClass(), /*AOmitComment=*/true, Result);
  return Result;
}

String TCustomDADataSet::SQLGetOrderBy(const String& SQLText) {
  String Result;
  ExtractOrderByText(SQLText, GetParserClass(), Result);
  return Result;
}

// ---------------------------------------------------------------------------
// Clause edits of the data set's own text

void TCustomDADataSet::EditSQLText(const std::function<String(const String&)>& Edit) {
  CheckSQL();
  const String Current = Trim(SQL()->Text());
  const String New = Edit(Current);
  if (New == Current)
    return;
  // The text goes back after the assignment, which forgets it.
  const String Base = FBaseSQL.empty() ? SQL()->Text() : FBaseSQL;
  SQL()->SetText(New);
  FBaseSQL = Base;
}

void TCustomDADataSet::AddWhere(const String& Condition) {
  EditSQLText([&](const String& Text) { return SQLAddWhere(Text, Condition); });
}

void TCustomDADataSet::DeleteWhere() {
  EditSQLText([&](const String& Text) { return SQLDeleteWhere(Text); });
}

void TCustomDADataSet::SetOrderBy(const String& Fields) {
  EditSQLText([&](const String& Text) { return SQLSetOrderBy(Text, Fields); });
}

String TCustomDADataSet::GetOrderBy() {
  CheckSQL();
  return SQLGetOrderBy(Trim(SQL()->Text()));
}

void TCustomDADataSet::SaveSQL() {
  FBaseSQL = SQL()->Text();
}

void TCustomDADataSet::RestoreSQL() {
  if (FBaseSQL.empty())
    return;
  const String Base = FBaseSQL;
  SQL()->SetText(Base);
  FBaseSQL.clear();
}

std::unique_ptr<TDAConditions> TCustomDADataSet::CreateConditions() {
  TDAConditionsTarget Target;
  Target.SQLText = [this] { return SQL()->Text(); };
  Target.SetSQLText = [this](const String& Text) { SQL()->SetText(Text); };
  Target.AddWhere = [this](const String& Condition) { AddWhere(Condition); };
  Target.Active = [this] { return Active(); };
  Target.Open = [this] { Open(); };
  return std::make_unique<TDAConditions>(this, std::move(Target));
}

String TCustomDADataSet::BaseSQL() {
  String Result = FBaseSQL.empty() ? SQL()->Text() : FBaseSQL;
  if (MacroCount() > 0)
    Macros()->Expand(Result);
  return Result;
}

// ---------------------------------------------------------------------------
// What FinalSQL adds

String TCustomDADataSet::AddFinalConditions(const String& Text) {
  String Result = Text;
  if (!FFilterSQL.empty())
    Result = SQLAddWhere(Result, FFilterSQL);
  const String Link = MasterDetailCondition();
  if (!Link.empty())
    Result = SQLAddWhere(Result, Link);
  return Result;
}

} // namespace renovo

// access/CRAccessSQLInfo.cpp - the SQL dialect information of unit CRAccess:
// quoting, normal forms and splitting of names, and the light parse of a
// SELECT into its tables and select-list columns.
//
// Quoting doubles every right quote character inside a name, so that a name
// holding the dialect's quote stays one identifier ("a""b" is a"b); UnQuote
// and the scans for the dots between the parts of a name read it back.
#include "access/CRAccess.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TCRTableInfo, TObject)
RENOVO_CLASS_IMPL(TCRTablesInfo, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TCRColumnInfo, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TCRColumnsInfo, TCRObjectList)
RENOVO_CLASS_IMPL_CREATABLE(TSQLInfo, TObject)

TSQLInfo* DefaultSQLInfo = nullptr;

// ---------------------------------------------------------------------------
// TCRTableInfo, TCRTablesInfo

TCRTableInfo::TCRTableInfo() = default;
TCRTableInfo::~TCRTableInfo() = default;

String TCRTableInfo::GetQualifiedName() const {
  return FTableName;
}

void TCRTableInfo::SetQualifiedName(const String& /*Value*/) {}

void TCRTableInfo::SetTableName(const String& Value) {
  FTableName = Value;
  if (FOwner)
    FOwner->RebuildLookups();
}

void TCRTableInfo::SetTableAlias(const String& Value) {
  FTableAlias = Value;
  if (FOwner)
    FOwner->RebuildLookups();
}

TCRTablesInfo::TCRTablesInfo(TClass TableInfoClass) : FTableInfoClass(TableInfoClass) {}

TCRTablesInfo::~TCRTablesInfo() = default;

TCRTableInfo* TCRTablesInfo::Add() {
  std::unique_ptr<TCRTableInfo> Item(static_cast<TCRTableInfo*>(FTableInfoClass->Create()));
  Item->FOwner = this;
  Item->FIndex = Count();
  FList.push_back(std::move(Item));
  RebuildLookups();
  return FList.back().get();
}

void TCRTablesInfo::Clear() {
  FList.clear();
  RebuildLookups();
}

void TCRTablesInfo::BeginUpdate() {
  ++FUpdateCount;
}

void TCRTablesInfo::EndUpdate() {
  --FUpdateCount;
  RebuildLookups();
}

TCRTableInfo* TCRTablesInfo::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError(FormatRes(SListIndexError, {Index}));
  return FList[static_cast<size_t>(Index)].get();
}

void TCRTablesInfo::SetItem(int Index, TCRTableInfo* Value) {
  if (Index < 0 || Index >= Count())
    return;
  Value->FOwner = this;
  Value->FIndex = Index;
  FList[static_cast<size_t>(Index)].reset(Value);
  RebuildLookups();
}

int TCRTablesInfo::IndexOf(const TCRTableInfo* TableInfo) const {
  for (size_t I = 0; I < FList.size(); ++I)
    if (FList[I].get() == TableInfo)
      return static_cast<int>(I);
  return -1;
}

int TCRTablesInfo::Compare(StringView A, StringView B) const {
  return FCaseSensitive ? CompareStr(A, B) : AnsiCompareText(A, B);
}

void TCRTablesInfo::RebuildLookup(TLookup& Lookup, bool ByAlias) {
  Lookup.clear();
  for (const auto& Item : FList)
    Lookup.emplace_back(ByAlias ? Item->FTableAlias : Item->FTableName, Item.get());
  std::stable_sort(Lookup.begin(), Lookup.end(),
                   [this](const auto& A, const auto& B) { return Compare(A.first, B.first) < 0; });
}

void TCRTablesInfo::RebuildLookups() {
  if (FUpdateCount > 0)
    return;
  RebuildLookup(FTableNameList, false);
  RebuildLookup(FTableAliasList, true);
}

// During an update the lookups are stale: a linear search.
int TCRTablesInfo::Find(const TLookup& Lookup, StringView Key, bool ByAlias) const {
  if (FUpdateCount > 0) {
    for (const auto& Item : FList)
      if (Compare(ByAlias ? Item->FTableAlias : Item->FTableName, Key) == 0)
        return Item->FIndex;
    return -1;
  }
  const auto It =
      std::lower_bound(Lookup.begin(), Lookup.end(), Key, [this](const auto& Entry, StringView K) {
        return Compare(Entry.first, K) < 0;
      });
  if (It == Lookup.end() || Compare(It->first, Key) != 0)
    return -1;
  return It->second->FIndex;
}

int TCRTablesInfo::IndexByName(StringView TableName) const {
  return Find(FTableNameList, TableName, false);
}

int TCRTablesInfo::IndexByAlias(StringView TableAlias) const {
  return Find(FTableAliasList, TableAlias, true);
}

TCRTableInfo* TCRTablesInfo::FindByName(StringView TableName) const {
  const int Index = IndexByName(TableName);
  return Index < 0 ? nullptr : FList[static_cast<size_t>(Index)].get();
}

TCRTableInfo* TCRTablesInfo::FindByNameAndAlias(StringView TableName, StringView TableAlias) const {
  for (const auto& Item : FList)
    if (Compare(Item->FTableName, TableName) == 0 &&
        (Item->FTableAlias.empty() || Compare(Item->FTableAlias, TableAlias) == 0))
      return Item.get();
  return nullptr;
}

void TCRTablesInfo::SetCaseSensitive(bool Value) {
  FCaseSensitive = Value;
  RebuildLookups();
}

TCRColumnInfo::TCRColumnInfo() = default;
TCRColumnInfo::~TCRColumnInfo() = default;

TCRColumnsInfo::~TCRColumnsInfo() {
  Clear();
}

TCRColumnInfo* TCRColumnsInfo::GetItem(int Index) const {
  return static_cast<TCRColumnInfo*>(static_cast<TObject*>(Items(Index)));
}

// ---------------------------------------------------------------------------
// TSQLInfo: names

TSQLInfo::TSQLInfo(TSQLParserClass ParserClass) : FParserClass(ParserClass) {}

TSQLInfo::~TSQLInfo() = default;

std::unique_ptr<TSQLInfo> TSQLInfo::Create(TClass SQLInfoClass, TSQLParserClass ParserClass) {
  std::unique_ptr<TSQLInfo> Info(static_cast<TSQLInfo*>(SQLInfoClass->Create()));
  Info->FParserClass = ParserClass;
  return Info;
}

void TSQLInfo::ParseExtendedColumnName(TSQLParser* /*Parser*/, int& /*Code*/,
                                       String& /*Lexem*/) const {}

static bool IsUpperLetter(Char Ch) {
  return Ch >= u'A' && Ch <= u'Z';
}

static bool IsLowerLetter(Char Ch) {
  return Ch >= u'a' && Ch <= u'z';
}

bool TSQLInfo::FirstCharNeedsQuotes(Char Ch, TIdentCase IdentCase) const {
  switch (IdentCase) {
  case icUpper:
    return !IsUpperLetter(Ch);
  case icLower:
    return !IsLowerLetter(Ch);
  default:
    return !IsUpperLetter(Ch) && !IsLowerLetter(Ch);
  }
}

bool TSQLInfo::NextCharNeedsQuotes(Char Ch, TIdentCase IdentCase) const {
  if ((Ch >= u'0' && Ch <= u'9') || Ch == u'_' || Ch == u'$')
    return false;
  return FirstCharNeedsQuotes(Ch, IdentCase);
}

bool TSQLInfo::AsBeforeTableAlias() const {
  return true;
}

bool TSQLInfo::SkipTableNamePrefix() const {
  return false;
}

void TSQLInfo::ParseTableNameSuffix(TSQLParser* /*Parser*/, int& /*Code*/, String& /*TableName*/,
                                    String& /*Lexem*/) const {}

Char TSQLInfo::LeftQuote() const {
  return u'"';
}

Char TSQLInfo::RightQuote() const {
  return u'"';
}

TIdentCase TSQLInfo::IdentCase() const {
  return icMixed;
}

bool TSQLInfo::ParamQuoteAllowed() const {
  return true;
}

Char TSQLInfo::ProcedureOverloadSeparator() const {
  return u':';
}

bool TSQLInfo::IsCursorSQLType(int /*Code*/) const {
  return false;
}

bool TSQLInfo::DetectReturningSQLType() const {
  return false;
}

String TSQLInfo::Quote(const String& Value, Char LeftQ, Char RightQ) const {
  if (IsQuoted(Value))
    return Value;
  String Result(1, LeftQ);
  for (const Char Ch : Value) {
    Result += Ch;
    if (Ch == RightQ)
      Result += Ch;
  }
  Result += RightQ;
  return Result;
}

String TSQLInfo::UnQuote(const String& Value) const {
  if (!IsQuoted(Value))
    return Value;
  const Char RightQ = RightQuote();
  String Result;
  for (size_t I = 1; I + 1 < Value.size(); ++I) {
    Result += Value[I];
    if (Value[I] == RightQ && I + 2 < Value.size() && Value[I + 1] == RightQ)
      ++I;
  }
  return Result;
}

bool TSQLInfo::IsQuoted(const String& Value) const {
  return Value.size() >= 2 && Value.front() == LeftQuote() && Value.back() == RightQuote();
}

bool TSQLInfo::QuotesNeeded(const String& Value) const {
  if (Value.empty())
    return false;
  const TIdentCase Case = IdentCase();
  if (FirstCharNeedsQuotes(Value[0], Case))
    return true;
  for (size_t I = 1; I < Value.size(); ++I)
    if (NextCharNeedsQuotes(Value[I], Case))
      return true;
  return false;
}

String TSQLInfo::NormalizeName(const String& Value, bool QuoteNames, bool UnQuoteNames) const {
  return NormalizeName(Value, LeftQuote(), RightQuote(), QuoteNames, UnQuoteNames);
}

size_t TSQLInfo::SeparatorPos(const String& Value, Char Separator, Char LeftQ, Char RightQ) {
  if (Value.empty() || Value[0] != LeftQ)
    return Value.find(Separator);
  for (size_t I = 1; I + 1 < Value.size(); ++I) {
    if (Value[I] != RightQ)
      continue;
    if (Value[I + 1] == RightQ)
      ++I;
    else if (Value[I + 1] == Separator)
      return I + 1;
  }
  return String::npos;
}

String TSQLInfo::NormalizeName(const String& Value, Char LeftQ, Char RightQ, bool QuoteNames,
                               bool UnQuoteNames) const {
  if (Value.empty())
    return String();
  const size_t Dot = SeparatorPos(Value, u'.', LeftQ, RightQ);
  if (Dot != String::npos)
    return NormalizeName(Value.substr(0, Dot), LeftQ, RightQ, QuoteNames, UnQuoteNames) + u'.' +
           NormalizeName(Value.substr(Dot + 1), LeftQ, RightQ, QuoteNames, UnQuoteNames);

  String Name = Value;
  if (!QuoteNames && !IsQuoted(Name)) {
    if (IdentCase() == icUpper)
      Name = AnsiUpperCase(Name);
    else if (IdentCase() == icLower)
      Name = AnsiLowerCase(Name);
  }
  if (!UnQuoteNames && (QuoteNames || QuotesNeeded(Name)))
    return Quote(Name, LeftQ, RightQ);
  Name = UnQuote(Name);
  if (QuoteNames && QuotesNeeded(Name))
    Name = Quote(Name, LeftQ, RightQ);
  return Name;
}

void TSQLInfo::SplitObjectName(const String& Name, TSQLObjectInfo& Info) const {
  Info.Name.clear();
  Info.Schema.clear();
  Info.Catalog.clear();
  Info.DBLink.clear();
  const Char LeftQ = LeftQuote();
  const Char RightQ = RightQuote();
  String* const Parts[] = {&Info.Name, &Info.Schema, &Info.Catalog};
  size_t Part = 0;
  size_t End = Name.size();
  bool InQuotes = false;
  for (size_t I = Name.size(); I-- > 0 && Part < 3;) {
    const Char Ch = Name[I];
    if (InQuotes) {
      if (Ch == LeftQ)
        InQuotes = false;
    } else if (Ch == RightQ) {
      InQuotes = true;
    } else if (Ch == u'.') {
      *Parts[Part++] = Name.substr(I + 1, End - I - 1);
      End = I;
    }
  }
  if (Part < 3)
    *Parts[Part] = Name.substr(0, End);
}

String TSQLInfo::NamesFromList(const TStrings* List, bool NormalizedName,
                               StringView Delimiter) const {
  String Result;
  for (int I = 0; I < List->Count(); ++I) {
    if (I > 0)
      Result += Delimiter;
    Result += NormalizedName ? NormalizeName(List->Strings(I)) : List->Strings(I);
  }
  return Result;
}

void TSQLInfo::NamesToList(const String& Value, TStrings* List, bool NormalizedName) const {
  List->Clear();
  const String Text = Trim(Value);
  size_t Start = 0;
  while (Start <= Text.size()) {
    size_t End = Text.find_first_of(u",;", Start);
    if (End == String::npos)
      End = Text.size();
    String Name = Trim(StringView(Text).substr(Start, End - Start));
    if (NormalizedName)
      Name = NormalizeName(Name, /*QuoteNames=*/false, /*UnQuoteNames=*/true);
    if (!Name.empty())
      List->Add(Name);
    Start = End + 1;
  }
}

String TSQLInfo::Quote(const String& Value) const {
  return Quote(Value, LeftQuote(), RightQuote());
}

String TSQLInfo::QuoteIfNeed(const String& Value) const {
  return QuotesNeeded(Value) ? Quote(Value) : Value;
}

String TSQLInfo::ToStringConst(const String& Value) {
  String Result = u"'";
  for (const Char Ch : Value) {
    Result += Ch;
    if (Ch == u'\'')
      Result += Ch;
  }
  Result += u'\'';
  return Result;
}

// ---------------------------------------------------------------------------
// TSQLInfo: the parse of a SELECT

std::unique_ptr<TSQLParser> TSQLInfo::CreateParser(const String& SQL) const {
  RENOVO_ASSERT(FParserClass);
  std::unique_ptr<TSQLParser> Parser(static_cast<TSQLParser*>(FParserClass->Create()));
  Parser->SetText(SQL);
  Parser->SetOmitBlank(true);
  Parser->SetOmitComment(true);
  // Names and aliases keep the case they are written in.
  Parser->SetUppered(false);
  return Parser;
}

static bool IsKeyword(int Code) {
  return Code >= lxBaseAnd;
}

static bool IsName(int Code) {
  return Code == TokenIdent || IsKeyword(Code);
}

// A comma or a word of a join, which separate the tables of a FROM list.
static bool IsTableSeparator(int Code) {
  switch (Code) {
  case lxComma:
  case lxFull:
  case lxInner:
  case lxJoin:
  case lxLeft:
  case lxOuter:
  case lxRight:
    return true;
  default:
    return false;
  }
}

// Reads past the ")" that closes Depth open parentheses.
static void SkipParentheses(TSQLParser& Parser, int Depth) {
  while (Depth > 0) {
    const int Code = Parser.GetNextToken();
    if (Code == TokenEnd)
      return;
    if (Code == lxOpen)
      ++Depth;
    else if (Code == lxClose)
      --Depth;
  }
}

// Reads from Code to the end of a FROM-list item (an ON condition, a
// function's arguments): to a comma, a join word, ")" or a clause keyword,
// whose code it returns; parenthesised groups are passed whole.
static int SkipToItemEnd(TSQLParser& Parser, int Code) {
  while (Code != TokenEnd && !IsTableSeparator(Code) && Code != lxClose &&
         !Parser.IsClauseLexem(Code)) {
    if (Code == lxOpen)
      SkipParentheses(Parser, 1);
    Code = Parser.GetNextToken();
  }
  return Code;
}

void TSQLInfo::ParseTableList(TSQLParser& Parser, int Code, TCRTablesInfo* TablesInfo) const {
  for (;;) {
    // A ")" ends a nested list; at the top a clause keyword or the end does.
    if (Code == TokenEnd || Code == lxClose || Parser.IsClauseLexem(Code))
      return;
    if (IsTableSeparator(Code)) {
      Code = Parser.GetNextToken();
      continue;
    }
    if (Code == lxOpen) {
      Code = Parser.GetNextToken();
      if (Code == lxSelect || Code == lxWith)
        SkipParentheses(Parser, 1); // a derived table adds nothing
      else
        ParseTableList(Parser, Code, TablesInfo);
      Code = SkipToItemEnd(Parser, Parser.GetNextToken());
      continue;
    }
    if (SkipTableNamePrefix() && Code == 133)
      Code = Parser.GetNextToken();
    if (!IsName(Code)) {
      Code = SkipToItemEnd(Parser, Parser.GetNextToken());
      continue;
    }

    String Name = Parser.Lexem();
    Code = Parser.GetNextToken();
    while (Code == lxDot) {
      Name += u'.';
      Code = Parser.GetNextToken();
      if (!IsName(Code))
        break;
      Name += Parser.Lexem();
      Code = Parser.GetNextToken();
    }
    if (Code == lxAs && AsBeforeTableAlias())
      Code = Parser.GetNextToken();
    String Lexem = Parser.Lexem();
    ParseTableNameSuffix(&Parser, Code, Name, Lexem);
    String Alias;
    const bool AliasWord =
        Code == TokenIdent ||
        (IsKeyword(Code) && Code != lxJoin && Code != lxInner && Code != lxLeft &&
         Code != lxRight && Code != lxFull && Code != lxOn && !Parser.IsClauseLexem(Code));
    if (AliasWord) {
      Alias = Parser.Lexem();
      Code = Parser.GetNextToken();
    }
    // A name followed by "(" was a function call.
    if (Code != lxOpen) {
      Name = NormalizeName(Name);
      Alias = NormalizeName(Alias);
      if (!TablesInfo->FindByNameAndAlias(Name, Alias)) {
        TCRTableInfo* Table = TablesInfo->Add();
        Table->SetTableName(Name);
        Table->SetTableAlias(Alias);
      }
    }
    Code = SkipToItemEnd(Parser, Code);
  }
}

void TSQLInfo::ParseTablesInfo(const String& SQL, TCRTablesInfo* TablesInfo) const {
  std::unique_ptr<TSQLParser> Parser = CreateParser(SQL);
  TablesInfo->BeginUpdate();
  auto EndUpdate = ScopeFinally([&] { TablesInfo->EndUpdate(); });

  int Depth = 0;
  int Code;
  do {
    Code = Parser->GetNextToken();
    if (Code == lxOpen)
      ++Depth;
    else if (Code == lxClose)
      --Depth;
  } while (Code != TokenEnd && !(Depth == 0 && (Code == lxWith || Code == lxSelect)));
  if (Code == TokenEnd)
    return;
  if (Code == lxWith && Parser->ToLexem(lxSelect, /*SkipSubQueries=*/true) == TokenEnd)
    return;
  if (Parser->ToLexem(lxFrom, /*SkipSubQueries=*/true) == TokenEnd)
    return;
  ParseTableList(*Parser, Parser->GetNextToken(), TablesInfo);
}

// What the last token of an expression was, for telling an alias from the
// expression's own words.
static bool EndsOperand(int Code) {
  return Code == TokenIdent || Code == TokenNumber || Code == TokenString || Code == lxClose ||
         IsKeyword(Code);
}

void TSQLInfo::ParseColumnsInfo(const String& SQL, TCRColumnsInfo* ColumnsInfo) const {
  std::unique_ptr<TSQLParser> Parser = CreateParser(SQL);
  Parser->SetQuotedString(true);
  if (Parser->ToLexem(lxSelect, /*SkipSubQueries=*/true) == TokenEnd)
    return;

  int Code = Parser->GetNextToken();
  while (Code != TokenEnd && Code != lxFrom) {
    while (Parser->IsSelectModifier(Code))
      Code = Parser->GetNextToken();

    String Name, Table, Alias, Expr;
    bool IsExpr = true;
    int Prev = TokenEnd;
    if (Code == TokenIdent || Code == lxStar || (IsKeyword(Code) && Code != lxFrom)) {
      IsExpr = false;
      Name = Parser->Lexem();
      Code = Parser->GetNextToken();
      for (int Step = 0; Step < 3 && Code == lxDot; ++Step) {
        Code = Parser->GetNextToken();
        if (!IsName(Code) && Code != lxStar)
          break;
        Table = Table.empty() ? Name : Table + u'.' + Name;
        Name = Parser->Lexem();
        Code = Parser->GetNextToken();
      }
      String Lexem = Parser->Lexem();
      ParseExtendedColumnName(Parser.get(), Code, Lexem);
      if (Code == lxAs)
        Code = Parser->GetNextToken();
      if (IsName(Code) && Code != lxFrom) {
        Alias = Parser->Lexem();
        Code = Parser->GetNextToken();
      }
      if (Code != lxComma && Code != lxFrom && Code != TokenEnd) {
        // More follows: the item is an expression that began with a name.
        IsExpr = true;
        Expr = (Table.empty() ? Name : Table + u'.' + Name) + Alias;
        Alias.clear();
        Prev = TokenIdent;
      } else if (Table.empty() && Parser->IsFunctionOrConst(AnsiUpperCase(Name))) {
        IsExpr = true;
        Expr = Name;
      }
    }

    if (IsExpr) {
      // The rest of the item at depth 0, without blanks; a word right after
      // an operand is the alias candidate until more of the expression
      // follows it.
      int Depth = 0;
      while (Code != TokenEnd && !(Depth == 0 && (Code == lxComma || Code == lxFrom))) {
        if (Depth > 0) {
          if (Code == lxOpen)
            ++Depth;
          else if (Code == lxClose && --Depth == 0) {
            Expr += u')';
            Prev = lxClose;
          }
        } else if (Code == lxAs) {
          Prev = lxAs;
        } else if (IsName(Code) && EndsOperand(Prev)) {
          Expr += Alias;
          Alias = Parser->Lexem();
          Prev = Code;
        } else {
          Expr += Alias;
          Alias.clear();
          Expr += Parser->Lexem();
          if (Code == lxOpen)
            Depth = 1;
          Prev = Code;
        }
        Code = Parser->GetNextToken();
      }
    }

    auto* Column = new TCRColumnInfo();
    ColumnsInfo->Add(static_cast<TObject*>(Column));
    if (IsExpr) {
      Column->Expr = Expr;
    } else {
      Column->Name = NormalizeName(Name, /*QuoteNames=*/false, /*UnQuoteNames=*/true);
      Column->Table = NormalizeName(Table, /*QuoteNames=*/false, /*UnQuoteNames=*/true);
    }
    Column->Alias = NormalizeName(Alias, /*QuoteNames=*/false, /*UnQuoteNames=*/true);
    if (Code == lxComma)
      Code = Parser->GetNextToken();
  }
}

} // namespace renovo

// oracle/provider/OraSQLInfoUni.cpp - the Oracle dialect of the SQL
// information.
#include "oracle/provider/OraSQLInfoUni.h"

#include "oracle/client/OraParserUni.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOCISQLInfo, TSQLInfo)

TOCISQLInfo::~TOCISQLInfo() = default;

bool TOCISQLInfo::NextCharNeedsQuotes(Char Ch, TIdentCase IdentCase) const {
  return Ch != u'#' && TSQLInfo::NextCharNeedsQuotes(Ch, IdentCase);
}

bool TOCISQLInfo::AsBeforeTableAlias() const {
  return false;
}

static bool IsNamePart(int Code) {
  return Code == TokenIdent || Code >= lxBaseAnd;
}

void TOCISQLInfo::ParseTableNameSuffix(TSQLParser* Parser, int& Code, String& TableName,
                                       String& Lexem) const {
  if (Code == lxAt) {
    Code = Parser->GetNextToken();
    if (IsNamePart(Code)) {
      TableName += u'@';
      // A name part and a dot alternate: "@" link ["." part]...
      bool AfterDot = true;
      while ((AfterDot && IsNamePart(Code)) || (!AfterDot && Code == lxDot)) {
        TableName += Parser->Lexem();
        AfterDot = !AfterDot;
        Code = Parser->GetNextToken();
      }
    }
  }
  if (Code == lxPARTITION) {
    Code = Parser->GetNextToken();
    if (Code == lxOpen) {
      for (int Depth = 1; Depth > 0 && Code != TokenEnd;) {
        Code = Parser->GetNextToken();
        if (Code == lxOpen)
          ++Depth;
        else if (Code == lxClose)
          --Depth;
      }
      Code = Parser->GetNextToken();
    }
  }
  Lexem = Parser->Lexem();
}

TIdentCase TOCISQLInfo::IdentCase() const {
  return icUpper;
}

String TOCISQLInfo::NormalizeName(const String& Value, Char LeftQ, Char RightQ, bool QuoteNames,
                                  bool UnQuoteNames) const {
  if (Value.empty())
    return String();
  for (const Char Separator : {u'.', u'@'}) {
    const size_t Pos = SeparatorPos(Value, Separator, LeftQ, RightQ);
    if (Pos != String::npos)
      return NormalizeName(Value.substr(0, Pos), LeftQ, RightQ, QuoteNames, UnQuoteNames) +
             Separator +
             NormalizeName(Value.substr(Pos + 1), LeftQ, RightQ, QuoteNames, UnQuoteNames);
  }
  const String Name = IsQuoted(Value) || QuoteNames ? Value : AnsiUpperCase(Value);
  if (UnQuoteNames || (!QuoteNames && !QuotesNeeded(Name)))
    return UnQuote(Name);
  return Quote(Name, LeftQ, RightQ);
}

void TOCISQLInfo::SplitObjectName(const String& Name, TSQLObjectInfo& Info) const {
  Info.Name.clear();
  Info.Schema.clear();
  Info.Catalog.clear();
  Info.DBLink.clear();
  bool InQuotes = false;
  bool FirstPart = true;
  size_t Start = 0;
  // The part since the last separator becomes the name; the name before it
  // moves to the schema.
  auto TakePart = [&](size_t End) {
    if (!FirstPart)
      Info.Schema = Info.Name;
    Info.Name = Name.substr(Start, End - Start);
    FirstPart = false;
    Start = End + 1;
  };
  for (size_t I = 0; I < Name.size(); ++I) {
    const Char Ch = Name[I];
    if (Ch == u'"')
      InQuotes = !InQuotes;
    else if (InQuotes)
      continue;
    else if (Ch == u'.')
      TakePart(I);
    else if (Ch == u'@') {
      TakePart(I);
      Info.DBLink = Name.substr(I + 1);
      return;
    }
  }
  TakePart(Name.size());
}

bool TOCISQLInfo::ParseSPName(const String& FullName, String& Name, int& Overload) {
  Name = FullName;
  Overload = 0;
  size_t Colon = String::npos;
  for (size_t I = FullName.size(); I-- > 0;) {
    const Char Ch = FullName[I];
    if (Ch == u'"' || Ch == u'.')
      break;
    if (Ch != u':')
      continue;
    if (Colon != String::npos)
      return false;
    Colon = I;
  }
  if (Colon == String::npos)
    return true;
  int Number = 0;
  if (!TryStrToInt(Trim(StringView(FullName).substr(Colon + 1)), Number))
    return false;
  Name = Trim(StringView(FullName).substr(0, Colon));
  Overload = Number;
  return true;
}

String TOCISQLInfo::GetFinalSPName(const String& Name, int Overload) {
  if (Name.empty() || Overload <= 0)
    return Name;
  String BaseName;
  int OldOverload = 0;
  if (!ParseSPName(Name, BaseName, OldOverload))
    BaseName = Name;
  return BaseName + u':' + IntToStr(Overload);
}

} // namespace renovo

// testing/oraserver/OraScript.cpp - reading the script and matching answers.
#include "testing/oraserver/OraScript.h"

#include "rtl/SysUtils.h"
#include "testing/oraserver/OraSqlTranslate.h"
#include "testing/oraserver/TtcBuffer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace renovo::oraserver {

bool TScriptAnswer::IsOut(int Position) const {
  for (const auto& O : Outs)
    if (O.first == Position)
      return true;
  return false;
}

static std::string Trimmed(std::string_view S) {
  size_t B = 0, E = S.size();
  while (B < E && (S[B] == ' ' || S[B] == '\t' || S[B] == '\r'))
    ++B;
  while (E > B && (S[E - 1] == ' ' || S[E - 1] == '\t' || S[E - 1] == '\r'))
    --E;
  return std::string(S.substr(B, E - B));
}

// Splits "word rest" at the first blank.
static std::pair<std::string, std::string> Head(const std::string& Line) {
  const size_t Sp = Line.find_first_of(" \t");
  if (Sp == std::string::npos)
    return {Line, {}};
  return {Line.substr(0, Sp), Trimmed(Line.substr(Sp + 1))};
}

static long ParseLong(const std::string& Text, const std::string& Where) {
  try {
    size_t Used = 0;
    const long V = std::stol(Text, &Used);
    if (Used == Text.size())
      return V;
  } catch (const std::exception&) {
  }
  throw Exception(Utf8ToString(Where + ": expected a number, found \"" + Text + "\""));
}

TOraScript TOraScript::Parse(std::string_view Text, const std::string& Origin) {
  TOraScript S;
  std::istringstream In{std::string(Text)};
  std::string Raw;
  int LineNo = 0;
  TScriptAnswer* Current = nullptr;
  while (std::getline(In, Raw)) {
    ++LineNo;
    const std::string Line = Trimmed(Raw);
    if (Line.empty() || Line[0] == '#')
      continue;
    const std::string Where = Origin + ", line " + std::to_string(LineNo);
    const auto Parts = Head(Line);
    const std::string& Word = Parts.first;
    const std::string& Rest = Parts.second;
    auto NeedAnswer = [&]() -> TScriptAnswer& {
      if (!Current)
        throw Exception(Utf8ToString(Where + ": \"" + Word + "\" outside an answer"));
      return *Current;
    };
    if (Word == "sql") {
      S.FStartupSql.push_back(Rest);
      Current = nullptr;
    } else if (Word == "answer") {
      auto [Mode, Sql] = Head(Rest);
      if ((Mode != "exact" && Mode != "prefix") || Sql.empty())
        throw Exception(Utf8ToString(Where + ": expected \"answer exact|prefix <SQL>\""));
      S.FAnswers.emplace_back();
      Current = &S.FAnswers.back();
      Current->Prefix = Mode == "prefix";
      Current->Match = NormalizeSql(Sql);
    } else if (Word == "column") {
      auto [Name, Type] = Head(Rest);
      if (Type.empty())
        throw Exception(Utf8ToString(Where + ": expected \"column <NAME> <TYPE>\""));
      NeedAnswer().Columns.push_back({Name, Type});
    } else if (Word == "row") {
      TScriptAnswer& A = NeedAnswer();
      std::vector<std::optional<std::string>> Row;
      size_t Start = 0;
      for (;;) {
        const size_t Bar = Rest.find('|', Start);
        const std::string V = Trimmed(std::string_view(Rest).substr(Start, Bar - Start));
        Row.push_back(V == "\\N" ? std::nullopt : std::optional<std::string>(V));
        if (Bar == std::string::npos)
          break;
        Start = Bar + 1;
      }
      if (Row.size() != A.Columns.size())
        throw Exception(Utf8ToString(Where + ": row has " + std::to_string(Row.size()) +
                                     " values for " + std::to_string(A.Columns.size()) +
                                     " columns"));
      A.Rows.push_back(std::move(Row));
    } else if (Word == "out") {
      auto [Pos, Value] = Head(Rest);
      NeedAnswer().Outs.push_back(
          {static_cast<int>(ParseLong(Pos, Where)),
           Value == "\\N" ? std::nullopt : std::optional<std::string>(Value)});
    } else if (Word == "rows") {
      NeedAnswer().RowsAffected = ParseLong(Rest, Where);
    } else if (Word == "error") {
      auto [Num, Msg] = Head(Rest);
      NeedAnswer().ErrorNumber = static_cast<int>(ParseLong(Num, Where));
      Current->ErrorText = Msg;
    } else if (Word == "sleep") {
      try {
        NeedAnswer().SleepSeconds = std::stod(Rest);
      } catch (const std::exception&) {
        throw Exception(Utf8ToString(Where + ": expected seconds, found \"" + Rest + "\""));
      }
    } else if (Word == "run") {
      NeedAnswer().RunInDatabase = true;
    } else if (Word == "warning" || Word == "parameter" || Word == "piggyback") {
      auto [Num, Msg] = Head(Rest);
      const TExtraMessage::TKind Kind = Word == "warning"     ? TExtraMessage::emWarning
                                        : Word == "parameter" ? TExtraMessage::emParameter
                                                              : TExtraMessage::emPiggyback;
      const int N = static_cast<int>(ParseLong(Num, Where));
      if (Kind == TExtraMessage::emPiggyback && N != 1 && N != 2 && N != 3 && N != 5 && N != 7 &&
          N != 9 && N != 10)
        throw Exception(Utf8ToString(Where + ": unsupported piggyback opcode " + Num));
      NeedAnswer().Extras.push_back({Kind, N, Msg});
    } else if (Word == "split") {
      TScriptAnswer& A = NeedAnswer();
      std::string Item;
      std::istringstream Items(Rest);
      while (std::getline(Items, Item, ','))
        A.SplitAt.push_back(static_cast<size_t>(ParseLong(Trimmed(Item), Where)));
    } else if (Word == "close-after") {
      NeedAnswer().CloseAfter = ParseLong(Rest, Where);
    } else if (Word == "lob-length-surplus") {
      S.FLobLengthSurplus = ParseLong(Rest, Where);
      Current = nullptr;
    } else if (Word == "marker-after") {
      NeedAnswer().MarkerAfter = ParseLong(Rest, Where);
    } else {
      throw Exception(Utf8ToString(Where + ": unknown directive \"" + Word + "\""));
    }
  }
  return S;
}

TOraScript TOraScript::Load(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In)
    throw Exception(Utf8ToString("cannot open the script " + Path));
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  TOraScript S = Parse(Text, Path);
  const size_t Slash = Path.rfind('/');
  S.FBaseDir = Slash == std::string::npos ? "." : Path.substr(0, Slash);
  return S;
}

TOraScript TOraScript::Builtin() {
  static const char Text[] = R"(
answer prefix ALTER SESSION
answer prefix SET
answer exact SELECT DBTIMEZONE FROM DUAL
column DBTIMEZONE VARCHAR2(6)
row +00:00
)";
  return Parse(Text, "built-in script");
}

void TOraScript::Merge(const TOraScript& Other) {
  FStartupSql.insert(FStartupSql.end(), Other.FStartupSql.begin(), Other.FStartupSql.end());
  FAnswers.insert(FAnswers.begin(), Other.FAnswers.begin(), Other.FAnswers.end());
  if (!Other.FBaseDir.empty())
    FBaseDir = Other.FBaseDir;
  if (Other.FLobLengthSurplus != 0)
    FLobLengthSurplus = Other.FLobLengthSurplus;
}

// The first character of NormalizeSql(Sql), read from its first token
// alone; 0 when the first bytes hold no whole first token.
static char NormalFirst(std::string_view Sql) {
  constexpr size_t Head = 256;
  try {
    for (const TSqlToken& T : TokenizeSql(Sql.substr(0, Head))) {
      if (T.Kind == tkBlank)
        continue;
      const std::string& Normal = T.Kind == tkWord || T.Kind == tkBind ? T.Upper : T.Text;
      return T.Offset + T.Text.size() < Head && !Normal.empty() ? Normal[0] : 0;
    }
  } catch (const EOraReply&) {
  }
  return 0;
}

const TScriptAnswer* TOraScript::Find(std::string_view Sql) const {
  if (FAnswers.empty())
    return nullptr;
  // A text that begins otherwise than every answer has none: a long text (a
  // block of many statements) is then never normalized.
  if (const char First = NormalFirst(Sql);
      First && std::none_of(FAnswers.begin(), FAnswers.end(), [&](const TScriptAnswer& A) {
        return A.Match.empty() || A.Match[0] == First;
      }))
    return nullptr;
  return FindNormalized(NormalizeSql(Sql));
}

const TScriptAnswer* TOraScript::FindNormalized(const std::string& N) const {
  for (const TScriptAnswer& A : FAnswers)
    if (A.Prefix ? N.compare(0, A.Match.size(), A.Match) == 0 : N == A.Match)
      return &A;
  return nullptr;
}

} // namespace renovo::oraserver

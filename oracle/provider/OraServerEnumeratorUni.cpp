// oracle/provider/OraServerEnumeratorUni.cpp - the aliases of tnsnames.ora.
#include "oracle/provider/OraServerEnumeratorUni.h"

#include "core/CRParser.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "platform/CodePages.h"
#include "platform/Files.h"
#include "rtl/Streams.h"
#include "rtl/StringLists.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TOraServerEnumerator, TCRServerEnumerator)

namespace {

constexpr StringView TNSFileName = u"tnsnames.ora";

bool EndsWithDelimiter(const String& Dir) {
  return !Dir.empty() && (Dir.back() == u'\\' || Dir.back() == u'/');
}

// The lines of an existing file, read as text of the ANSI code page.
void LoadLines(const String& FileName, TStrings& Lines) {
  TMemoryStream Stream;
  Stream.LoadFromFile(FileName);
  Lines.SetText(AnsiToString(std::string_view(static_cast<const char*>(Stream.Memory()),
                                              static_cast<size_t>(Stream.Size()))));
}

// Whether Line includes a file: it holds IFILE (in any case) without a "#"
// before it.
bool IsInclude(const String& Line) {
  const size_t At = UpperCase(Line).find(u"IFILE");
  return At != String::npos && Line.find(u'#') > At;
}

// Replaces each include line by the lines of the file it names, walking on
// into what was inserted; ends at the first include of a file already read
// (a cycle), and then drops the includes not expanded, which would read as
// aliases otherwise.
void ExpandIncludes(const String& MainFile, TStrings& Lines) {
  const String MainDir = PathDirectoryPart(MainFile);
  std::vector<String> Read = {PathExpand(MainFile)};
  for (int I = 0; I < Lines.Count();) {
    const String Line = Lines.Strings(I);
    if (!IsInclude(Line)) {
      ++I;
      continue;
    }
    const size_t Eq = Line.find(u'=');
    const String Name = Eq == String::npos ? String() : Trim(StringView(Line).substr(Eq + 1));
    Lines.Delete(I);
    if (Name.empty())
      continue;
    const String File = PathExpand(PathIsRooted(Name) ? Name : PathJoin(MainDir, Name));
    if (std::find(Read.begin(), Read.end(), File) != Read.end()) {
      for (int J = Lines.Count() - 1; J >= I; --J)
        if (IsInclude(Lines.Strings(J)))
          Lines.Delete(J);
      break;
    }
    Read.push_back(File);
    if (!FileSystem().FileExists(File))
      continue;
    TStringList Included;
    LoadLines(File, Included);
    for (int J = 0; J < Included.Count(); ++J)
      Lines.Insert(I + J, Included.Strings(J));
  }
}

// The aliases: the names before "=" (or between ",") outside brackets; an
// "=" or "," with no name before it names nothing.
void CollectAliases(const String& Text, TStrings& List) {
  TTNSParser Parser(Text);
  Parser.SetOmitBlank(true);
  Parser.SetOmitComment(true);
  int Depth = 0;
  String Alias;
  String Lexem;
  for (int Code = Parser.GetNext(Lexem); Code != TokenEnd; Code = Parser.GetNext(Lexem)) {
    if (Code == lxOpen) {
      ++Depth;
    } else if (Code == lxClose) {
      --Depth;
    } else if (Depth == 0) {
      if (Code == TokenIdent || Code == TokenNumber || Code == lxMinus || Code == lxDot) {
        Alias += Lexem;
      } else if (Code == lxEqual || Code == lxComma) {
        if (!Alias.empty())
          List.Add(Alias);
        Alias.clear();
      }
    }
  }
}

} // namespace

String JoinPath(const String& Dir, const String& Name) {
  if (Dir.empty() || EndsWithDelimiter(Dir))
    return Dir + Name;
  return Dir + PathDelim + Name;
}

TOraServerEnumerator::TOraServerEnumerator() = default;
TOraServerEnumerator::~TOraServerEnumerator() = default;

constinit const TPropInfo TOraServerEnumerator::PropInfos[] = {
    PropMember<&TOraServerEnumerator::FHomeName>(prHomeName),
    PropMember<&TOraServerEnumerator::FDirect>(prDirect, paSet),
};
constinit const TPropTable TOraServerEnumerator::PropTable = {&TCRServerEnumerator::PropTable,
                                                              PropInfos, std::size(PropInfos)};

String TOraServerEnumerator::GetTNSFileName(const TOracleHome* Home) {
  std::vector<String> Candidates;
  if (!Home->TNSPath().empty())
    Candidates.push_back(JoinPath(Home->TNSPath(), String(TNSFileName)));
  if (!Home->Path().empty()) {
    Candidates.push_back(
        JoinPath(JoinPath(JoinPath(Home->Path(), u"network"), u"admin"), String(TNSFileName)));
    Candidates.push_back(
        JoinPath(JoinPath(JoinPath(Home->Path(), u"net80"), u"admin"), String(TNSFileName)));
  }
  for (const String& Candidate : Candidates)
    if (FileSystem().FileExists(Candidate))
      return Candidate;
  return String();
}

void TOraServerEnumerator::GetServerList(TStrings* List) {
  TCRServerEnumerator::GetServerList(List);
  if (FDirect)
    return;
  TOracleHome* Home = OracleHomes->FindHome(FHomeName);
  if (!Home)
    return;
  const String FileName = GetTNSFileName(Home);
  if (FileName.empty())
    return;
  TStringList Lines;
  LoadLines(FileName, Lines);
  ExpandIncludes(FileName, Lines);
  List->Clear();
  String Text;
  for (int I = 0; I < Lines.Count(); ++I)
    Text += Lines.Strings(I) + u"\n";
  CollectAliases(Text, *List);
}

} // namespace renovo

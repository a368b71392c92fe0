// platform/Files.cpp - what every OS shares of the file services: the seam
// that lets tests replace them, error texts, wildcard matching and the path
// helpers, which work on the text alone.
#include "platform/Files.h"

#include "platform/SeamPrivate.h"

#include <algorithm>
#include <vector>

namespace renovo {

TFileSystem::~TFileSystem() = default;

static TSeam<TFileSystem> FileSystemSeam;

TFileSystem& FileSystem() {
  return FileSystemSeam.Get();
}

TFileSystem* SetFileSystem(TFileSystem* Fs) {
  return FileSystemSeam.Set(Fs);
}

bool PathMatchesMask(StringView Name, StringView Mask) {
  if (Mask == u"*.*")
    Mask = u"*";
  // Greedy matching with one back-tracking point: the last "*" seen.
  size_t N = 0, M = 0, StarM = StringView::npos, StarN = 0;
  while (N < Name.size()) {
    if (M < Mask.size() && (Mask[M] == u'?' || Mask[M] == Name[N])) {
      ++N;
      ++M;
    } else if (M < Mask.size() && Mask[M] == u'*') {
      StarM = M++;
      StarN = N;
    } else if (StarM != StringView::npos) {
      M = StarM + 1;
      N = ++StarN;
    } else {
      return false;
    }
  }
  while (M < Mask.size() && Mask[M] == u'*')
    ++M;
  return M == Mask.size();
}

#ifdef _WIN32
static constexpr bool WindowsPaths = true;
#else
static constexpr bool WindowsPaths = false;
#endif

bool IsPathDelimiter(Char C) {
  return C == u'/' || (WindowsPaths && C == u'\\');
}

static bool IsDriveLetter(Char C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
}

// Whether Path begins with a drive ("C:").
static bool HasDrive(StringView Path) {
  return WindowsPaths && Path.size() >= 2 && Path[1] == u':' && IsDriveLetter(Path[0]);
}

// The length of Path's root: "/" (or a lone "\" on Windows), "C:\", "C:" or
// "\\server\share\" (as much of it as Path has); 0 for a relative path.
static size_t RootLength(StringView Path) {
  if (HasDrive(Path))
    return Path.size() >= 3 && IsPathDelimiter(Path[2]) ? 3 : 2;
  if (Path.empty() || !IsPathDelimiter(Path[0]))
    return 0;
  if (!WindowsPaths || Path.size() < 2 || !IsPathDelimiter(Path[1]))
    return 1;
  size_t I = 2; // past the server's name, then past the share's
  for (int Name = 0; Name < 2 && I < Path.size(); ++Name) {
    while (I < Path.size() && !IsPathDelimiter(Path[I]))
      ++I;
    if (I < Path.size())
      ++I;
  }
  return I;
}

String PathWithDelimiter(StringView Path) {
  String Out(Path);
  if (Out.empty() || !IsPathDelimiter(Out.back()))
    Out.push_back(PathDelim);
  return Out;
}

String PathWithoutDelimiter(StringView Path) {
  const size_t Keep = std::max<size_t>(RootLength(Path), 1);
  size_t N = Path.size();
  while (N > Keep && IsPathDelimiter(Path[N - 1]))
    --N;
  return String(Path.substr(0, N));
}

static size_t NameStart(StringView FileName) {
  size_t I = FileName.size();
  while (I > 0 && !IsPathDelimiter(FileName[I - 1]))
    --I;
  return std::max(I, RootLength(FileName));
}

String PathDirectoryPart(StringView FileName) {
  return String(FileName.substr(0, NameStart(FileName)));
}

String PathFileName(StringView FileName) {
  return String(FileName.substr(NameStart(FileName)));
}

// Position of the extension's dot in FileName, or npos.
static size_t ExtensionStart(StringView FileName) {
  const size_t Start = NameStart(FileName);
  const size_t Dot = FileName.rfind(u'.');
  return Dot == StringView::npos || Dot <= Start ? StringView::npos : Dot;
}

String PathExtension(StringView FileName) {
  const size_t Dot = ExtensionStart(FileName);
  return Dot == StringView::npos ? String() : String(FileName.substr(Dot));
}

String PathChangeExtension(StringView FileName, StringView Extension) {
  const size_t Dot = ExtensionStart(FileName);
  String Out(FileName.substr(0, Dot == StringView::npos ? FileName.size() : Dot));
  Out += Extension;
  return Out;
}

String PathJoin(StringView Dir, StringView Name) {
  if (Dir.empty())
    return String(Name);
  return PathWithDelimiter(Dir) + String(Name);
}

bool PathIsRooted(StringView FileName) {
  return RootLength(FileName) > 0;
}

// FileName with a whole root: a relative name is put under the current
// directory; on Windows a name rooted by a lone delimiter goes to the current
// directory's drive or share, and "X:name" under the current directory when
// that is on drive X, else under "X:\".
static String WithWholeRoot(StringView FileName) {
  const size_t Root = RootLength(FileName);
  const bool DriveRelative = HasDrive(FileName) && Root == 2;
  if (Root > 1 && !DriveRelative)
    return String(FileName);
  if (Root == 1 && !WindowsPaths)
    return String(FileName);
  String Current;
  if (FileSystem().GetCurrentDir(Current) != 0 || RootLength(Current) == 0)
    Current = String(1, PathDelim);
  if (Root == 0)
    return PathWithDelimiter(Current) + String(FileName);
  if (Root == 1)
    return Current.substr(0, RootLength(Current)) + String(FileName);
  if (HasDrive(Current) && (Current[0] | 0x20) == (FileName[0] | 0x20))
    return PathWithDelimiter(Current) + String(FileName.substr(2));
  return String(FileName.substr(0, 2)) + PathDelim + String(FileName.substr(2));
}

String PathExpand(StringView FileName) {
  const String Full = WithWholeRoot(FileName);
  const size_t Root = RootLength(Full);
  String Out = Full.substr(0, Root);
  for (Char& C : Out)
    if (IsPathDelimiter(C))
      C = PathDelim;
  if (Out.empty() || !IsPathDelimiter(Out.back()))
    Out.push_back(PathDelim);
  std::vector<StringView> Parts;
  const StringView Text(Full);
  size_t I = Root;
  while (I < Text.size()) {
    size_t J = I;
    while (J < Text.size() && !IsPathDelimiter(Text[J]))
      ++J;
    const StringView Part = Text.substr(I, J - I);
    if (Part == u"..") {
      if (!Parts.empty())
        Parts.pop_back();
    } else if (!Part.empty() && Part != u".") {
      Parts.push_back(Part);
    }
    I = J + 1;
  }
  for (size_t K = 0; K < Parts.size(); ++K) {
    if (K > 0)
      Out.push_back(PathDelim);
    Out += Parts[K];
  }
  if (!FileName.empty() && IsPathDelimiter(FileName.back()) && !Parts.empty())
    Out.push_back(PathDelim);
  return Out;
}

} // namespace renovo

// platform/Files.cpp - what every OS shares of the file services: the seam
// that lets tests replace them, error texts, wildcard matching and the path
// helpers, which work on the text alone.
#include "platform/Files.h"

#include "platform/SeamPrivate.h"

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

bool IsPathDelimiter(Char C) {
  return C == PathDelim;
}

String PathWithDelimiter(StringView Path) {
  String Out(Path);
  if (Out.empty() || !IsPathDelimiter(Out.back()))
    Out.push_back(PathDelim);
  return Out;
}

String PathWithoutDelimiter(StringView Path) {
  size_t N = Path.size();
  while (N > 1 && IsPathDelimiter(Path[N - 1]))
    --N;
  return String(Path.substr(0, N));
}

static size_t NameStart(StringView FileName) {
  size_t I = FileName.size();
  while (I > 0 && !IsPathDelimiter(FileName[I - 1]))
    --I;
  return I;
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

String PathExpand(StringView FileName) {
  String Full;
  if (FileName.empty() || !IsPathDelimiter(FileName[0])) {
    if (FileSystem().GetCurrentDir(Full) != 0)
      Full = u"/";
    Full = PathWithDelimiter(Full);
  }
  Full += FileName;
  std::vector<StringView> Parts;
  const StringView Text(Full);
  size_t I = 0;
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
  String Out;
  for (StringView Part : Parts) {
    Out.push_back(PathDelim);
    Out += Part;
  }
  if (Out.empty() || (!FileName.empty() && IsPathDelimiter(FileName.back()) && !Parts.empty()))
    Out.push_back(PathDelim);
  return Out;
}

} // namespace renovo

// rtl/IniFiles.h - ini files: named sections of Key=Value lines in a UTF-8
// text file, read and written through the file seam.
#pragma once

#include "rtl/SysUtils.h"

#include <memory>
#include <string>
#include <vector>

namespace renovo {

class TStrings;

RENOVO_DECLARE_EXCEPTION(EIniFileException, Exception)

// One ini file. The file is read once, when the object is created; every
// write replaces the file at once and atomically (a temporary file beside it
// is written, flushed and moved over the file, then the directory is synced),
// so a failed write leaves the previous file whole. A failed write raises
// EIniFileException SIniFileWriteError and leaves this object as it was.
// The new file keeps the permission bits of the one it replaces, and its owner
// and group where the process may give them; a file written for the first
// time gets the default mode.
//
// Format: "[Section]" lines open sections; "Key=Value" lines inside a section
// are entries; lines starting with ';' are comments. Names and values are
// trimmed of blanks, and names are matched without regard to case. When a
// value is enclosed in one pair of double quotes, reading removes that pair,
// as the Windows profile functions do; writing adds such a pair to a value
// that would otherwise lose blanks or quotes at either end, so every value
// reads back as written. Comments, blank lines and lines of no known form are
// kept byte for byte when the file is rewritten, as are the line ends and a
// UTF-8 byte order mark. A section named twice counts from its first header;
// a key named twice in a section counts from its first line.
//
// A missing file, section or key reads as the default; a write creates them.
// A file that exists but cannot be read raises EFOpenError or EReadError when
// the object is created. Not safe for concurrent use.
class TIniFile : public TObject {
  RENOVO_CLASS(TIniFile)
public:
  explicit TIniFile(const String& FileName);
  ~TIniFile() override;
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const String& FileName() const { return FFileName; }

  String ReadString(StringView Section, StringView Ident, StringView Default);
  // Decimal or hexadecimal ("0x", "$"); Default when absent or not a number.
  int32_t ReadInteger(StringView Section, StringView Ident, int32_t Default);
  // "1"/"0", any other integer (non-zero is true) or "True"/"False";
  // Default when absent or neither.
  bool ReadBool(StringView Section, StringView Ident, bool Default);

  // Section and key names must be storable: a section name without ']' or a
  // line break, a key name that is not empty, holds no '=' or line break and
  // does not start with ';' or '['; a value without line breaks. Anything else
  // raises EIniFileException before the file is touched.
  void WriteString(StringView Section, StringView Ident, StringView Value);
  // Whether WriteString takes Value: it holds no line break.
  static bool IsStorableValue(StringView Value);
  void WriteInteger(StringView Section, StringView Ident, int32_t Value);
  // Writes "1" or "0".
  void WriteBool(StringView Section, StringView Ident, bool Value);

  // Section names in file order.
  std::vector<String> ReadSections();
  // Key names of Section in file order; empty when the section is missing.
  std::vector<String> ReadSection(StringView Section);
  // "Key=Value" texts of Section, values as ReadString gives them.
  std::vector<String> ReadSectionValues(StringView Section);
  // The same three lists into Strings, which is cleared first.
  void ReadSections(TStrings* Strings);
  void ReadSection(StringView Section, TStrings* Strings);
  void ReadSectionValues(StringView Section, TStrings* Strings);

  bool SectionExists(StringView Section);
  bool ValueExists(StringView Section, StringView Ident);

  // Remove a section (every header of that name and its lines) or a key (every
  // line of it in the section). Nothing is written when nothing matched.
  void EraseSection(StringView Section);
  void DeleteKey(StringView Section, StringView Ident);

  // Writes the contents to the file as they stand (creating it when missing).
  void UpdateFile();

  // The file's lines; opaque outside IniFiles.cpp.
  struct TLines;

private:
  void Commit(std::unique_ptr<TLines> Lines);

  String FFileName;
  std::unique_ptr<TLines> FLines;
};

} // namespace renovo

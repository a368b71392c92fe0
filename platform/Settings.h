// platform/Settings.h - the settings store: hierarchical keys with string and
// integer values under two roots, kept in one text file, or in the registry
// on Windows.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <memory>
#include <vector>

namespace renovo {

enum TSettingsRoot : uint8_t { srLocalMachine, srCurrentUser };
enum TSettingsValueKind : uint8_t { svString, svInteger };

struct TSettingsValue {
  TSettingsValueKind Kind = svString;
  String Text;         // svString
  int32_t Integer = 0; // svInteger
};

// A settings file. Keys are paths below a root, with "\" between the names
// ("SOFTWARE\ORACLE\KEY_Home1"; "" is the root itself); key and value names
// compare without regard to case and keep the case they were created with;
// the empty value name is the key's default value. Every operation reads the
// file anew, so it sees what other processes wrote; a missing file is an
// empty store. Every change is one transaction: under an exclusive lock on
// Path + ".lock" the file is read, changed, written to Path + ".tmp" (which
// takes the permissions, owner and group of Path as far as the process may
// give them), flushed, and renamed over Path, so the file is whole at every
// moment, keeps who may read it, and concurrent writers lose nothing. Reads
// share the lock, so that no reader holds the file open while it is replaced
// (Windows refuses that). File access goes through the file seam.
//
// Operations answer 0 or an errno value: ENOENT for a missing key or value,
// EINVAL for a bad name or a file that is not a settings file (which is then
// never overwritten), EACCES for a change to a read-only store, EROFS for a
// change to a store without a file, EBUSY when the lock stays taken.
// Safe to use from several threads.
class TSettingsStore {
public:
  // Path empty: an empty store that refuses changes.
  TSettingsStore(String Path, bool ReadOnly);
  virtual ~TSettingsStore();
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  const String& Path() const { return FPath; }
  bool ReadOnly() const { return FReadOnly; }

  virtual int KeyExists(TSettingsRoot Root, StringView Key, bool& Exists);
  // Creates the key and the keys above it; an existing key is left as it is.
  virtual int CreateKey(TSettingsRoot Root, StringView Key);
  // Deletes the key with its values and every key below it. A root cannot be deleted.
  virtual int DeleteKey(TSettingsRoot Root, StringView Key);
  virtual int GetSubKeyNames(TSettingsRoot Root, StringView Key, std::vector<String>& Names);
  virtual int GetValueNames(TSettingsRoot Root, StringView Key, std::vector<String>& Names);
  virtual int ReadValue(TSettingsRoot Root, StringView Key, StringView Name, TSettingsValue& Value);
  // Writes the value, creating the key (and the keys above it) when missing.
  virtual int WriteValue(TSettingsRoot Root, StringView Key, StringView Name,
                         const TSettingsValue& Value);
  virtual int DeleteValue(TSettingsRoot Root, StringView Key, StringView Name);

  struct TNode; // a key of the parsed file; defined in Settings.cpp

private:
  int Load(TNode& Roots);
  // Loads the store into Roots and finds Key; ENOENT when it does not exist.
  int Find(TNode& Roots, TSettingsRoot Root, StringView Key, TNode*& Node);
  int Change(const std::function<int(TNode& Roots)>& Edit);
  String FPath;
  bool FReadOnly;
};

// The system's own settings store, where it has one: on Windows the registry
// (the roots are HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, as a 32-bit
// program sees them). It takes the same names, answers the same codes and
// reads and writes the same values as a settings file (strings as REG_SZ,
// integers as REG_DWORD; a value of another registry type reads as EINVAL),
// has no Path, and changes take effect at once, one call at a time. nullptr
// where the system has no such store.
std::unique_ptr<TSettingsStore> MakeSystemSettings(bool ReadOnly);

// The process's settings store, read-write, unless a test replaced it: the
// file that the environment variable RENOVO_SETTINGS names when the platform
// library starts; without the variable the system's store, and where there is
// none, an empty store that refuses changes.
TSettingsStore& Settings();
// Installs Store (not owned; nullptr restores the process's) and returns the previous one.
TSettingsStore* SetSettings(TSettingsStore* Store);

} // namespace renovo

// platform/SettingsWin.cpp - the settings store on the Windows registry:
// RegCreateKeyExW, RegOpenKeyExW, RegSetValueExW, RegQueryValueExW, the
// enumerations and RegDeleteTreeW. Every call is one registry operation, so
// other processes see a change at once and the store needs no lock of its own.
#include "platform/Locale.h"
#include "platform/Settings.h"
#include "platform/SettingsPrivate.h"
#include "platform/WinPrivate.h"

#include <algorithm>
#include <cerrno>

namespace renovo {

static HKEY RootKey(TSettingsRoot Root) {
  return Root == srLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

static int FromRegistry(LSTATUS Code) {
  // A key another process deleted while it was open is gone as well.
  return Code == ERROR_KEY_DELETED ? ENOENT : ErrnoFromWin32(static_cast<DWORD>(Code));
}

// The key path in the registry's own form: the names joined by "\", without
// the empty ones, which the registry refuses.
static int RegistryPath(StringView Key, String& Path, bool NeedName = false) {
  std::vector<String> Names;
  if (!SplitSettingsKey(Key, Names) || (NeedName && Names.empty()))
    return EINVAL;
  Path.clear();
  for (const String& Name : Names) {
    if (!Path.empty())
      Path.push_back(u'\\');
    Path += Name;
  }
  return 0;
}

// A value name the registry can hold: it ends at its first zero unit.
static bool ValidValueName(StringView Name) {
  return Name.find(u'\0') == StringView::npos;
}

namespace {

// An open registry key, closed when it goes.
class TRegKey {
public:
  TRegKey() = default;
  ~TRegKey() {
    if (FKey)
      ::RegCloseKey(FKey);
  }
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;

  int Open(TSettingsRoot Root, const String& Path, REGSAM Access) {
    HKEY Key = nullptr;
    const LSTATUS Status = ::RegOpenKeyExW(RootKey(Root), WinStr(Path), 0, Access, &Key);
    return Take(Status, Key);
  }
  int Create(TSettingsRoot Root, const String& Path, REGSAM Access) {
    HKEY Key = nullptr;
    const LSTATUS Status =
        ::RegCreateKeyExW(RootKey(Root), WinStr(Path), 0, nullptr, REG_OPTION_NON_VOLATILE, Access,
                          nullptr, &Key, nullptr);
    return Take(Status, Key);
  }
  HKEY Get() const { return FKey; }

private:
  // Keeps Key only when the call succeeded.
  int Take(LSTATUS Status, HKEY Key) {
    if (Status == ERROR_SUCCESS)
      FKey = Key;
    return FromRegistry(Status);
  }
  HKEY FKey = nullptr;
};

class TRegistrySettings : public TSettingsStore {
public:
  explicit TRegistrySettings(bool ReadOnly) : TSettingsStore(String(), ReadOnly) {}

  int KeyExists(TSettingsRoot Root, StringView Key, bool& Exists) override;
  int CreateKey(TSettingsRoot Root, StringView Key) override;
  int DeleteKey(TSettingsRoot Root, StringView Key) override;
  int GetSubKeyNames(TSettingsRoot Root, StringView Key, std::vector<String>& Names) override;
  int GetValueNames(TSettingsRoot Root, StringView Key, std::vector<String>& Names) override;
  int ReadValue(TSettingsRoot Root, StringView Key, StringView Name,
                TSettingsValue& Value) override;
  int WriteValue(TSettingsRoot Root, StringView Key, StringView Name,
                 const TSettingsValue& Value) override;
  int DeleteValue(TSettingsRoot Root, StringView Key, StringView Name) override;
};

} // namespace

int TRegistrySettings::KeyExists(TSettingsRoot Root, StringView Key, bool& Exists) {
  Exists = false;
  String Path;
  TRegKey K;
  int Err = RegistryPath(Key, Path);
  if (Err == 0)
    Err = K.Open(Root, Path, KEY_READ);
  Exists = Err == 0;
  return Err == ENOENT ? 0 : Err;
}

int TRegistrySettings::CreateKey(TSettingsRoot Root, StringView Key) {
  String Path;
  TRegKey K;
  int Err = RegistryPath(Key, Path);
  if (Err == 0 && ReadOnly())
    Err = EACCES;
  if (Err == 0)
    Err = K.Create(Root, Path, KEY_QUERY_VALUE);
  return Err;
}

int TRegistrySettings::DeleteKey(TSettingsRoot Root, StringView Key) {
  String Path;
  int Err = RegistryPath(Key, Path, /*NeedName=*/true);
  if (Err == 0 && ReadOnly())
    Err = EACCES;
  if (Err == 0)
    Err = FromRegistry(::RegDeleteTreeW(RootKey(Root), WinStr(Path)));
  return Err;
}

// The names of Key's subkeys (Values false) or values (Values true), in the
// order the registry lists them (Windows lists values in the order they were
// made, as the settings file keeps them; Wine sorts them).
static int EnumNames(TSettingsRoot Root, StringView Key, bool Values, std::vector<String>& Names) {
  Names.clear();
  String Path;
  TRegKey K;
  int Err = RegistryPath(Key, Path);
  if (Err == 0)
    Err = K.Open(Root, Path, KEY_READ);
  DWORD MaxSubKey = 0, MaxValueName = 0;
  if (Err == 0)
    Err = FromRegistry(::RegQueryInfoKeyW(K.Get(), nullptr, nullptr, nullptr, nullptr, &MaxSubKey,
                                          nullptr, nullptr, &MaxValueName, nullptr, nullptr,
                                          nullptr));
  // A name added meanwhile may be longer than the longest one counted.
  std::vector<wchar_t> Buffer(std::max(Values ? MaxValueName : MaxSubKey, DWORD(255)) + 1);
  for (DWORD I = 0; Err == 0;) {
    DWORD Length = static_cast<DWORD>(Buffer.size());
    const LSTATUS R = Values ? ::RegEnumValueW(K.Get(), I, Buffer.data(), &Length, nullptr, nullptr,
                                               nullptr, nullptr)
                             : ::RegEnumKeyExW(K.Get(), I, Buffer.data(), &Length, nullptr, nullptr,
                                               nullptr, nullptr);
    if (R == ERROR_NO_MORE_ITEMS)
      break;
    if (R == ERROR_MORE_DATA) {
      Buffer.resize(Buffer.size() * 2); // and the same name again
      continue;
    }
    Err = FromRegistry(R);
    if (Err == 0)
      Names.push_back(FromWin(Buffer.data(), Length));
    ++I;
  }
  if (Err != 0)
    Names.clear();
  return Err;
}

int TRegistrySettings::GetSubKeyNames(TSettingsRoot Root, StringView Key,
                                      std::vector<String>& Names) {
  const int Err = EnumNames(Root, Key, /*Values=*/false, Names);
  // Sorted as the settings file keeps them, whatever order the registry lists.
  std::sort(Names.begin(), Names.end(), [](const String& A, const String& B) {
    return LocaleCompare(A, B, /*IgnoreCase=*/true, /*Ordinal=*/true) < 0;
  });
  return Err;
}

int TRegistrySettings::GetValueNames(TSettingsRoot Root, StringView Key,
                                     std::vector<String>& Names) {
  return EnumNames(Root, Key, /*Values=*/true, Names);
}

// Opens Key for reading its value Name, or for changing it (Change; then the
// key is made when missing with Create), which a read-only store refuses.
static int OpenValueKey(TSettingsRoot Root, StringView Key, StringView Name, bool Change,
                        bool Create, bool ReadOnly, TRegKey& K) {
  String Path;
  int Err = RegistryPath(Key, Path);
  if (Err == 0 && !ValidValueName(Name))
    Err = EINVAL;
  if (Err == 0 && Change && ReadOnly)
    Err = EACCES;
  if (Err != 0)
    return Err;
  const REGSAM Access = Change ? KEY_SET_VALUE : KEY_QUERY_VALUE;
  return Create ? K.Create(Root, Path, Access) : K.Open(Root, Path, Access);
}

int TRegistrySettings::ReadValue(TSettingsRoot Root, StringView Key, StringView Name,
                                 TSettingsValue& Value) {
  TRegKey K;
  const int Err = OpenValueKey(Root, Key, Name, false, false, ReadOnly(), K);
  if (Err != 0)
    return Err;
  const String ValueName(Name);
  std::vector<BYTE> Data(256);
  DWORD Type = 0;
  for (;;) {
    DWORD Size = static_cast<DWORD>(Data.size());
    const LSTATUS R =
        ::RegQueryValueExW(K.Get(), WinStr(ValueName), nullptr, &Type, Data.data(), &Size);
    if (R == ERROR_MORE_DATA) {
      Data.resize(std::max<size_t>(Size, Data.size() * 2));
      continue;
    }
    if (R != ERROR_SUCCESS)
      return FromRegistry(R);
    Data.resize(Size);
    break;
  }
  if (Type == REG_DWORD && Data.size() == sizeof(DWORD)) {
    DWORD N;
    std::copy(Data.begin(), Data.end(), reinterpret_cast<BYTE*>(&N));
    Value.Kind = svInteger;
    Value.Integer = static_cast<int32_t>(N);
    Value.Text.clear();
    return 0;
  }
  if (Type != REG_SZ && Type != REG_EXPAND_SZ)
    return EINVAL;
  // The text as stored, without the one terminating zero that writers add.
  String Text(Data.size() / sizeof(Char), u'\0');
  std::copy(Data.begin(), Data.begin() + Text.size() * sizeof(Char),
            reinterpret_cast<BYTE*>(Text.data()));
  if (!Text.empty() && Text.back() == u'\0')
    Text.pop_back();
  Value.Kind = svString;
  Value.Text = std::move(Text);
  Value.Integer = 0;
  return 0;
}

int TRegistrySettings::WriteValue(TSettingsRoot Root, StringView Key, StringView Name,
                                  const TSettingsValue& Value) {
  TRegKey K;
  const int Err = OpenValueKey(Root, Key, Name, true, true, ReadOnly(), K);
  if (Err != 0)
    return Err;
  const String ValueName(Name);
  if (Value.Kind == svInteger) {
    const DWORD N = static_cast<DWORD>(Value.Integer);
    return FromRegistry(::RegSetValueExW(K.Get(), WinStr(ValueName), 0, REG_DWORD,
                                         reinterpret_cast<const BYTE*>(&N), sizeof N));
  }
  // With its terminating zero, as readers of REG_SZ expect.
  const DWORD Bytes = static_cast<DWORD>((Value.Text.size() + 1) * sizeof(Char));
  return FromRegistry(::RegSetValueExW(K.Get(), WinStr(ValueName), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(Value.Text.c_str()), Bytes));
}

int TRegistrySettings::DeleteValue(TSettingsRoot Root, StringView Key, StringView Name) {
  TRegKey K;
  int Err = OpenValueKey(Root, Key, Name, true, false, ReadOnly(), K);
  if (Err == 0)
    Err = FromRegistry(::RegDeleteValueW(K.Get(), WinStr(String(Name))));
  return Err;
}

std::unique_ptr<TSettingsStore> MakeSystemSettings(bool ReadOnly) {
  return std::make_unique<TRegistrySettings>(ReadOnly);
}

} // namespace renovo

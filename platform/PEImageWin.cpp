// platform/PEImageWin.cpp - the fixed file version through Windows' version
// service (GetFileVersionInfoW, VerQueryValueW), which the tests hold against
// the PE reader of PEImage.cpp.
#include "platform/PEImage.h"
#include "platform/WinPrivate.h"

#include <vector>

namespace renovo {

std::optional<TFileVersion> ReadSystemFileVersion(const String& Path) {
  DWORD Ignored = 0;
  const DWORD Size = ::GetFileVersionInfoSizeW(WinStr(Path), &Ignored);
  if (Size == 0)
    return std::nullopt;
  std::vector<uint8_t> Data(Size);
  if (!::GetFileVersionInfoW(WinStr(Path), 0, Size, Data.data()))
    return std::nullopt;
  VS_FIXEDFILEINFO* Fixed = nullptr;
  UINT Length = 0;
  if (!::VerQueryValueW(Data.data(), L"\\", reinterpret_cast<void**>(&Fixed), &Length) || !Fixed ||
      Length < sizeof(VS_FIXEDFILEINFO) || Fixed->dwSignature != 0xFEEF04BD)
    return std::nullopt;
  TFileVersion V;
  V.Major = HIWORD(Fixed->dwFileVersionMS);
  V.Minor = LOWORD(Fixed->dwFileVersionMS);
  V.Release = HIWORD(Fixed->dwFileVersionLS);
  V.Build = LOWORD(Fixed->dwFileVersionLS);
  return V;
}

} // namespace renovo

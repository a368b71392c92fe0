// oracle/client/OraCallUniText.cpp - text marshalling between String and the
// buffers of OCI calls: UTF-16 in a Unicode environment, the ANSI code page
// otherwise.
#include "oracle/client/OraCallUni.h"
#include "platform/CodePages.h"
#include "rtl/SysUtils.h"

#include <cstdlib>
#include <cstring>

namespace renovo {

// ---------------------------------------------------------------------------
// Text marshalling

void* StringToOCIBuffer(const String& S, ub4& Size, bool UnicodeEnv) {
  if (UnicodeEnv) {
    Size = static_cast<ub4>(S.size() * sizeof(Char));
    return const_cast<Char*>(S.c_str());
  }
  const AnsiString A = StringToAnsi(S);
  auto* Block = static_cast<char*>(std::malloc(A.size() + 1));
  if (!Block)
    throw EOutOfMemory(u"Out of memory");
  std::memcpy(Block, A.c_str(), A.size() + 1);
  Size = static_cast<ub4>(A.size());
  return Block;
}

void FreeOCIBuffer(void* Buffer, bool UnicodeEnv) {
  if (!UnicodeEnv)
    std::free(Buffer);
}

String OCIBufferToString(const void* Buffer, bool UnicodeEnv) {
  if (!Buffer)
    return String();
  if (UnicodeEnv)
    return String(static_cast<const Char*>(Buffer));
  return AnsiToString(static_cast<const char*>(Buffer));
}

String OCIBufferToStringLen(const void* Buffer, size_t Size, bool UnicodeEnv) {
  if (!Buffer || Size == 0)
    return String();
  if (UnicodeEnv)
    return String(static_cast<const Char*>(Buffer), Size / 2);
  return AnsiToString(std::string_view(static_cast<const char*>(Buffer), Size));
}
} // namespace renovo

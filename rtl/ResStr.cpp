// rtl/ResStr.cpp - the process-wide message index.
#include "rtl/ResStr.h"

#include "rtl/SysUtils.h"

#include <unordered_map>

namespace renovo {

// Written only by Initialize/Finalize, on the main thread, so reads need no lock.
static std::unordered_map<TMessageId, const char16_t*>& Messages() {
  static std::unordered_map<TMessageId, const char16_t*> Index;
  return Index;
}

void RegisterMessageTable(const TMessageText* Table, size_t Count) {
  auto& Index = Messages();
  for (size_t I = 0; I < Count; ++I) {
    const bool Added = Index.emplace(Table[I].Id, Table[I].Text).second;
    RENOVO_ASSERT_MSG(Added, "message id registered twice");
    (void)Added;
  }
}

void UnregisterMessageTable(const TMessageText* Table, size_t Count) {
  auto& Index = Messages();
  for (size_t I = 0; I < Count; ++I)
    Index.erase(Table[I].Id);
}

String LoadResString(TMessageId Id) {
  const auto& Index = Messages();
  auto It = Index.find(Id);
  if (It != Index.end())
    return It->second;
  return u"<message " + IntToStr(Id) + u">";
}

String FormatRes(TMessageId Id, TVarRecs Args) {
  return Format(LoadResString(Id), Args);
}

} // namespace renovo

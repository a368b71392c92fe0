// rtl/ResStr.cpp - the process-wide message index.
#include "rtl/ResStr.h"

#include <string>
#include <unordered_map>

namespace renovo {

// Written only by Initialize/Finalize, on the main thread, so reads need no lock.
static std::unordered_map<TMessageId, const char16_t*>& Messages() {
  static std::unordered_map<TMessageId, const char16_t*> Index;
  return Index;
}

bool RegisterMessageTable(const TMessageText* Table, size_t Count) {
  auto& Index = Messages();
  bool AllNew = true;
  for (size_t I = 0; I < Count; ++I)
    AllNew = Index.emplace(Table[I].Id, Table[I].Text).second && AllNew;
  return AllNew;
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
  const std::string Digits = std::to_string(Id);
  return u"<message " + String(Digits.begin(), Digits.end()) + u">";
}

} // namespace renovo

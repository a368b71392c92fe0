// rtl/ListsPrivate.h - what the runtime's lists share: the sort and the
// update scope.
#pragma once

#include <functional>

namespace renovo {

// Sorts positions 0..Count-1 by exchanging them: Compare(I, J) compares the
// items now at positions I and J, Exchange(I, J) swaps them. Every position
// passed stays within 0..Count-1 even when Compare is inconsistent.
void QuickSortPositions(int Count, const std::function<int(int, int)>& Compare,
                        const std::function<void(int, int)>& Exchange);

// Holds a list (anything with BeginUpdate/EndUpdate) in an update for a
// scope, so that an error still ends the update.
template <typename T>
class TUpdateGuard {
public:
  explicit TUpdateGuard(T& List) : FList(List) { FList.BeginUpdate(); }
  ~TUpdateGuard() { FList.EndUpdate(); }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
  T& FList;
};

} // namespace renovo

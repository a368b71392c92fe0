// rtl/ListsPrivate.h - what the runtime's lists share: the sort and the
// update scope.
#pragma once

#include "rtl/ScopeExit.h"

#include <functional>

namespace renovo {

// Sorts positions 0..Count-1 by exchanging them: Compare(I, J) compares the
// items now at positions I and J, Exchange(I, J) swaps them. Every position
// passed stays within 0..Count-1 even when Compare is inconsistent.
void QuickSortPositions(int Count, const std::function<int(int, int)>& Compare,
                        const std::function<void(int, int)>& Exchange);

// Puts a list (anything with BeginUpdate/EndUpdate) in an update for the
// scope that holds the result; the update ends on both paths, and an error of
// EndUpdate (its change handlers) goes on only when nothing else is raised.
template <typename T>
[[nodiscard]] auto UpdateScope(T& List) {
  List.BeginUpdate();
  return ScopeFinally([&List] { List.EndUpdate(); });
}

} // namespace renovo

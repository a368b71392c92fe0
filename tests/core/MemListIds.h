// tests/core/MemListIds.h - the record lists of the list, sort and cache
// suites keep an int32 ID in each record's first 4 bytes; these read it back
// for the whole list or for the rows a browse shows.
#pragma once

#include "core/MemData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace renovo {

inline int32_t ItemId(PItemHeader Item) {
  int32_t V;
  std::memcpy(&V, TBlockManager::GetRecordPtr(Item), 4);
  return V;
}

// IDs of every item in list order, hidden ones too.
inline std::vector<int32_t> AllIds(const TMemData& List) {
  std::vector<int32_t> Ids;
  for (PItemHeader I = List.GetFirstItem(); I; I = I->Next)
    Ids.push_back(ItemId(I));
  return Ids;
}

// IDs of the visible rows in browse order, checking that each reports its
// record number and that the count agrees.
inline std::vector<int32_t> VisibleIds(TMemData& List) {
  std::vector<int32_t> Ids;
  List.SetToBegin();
  for (List.GetNextRecord(nullptr); !List.Eof(); List.GetNextRecord(nullptr)) {
    EXPECT_EQ(List.RecordNo(), static_cast<int>(Ids.size()) + 1);
    Ids.push_back(ItemId(List.GetCurrentItem()));
  }
  EXPECT_EQ(List.RecordCount(), static_cast<int>(Ids.size()));
  return Ids;
}

} // namespace renovo

// testing/CountingReads.h - a data set class that counts the value reads
// reaching its GetFieldData, for the suites of reads that may bypass it.
#pragma once

#include "rtl/DB.h"

namespace renovo {

// TDataSetBase with its reads of values (a buffer given) counted. It states
// no class of its own, so it reads as TDataSetBase does.
template <class TDataSetBase>
class TCountingReads : public TDataSetBase {
public:
  explicit TCountingReads(TComponent* AOwner) : TDataSetBase(AOwner) {}
  using TDataSetBase::GetFieldData;
  bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat) override {
    if (Buffer)
      ++Reads;
    return TDataSetBase::GetFieldData(Field, Buffer, NativeFormat);
  }
  int Reads = 0;
  int BrowseReads = 0; // of the first browse
};

} // namespace renovo

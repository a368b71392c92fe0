// oracle/provider/OraDictionaryRowsPrivate.h - the rows of a dictionary
// query read through an auxiliary record set of the provider, as text: the
// extended field information and the stored-procedure catalogue query use it.
#pragma once

#include "oracle/provider/OraClassesUni.h"

#include <initializer_list>
#include <vector>

namespace renovo {

// The rows of one dictionary query, as text (null as empty).
class TDictionaryRows {
public:
  // Opens SQL on RecordSet, reads every row and closes it again.
  void Read(TOCIRecordSet& RecordSet, const String& SQL);
  void Clear() { FRows.clear(); }
  size_t Count() const { return FRows.size(); }
  const String& At(size_t Row, size_t Column) const { return FRows[Row][Column]; }
  // The first row whose Columns equal Values without regard to case; -1.
  int Find(std::initializer_list<size_t> Columns, std::initializer_list<String> Values) const;

private:
  std::vector<std::vector<String>> FRows;
};

} // namespace renovo

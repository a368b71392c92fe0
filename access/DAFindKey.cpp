// access/DAFindKey.cpp - searching the data set by the values of its key
// fields: FindKey for an exact match, FindNearest for the first record at
// or above the values.
#include "access/DAConsts.h"
#include "access/DADataSet.h"
#include "rtl/ScopeExit.h"

namespace renovo {

bool TCustomDADataSet::FindKey(std::initializer_list<Variant> KeyValues) {
  return FindKeyValues(std::vector<Variant>(KeyValues), TLocateExOptions());
}

bool TCustomDADataSet::FindNearest(std::initializer_list<Variant> KeyValues) {
  return FindKeyValues(std::vector<Variant>(KeyValues), TLocateExOptions{lxNearest});
}

bool TCustomDADataSet::FindKeyValues(const std::vector<Variant>& KeyValues,
                                     TLocateExOptions Options) {
  CheckBrowseMode();
  TFieldDescArray Keys;
  if (TCRRecordSet* RS = GetIRecordSet())
    RS->GetKeyFieldDescs(Keys);
  if (Keys.empty())
    DatabaseError(LoadResString(SFindKeyFieldsRequired), this);
  std::vector<TField*> Fields;
  for (TFieldDesc* Desc : Keys)
    Fields.push_back(FieldByName(Desc->Name()));
  // Constants missing at the end search for Null.
  Variant Values;
  if (Keys.size() == 1) {
    Values = KeyValues.empty() ? Null() : *KeyValues.begin();
  } else {
    std::vector<Variant> All(Keys.size(), Null());
    for (size_t I = 0; I < KeyValues.size() && I < All.size(); ++I)
      All[I] = KeyValues[I];
    Values = VarArrayOf(All.data(), All.size());
  }
  FFindKeyOptions = Options;
  auto Reset = ScopeExit([this] { FFindKeyOptions = TLocateExOptions(); });
  return LocateEx(Fields, Values, Options);
}

} // namespace renovo

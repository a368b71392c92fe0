// typemap/CRConverterManager.cpp - the converter contract's status texts and
// the converter registry.
#include "typemap/CRConverterManager.h"

#include "typemap/TypeMapConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TConverterManager, TObject)

String ConvertStatusMessage(TConvertStatus Status) {
  if (Status == csSuccess || Status >= ConvertStatusCount)
    return String();
  return LoadResString(static_cast<TMessageId>(SBinaryTruncated + (Status - csBinaryTruncated)));
}

TConverterManager::TConverterManager() = default;

TConverterManager::~TConverterManager() = default;

String TConverterManager::GetDateFormat() const {
  return String();
}

String TConverterManager::GetTimeFormat() const {
  return String();
}

String TConverterManager::GetDateTimeFormat() const {
  return String();
}

uint16_t TConverterManager::GetDBProvider() const {
  return 0;
}

} // namespace renovo

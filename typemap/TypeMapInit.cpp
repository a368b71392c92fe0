// typemap/TypeMapInit.cpp - the type map's process-wide state, built in this
// order: the message table, the database type catalogue, the converters'
// format settings, the shared converter families; stopped in the reverse
// order. Providers fill the
// catalogue from their own Initialize, which runs after this one.
#include "typemap/TypeMapInit.h"

#include "core/CoreInit.h"
#include "rtl/ResStr.h"
#include "typemap/CRBlobConverters.h"
#include "typemap/CRBytesConverters.h"
#include "typemap/CRConverterManager.h"
#include "typemap/CRDataConverters.h"
#include "typemap/CRDataTypeMap.h"
#include "typemap/CRDateConverters.h"
#include "typemap/CRNumberConverters.h"
#include "typemap/CRTextConverters.h"
#include "typemap/CRVariantConverters.h"

namespace renovo {

extern const TMessageText TypeMapMessages[];
extern const size_t TypeMapMessageCount;

static void InitializeTypeMap() {
  RegisterMessageTable(TypeMapMessages, TypeMapMessageCount);
  InitializeCRDataTypeMap();
  InitializeCRDataConverters();
  AddBaseConverterFamily(RegisterCopyConverters);
  AddBaseConverterFamily(RegisterNumberConverters);
  AddBaseConverterFamily(RegisterVariantConverters);
  AddBaseConverterFamily(RegisterDateConverters);
  AddBaseConverterFamily(RegisterBytesConverters);
  AddBaseConverterFamily(RegisterTextConverters);
  AddBaseConverterFamily(RegisterBlobConverters);
}

static void FinalizeTypeMap() {
  ClearBaseConverterFamilies();
  FinalizeCRDataConverters();
  FinalizeCRDataTypeMap();
  UnregisterMessageTable(TypeMapMessages, TypeMapMessageCount);
}

const TLibraryDesc TypeMapLibrary = {"typemap", {&CoreLibrary}, InitializeTypeMap, FinalizeTypeMap};

} // namespace renovo

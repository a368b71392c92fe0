// typemap/TypeMapInit.cpp - the type map's process-wide state, built in this
// order: the message table, the database type catalogue; stopped in the
// reverse order. Providers fill the catalogue from their own Initialize,
// which runs after this one.
#include "typemap/TypeMapInit.h"

#include "core/CoreInit.h"
#include "rtl/ResStr.h"
#include "typemap/CRDataTypeMap.h"

namespace renovo {

extern const TMessageText TypeMapMessages[];
extern const size_t TypeMapMessageCount;

static void InitializeTypeMap() {
  RegisterMessageTable(TypeMapMessages, TypeMapMessageCount);
  InitializeCRDataTypeMap();
}

static void FinalizeTypeMap() {
  FinalizeCRDataTypeMap();
  UnregisterMessageTable(TypeMapMessages, TypeMapMessageCount);
}

const TLibraryDesc TypeMapLibrary = {"typemap", {&CoreLibrary}, InitializeTypeMap, FinalizeTypeMap};

} // namespace renovo

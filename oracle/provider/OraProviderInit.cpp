// oracle/provider/OraProviderInit.cpp - the Oracle provider's process-wide
// state, built after the Oracle client layer and stopped before it.
#include "oracle/provider/OraProviderInit.h"

#include "oracle/client/OraClientInit.h"
#include "oracle/provider/OraDataTypeMapUni.h"

namespace renovo {

static void InitializeOracleProvider() {
  InitializeOraDataTypeMap();
}

static void FinalizeOracleProvider() {
  FinalizeOraDataTypeMap();
}

const TLibraryDesc OracleProviderLibrary = {
    "oracle_provider", {&OracleClientLibrary}, InitializeOracleProvider, FinalizeOracleProvider};

} // namespace renovo

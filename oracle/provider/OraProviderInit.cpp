// oracle/provider/OraProviderInit.cpp - the Oracle provider's process-wide
// state, built after the Oracle client layer and stopped before it: the
// Oracle types of the type map, the object-type cache and its buffers, then
// the provider's registration.
#include "oracle/provider/OraProviderInit.h"

#include "oracle/client/OraClientInit.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypeMapUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "oracle/provider/OraServicesUni.h"
#include "oracle/provider/OraThreadsUni.h"
#include "oracle/provider/OracleUniProvider.h"
#include "tools/ToolsInit.h"

namespace renovo {

static void InitializeOracleProvider() {
  InitializeOraDataTypeMap();
  InitializeOraObjects();
  InitializeConnectionList();
  InitializeOraThreads();
  SetAfterFetchHandler(&HandleAfterFetchMessage);
  InitializeOraServices();
  InitializeOracleUniProvider();
}

static void FinalizeOracleProvider() {
  FinalizeOracleUniProvider();
  FinalizeOraServices();
  FinalizeConnectionList();
  FinalizeOraThreads();
  FinalizeOraObjects();
  FinalizeOraDataTypeMap();
}

const TLibraryDesc OracleProviderLibrary = {"oracle_provider",
                                            {&OracleClientLibrary, &ToolsLibrary},
                                            InitializeOracleProvider,
                                            FinalizeOracleProvider};

} // namespace renovo

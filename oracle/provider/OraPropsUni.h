// oracle/provider/OraPropsUni.h - the vocabulary of the Oracle options: the
// property codes under which settings reach the Oracle lower-layer objects,
// and the enumerations whose members options name.
#pragma once

#include "access/CRAccess.h"
#include "rtl/TypInfo.h"

#include <cstdint>

namespace renovo {

// Property codes of the Oracle classes. Each class acts on the codes it
// declares and passes the others to its base, which fails on a code nobody
// knows. Codes below 1000 are the common ones of access/CRAccess.h.
enum TOraPropCode : int {
  prThreadSafety = 1002,
  prAutoClose = 1003,
  prErrorOffset = 1004, // position of the last parse error; read only
  prDateFormat = 1006,
  prDeferredLobRead = 1007,
  prConnectMode = 1008,
  prCharLength = 1009,
  prCacheLobs = 1010,
  prEnableIntegers = 1011,
  prInternalName = 1012,
  prScrollableCursor = 1013,
  prStoreRowId = 1014,
  prCharset = 1015,
  prDateLanguage = 1016,
  prTimeStampFormat = 1017,
  prTimeStampTZFormat = 1018,
  prRawAsString = 1019,
  prNumberAsString = 1020,
  prNumericCharacters = 1021,
  prEnableNumbers = 1022,
  prIntegerPrecision = 1024,
  prFloatPrecision = 1025,
  prTemporaryLobUpdate = 1026,
  prDisconnectMode = 1027,
  prInactiveTimeOut = 1028,
  prResumeTimeOut = 1029,
  prTransactionName = 1030,
  prHasObjectFields = 1032, // read only
  prStatementCache = 1033,
  prStatementCacheSize = 1034,
  prChangeNotification = 1035,
  prChangeNotificationTimeOut = 1036,
  prChangeNotificationPersistent = 1037,
  prChangeNotificationOperations = 1038,
  prPrefetchRows = 1039,
  prTransactionResume = 1040,
  prRollbackSegment = 1041,
  prHomeName = 1042,
  prDirect = 1043,
  prClientIdentifier = 1044,
  prOptimizerMode = 1045,
  prUseOCI7 = 1046,
  prSchema = 1047,
  prEnableSQLTimeStamp = 1048,
  prIntervalAsString = 1049,
  prSmallintPrecision = 1050,
  prLargeintPrecision = 1051,
  prBCDPrecision = 1052,
  prFMTBCDPrecision = 1053,
  prCheckParamHasDefault = 1054,
  prUseDefaultDataTypes = 1056,
  prEnableLargeint = 1057,
  prUnicodeEnvironment = 1058,
  prDirectPath = 1059,
  prEnableWideOraClob = 1060,
  prAlerterTimeOut = 1061,
  prAlerterInterval = 1062,
  prAlerterEventType = 1063,
  prAlerterSelfEvents = 1064,
  prUnicodeAsNational = 1065,
  prChangeNotificationQueryResultOnly = 1066,
  prSubscriptionPort = 1067,
  prProcNamedParams = 1068,
  prHideRowId = 1069,
  prPrefetchLobSize = 1070,
  // The common provider code: the pool parameters' PoolingType, the data-set
  // service's SequenceMode.
  prPoolingType = prProviderOption,
  prSequenceMode = prProviderOption,
};

// The privilege of a logon.
enum TConnectMode : uint8_t {
  cmNormal,
  cmSysOper,
  cmSysDBA,
  cmSysASM,
  cmSysBackup,
  cmSysDG,
  cmSysKM
};
// The session's OPTIMIZER_MODE; omDefault leaves the server's.
enum TOptimizerMode : uint8_t {
  omDefault,
  omFirstRows1000,
  omFirstRows100,
  omFirstRows10,
  omFirstRows1,
  omFirstRows,
  omAllRows,
  omChoose,
  omRule,
};
// The kind of connection pool: the library's own ring, an OCI session pool,
// or the distributed-transaction service's pooling.
enum TOraPoolingType : uint8_t { optLocal, optOCI, optMTS };
// When a key generator field takes its sequence value: when the user starts
// an insert, or inside the INSERT at post. Its type and member names begin
// with "_" (an internal type: users write the members without it).
enum TSequenceMode : uint8_t { smInsert, smPost };

// The member names of each enumeration, for the options that take them.
extern const TEnumInfo ConnectModeTypeInfo;
extern const TEnumInfo OptimizerModeTypeInfo;
extern const TEnumInfo OraPoolingTypeTypeInfo;
extern const TEnumInfo SequenceModeTypeInfo;

} // namespace renovo

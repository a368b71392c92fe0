// oracle/client/OraConsts.h - ids of the Oracle layer's message texts. The
// Oracle layer's messages start at 65024; the texts that imitate server errors
// take their own block from 65300.
#pragma once

#include "rtl/ResStr.h"
#include "rtl/SysUtils.h"

namespace renovo {

enum TOraMessage : TMessageId {
  SNeedOCI81 = 65024,
  SNeedOCI90 = 65025,
  SCannotInitOCI = 65052,
  SOCINotInited = 65053,
  SNeedOCI73 = 65054,
  SNeedOCI80 = 65055,
  SInvalidOraTimeStamp = 65044,
  SInvalidInterval = 65045,
  SCannotConvertNumberToBCD = 65046,
  SInvalidNumberBytes = 65064,
  SInvalidDateTimeLength = 65065,
  SInvalidIntervalLength = 65066,
  SInvalidOraNumber = 65067,
  SOCINotLinked = 65068,
  SCannotLoadMTS = 65069,
  SOCINotFound = 65070,
  SOCINotFoundNoPath = 65071,
  SCannotLoadOCI = 65072,
  SOCINotLoaded = 65073,
  SOCIVersionNotSupported = 65074,
  SInvalidOracleHome = 65075,
  SInvalidOracleHomeName = 65076,
  SCannotInitDirect = 65077,
  SEnvironmentInUse = 65078,
  SSvcCtxInUse = 65079,
  SInvalidRowIdLength = 65080,
  SUseUnicodeRequired = 65081,
  SObjectNotExist = 65082,
  SUnknownDatePart = 65083,
  SMTSReadOnly = 65056,
  SInvalidObjectType = 65058,
  SConnectionClosed = 65059,
  // Object types and object values.
  SObjectTypeNotDefined = 65480,
  SObjectNotAllocated,
  SObjectIsCached,
  SInvalidAttrName,
  SCannotConvertToOCIDate,
  SCannotConvertToOCINumber,
  SCannotConvertToOCIString,
  SCannotConvertToObject,
  SCannotConvertToRef,
  SCannotConvertToArray,
  SCannotConvertToLob,
  SCannotConvertToTimeStamp,
  SCannotConvertToInterval,
  SOCIRefNotAssigned,
  // Collections.
  STypeMustBeArray = 65494,
  STypeMustBeTable,
  SCannotConvertToDate,
  SCannotConvertToFloat,
  SCannotConvertToInteger,
  SCannotConvertToString,
  // LOB and BFILE values.
  SLobNotAllocated = 65400,
  SSvcCtxNotDefined,
  SLobNotInited,
  SInvalidLobType,
  SNeedUnicodeForClob,
  SLobIncompleteUtf8,
  SLobReadStalled,
  // Commands.
  SSessionNotDefined = 65420,
  SSessionNotConnected,
  SCursorNotOpened,
  SStmtCacheNotSupportedDirect,
  SUnknownOraParamType,
  SParamArrayTooShort,
  SLobParamDirection,
  SNeedThreadSafety,
  SUnknownResultSetType,
  SNotRows,
  // Record sets.
  SReopenNotAllowed,
  SUnsupportedDisconnectedType,
  // Session set-up.
  SClientIdentifierColon = 65440,
  SGrantDbmsSession,
  SSchemaNotExist,
  // Transactions.
  SDistributedNeedsNameOrXID = 65460,
  SXIDPartTooLong,
  SDistributedNotInDirect,
  SNoConnectionsInTransaction,
  SUnsupportedIsolationLevel,
  // Stored-procedure calls.
  SUnsupportedArgumentType = 65530,
  // The OCI 7.3 exchange of LONG pieces, when the parameters and the
  // library's requests do not match.
  SPieceWarningCaption = 65501,
  SPieceTooManyInput,
  SPieceNotEnoughInput,
  SPieceTooManyOutput,
  SPieceNotEnoughOutput,
  // Background work, breaks and scrollable cursors.
  SConnectionUnusable = 65510,
  SHardBreak,
  SScrollableInDirect,
  // XMLTYPE and ANYDATA values.
  STypeMustBeXML = 65570,
  STypeMustBeAnyDataCreate,
  STypeMustBeAnyData,
  SFunctionNotSupported,
  SCannotConvertToVariant,
  // Object, REF and collection parameters.
  SObjectParamWithoutValue = 65580,
};

// The script processor's client-side commands.
enum TOraScriptMessage : TMessageId {
  SInvalidConnectString = 65520,
  SInvalidLexemInStatement,
};

// Change notification, the loader and the alerter.
enum TOraNotifyMessage : TMessageId {
  SChangeNotifyDirect = 65560,
  SChangeNotifyNeedsOCI102,
  SChangeNotifyNeedsServer102,
  SChangeNotifyNoOperations,
  SDirectPathInDirect,
  SLoaderCannotConvert,
  SAlerterGrantDbmsAlert,
  SAlerterReceiveFailed,
  SAlerterSendFailed,
};

// The direct-path loader.
enum TOraDirectPathMessage : TMessageId {
  SDirectPathArrayShape = 65590,
  SDirectPathStreamTooSmall,
};

// Texts that imitate server errors: they begin with the Oracle error number
// and are raised as EOraValueError, not as errors of a server.
enum TOraServerMessage : TMessageId {
  SOraNumericOverflow = 65300,
  SOraInvalidNumber,
  SOraSignedYearWithBC,
  SOraHH24WithMeridian,
  SOraFormatNotRecognized,
  SOraPictureEndsBeforeInput,
  SOraMonthConflictsJulian,
  SOraDayConflictsJulian,
  SOraWeekdayConflictsJulian,
  SOraDateNotValidForMonth,
  SOraInputNotLongEnough,
  SOraYearRange,
  SOraInvalidMonth,
  SOraInvalidWeekday,
  SOraDayOfMonthRange,
  SOraDayOfYearRange,
  SOraHour12Range,
  SOraHour24Range,
  SOraMinuteRange,
  SOraSecondRange,
  SOraMeridianRequired,
  SOraEraRequired,
  SOraNonNumeric,
  SOraLiteralMismatch,
  SOraIntervalInvalid,
  SOraNotComparable,
  SOraIntervalLeadPrecision,
  SOraIntervalInvalidMonth,
  SOraZoneHourRange,
  SOraZoneMinuteRange,
  SOraFieldNotFound,
  SOraFractionRange,
  SOraFormatTooLong,
};

// Server strings of Direct mode, connection pools.
enum TOraPoolMessage : TMessageId {
  SDirectInvalidSidOrService = 65550,
  SDirectSidAndService,
  SDirectInvalidPort,
  SDirectInvalidHost,
  SOCIPoolingInDirect,
  SMTSPoolingInDirect,
  SOCIPoolingVersion,
};

// A value in one of Oracle's formats (NUMBER, DATE, TIMESTAMP, INTERVAL bytes
// or text) is malformed or out of range.
RENOVO_DECLARE_EXCEPTION(EOraValueError, Exception)

// Raises EOraValueError with the text of Id.
[[noreturn]] void RaiseOra(TMessageId Id);

} // namespace renovo

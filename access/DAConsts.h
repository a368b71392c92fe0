// access/DAConsts.h - ids of the access layer's message texts: the provider
// registry, provider options, the dummy alerter, the lower connection and
// transaction, the lower command and its parameter descriptors, the universal
// SQL formatter, the connection and transaction components, the components'
// parameters and macros, the universal components, connection strings and
// connection pools, server enumeration, metadata requests. The texts stand in DAConsts.cpp.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

enum TAccessMessage : TMessageId {
  SInvalidProviderName = 64700,
  SProviderNotRegistered,
  SProviderNotDefined,
  SInvalidOptionName,
  SInvalidOptionValue,
  SUnknownParamDataType,
  SEventsNotSupported,
  SMTSNotSupported,
  SOperationNotSupported,
  SInTransaction,
  SNotInTransaction,
  SInvalidBulkSQL,
  SInvalidBatchParamsCount,
  SArrayIndexOutOfRange,
  SFetchCanceled,
  // The universal SQL formatter.
  SUnexpectedChar,
  SUnexpectedElse,
  SUnexpectedEndif,
  SIfNotCompleted,
  SEmptyMacroOrFunctionName,
  SEmptyFunctionName,
  SInvalidBracketCount,
  SWrongArgCnt,
  SUnknownFunction,
  SInvalidYearMonthDay,
  SInvalidHourMinuteSecond,
  SInvalidTimestamp,
  SMacroTooDeep,
  SEscapeTooDeep,
  // The updating table of a record set.
  SWrongUpdatingTable,
  // Parameters, macros and the SQL statement component.
  SDMLArraySingleValue = 64750,
  SParamDifferentDataType,
  SDataTypeNotAllowedForArray,
  SMacroNotFound,
  SMacroDataTruncated,
  SConnectionNotDefined,
  STransactionNotAssigned,
  SStoredProcNameNotDefined,
  SAlreadyExecuting,
};

// The connection and transaction components.
enum TDAComponentMessage : TMessageId {
  SCannotConnect = 64760,
  SPoolingNotAllowed,
  SConnectionParameterUnknown,
  SMultipleTransactionsNotSupported,
  SConnectionInTransactionNotActive,
  SMTSIsolationNotSupported,
  SLoginServer,
  SLoginUsername,
  SLoginPassword,
  SMTSCallFailed,
};

// Server enumeration.
enum TServerEnumMessage : TMessageId {
  SNetServerEnumError = 64770,
  SUnknownServiceStatus,
};

// The universal components.
enum TUniMessage : TMessageId {
  SOperationOnActiveConnection = 64780,
  SConnectionNotConnected,
  SCyclicMacroConditions,
  SFieldTypeShouldBeObject,
  SFieldTypeShouldBeArray,
  SPortOutOfRange,
};

// Connection strings and connection pools.
enum TConnectionStringMessage : TMessageId {
  SConnectionParameterNameMissing = 64790,
  SConnectionParameterAddedTwice,
  SConnectionParameterNameUnknown,
  SInvalidConnectionParameterValue,
  SCouldNotConvertToOrdinal,
  SCouldNotConvertToBoolean,
  SCouldNotConvertToEnumeration,
  SMaxConnectionsReached,
  SConnectionParameterQuoteNotClosed,
  SPoolSettingBelowMinimum,
  // The numbers that follow are taken: the block goes on after the data
  // set's.
  SConnectionParameterTextAfterQuote = 64875,
  SMinPoolSizeAboveMax,
};

// The data set component.
enum TDADataSetMessage : TMessageId {
  SNotAllowedInSmartFetch = 64870,
  SInvalidFetchRows,
  SIndexFieldNamesWithLiveBlock,
};

// Metadata requests.
enum TMetaDataMessage : TMessageId {
  SUnsupportedMetaDataKind = 64880,
};

// The SQL generator, the loader and the alerter.
enum TSQLGeneratorMessage : TMessageId {
  SKeyFieldsNotFound = 64905,
  STableInfoNameMissing,
  SBadStatementType,
  SNoSQLStatement,
  SOnlySelectAllowed,
  STableNameNotDefined,
  SInvalidColumnName,
  SInvalidColumnNumber,
  SInvalidRowNumber,
  SPutDataOutsideEvent,
};

// The update engine, record locks and refresh, and the update SQL component.
enum TUpdateEngineMessage : TMessageId {
  SUpdateRecordsFailed = 64920,
  SRefreshFailed,
  SRecordChanged,
  SNoCorrespondParam,
  SUnknownParamDataTypeOf,
  SUpdateObjectEmptySQL,
  SDataSetNotDefined,
  SUpdateWrongType,
  SRecursiveUpdateObject,
  SKeyFieldsRequired,
};

// The connection's convenience operations (an id of the scripts block,
// 64930 to 64939).
enum TDAConnectionOpsMessage : TMessageId {
  SInvalidParamsArray = 64935,
};

// Record editing, master/detail and the WHERE conditions of a data set.
enum TDADataSetEditMessage : TMessageId {
  SConditionNotFound = 64940,
  SMDCachedUpdates,
  SFindKeyFieldsRequired,
};

// Smart fetch of the record set.
enum TSmartFetchMessage : TMessageId {
  SFieldsNotCorresponding = 64950,
  SNoDataToFetch,
  SSmartFetchRecordNotFound,
};

// The data set's encryption settings and the connection's apply over several
// data sets.
enum TDAEncryptionMessage : TMessageId {
  SDataSetNotInState = 64955,
  SDataSetPendingUpdates,
  SEncryptorNotDefined,
  SEncryptedFieldsNotDefined,
  SDataSetNotOwned,
  // The block is full: the encryptor's class check takes one of its own.
  SEncryptorWrongType = 64896,
  SApplyOutcomeUnknown,
};

} // namespace renovo

// access/DAConsts.h - ids of the access layer's message texts: the provider
// registry, provider options, the dummy alerter, and the lower connection
// and transaction. The texts stand in DAConsts.cpp.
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
};

} // namespace renovo

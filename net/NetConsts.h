// net/NetConsts.h - ids of the network and cryptography layer's message texts.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

// Cryptography messages take the block from 64960; the transport messages have
// their own block from 65088. The texts stand in NetConsts.cpp.
// clang-format off
enum TNetMessage : TMessageId {
  SInvalidKeySize = 64960,
  SInvalidIV,
  SNotInitialized,
  SGcmBlockSize,
  SGcmModeRequired,
  SInvalidEncData,
  SInvalidInputArgs,
  SHashKeyChange,
  SEcbPartialBlock,
  SNoTransformDirection,
  SSystemRandomFailed,
  SValueNegUnderflow,
  SInvalidRadix,
  SPositiveExponent,
  SNoInverse,
  SBigIntDivByZero,
  SBcdNotInteger,
  SInvalidHash,
  SInvalidEncDataSize,
  SEncKeyInvalid,
  SEncDataType,
};

enum TSocketMessage : TMessageId {
  SSocketConnectError = 65088,
  SSocketConnectTimeout,
  SSocketListenError,
  SSocketAcceptError,
  SSocketSetOptionError,
  SSocketGetOptionError,
  SSocketReadError,
  SSocketWriteError,
  SSocketWriteInvalid,
  SSocketErrorCode,
  // Further texts of the transport layer, in the block's free ids.
  SInputOutputError,
  SHttpResponseTooLarge,
  SHttpUnknownVersion,
  SHttpError,
  SNotOverriden,
  SProxyClosed,
  SSocketError = 65108,
  SSocketNotConnected,
  SSocketWaitError,
  SSocketChangeHost,
  SSocketChangePort,
  SSocketChangeIPVersion,
  SSocketUnknownError,
  SSocketStartupFailed,
  SSocketUnknownHost,
  SSocketCreateError,
  SSocketAborted,
  SSocketBindError,
};
// clang-format on

} // namespace renovo

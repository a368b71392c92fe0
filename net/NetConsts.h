// net/NetConsts.h - ids of the network and cryptography layer's message texts.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

// Cryptography messages take the block from 64960; the transport messages have
// their own block from 65088. The texts stand in NetConsts.cpp.
// clang-format off
enum TNetMessage : TMessageId {
  SInvalidKeySize = 64960, // "Length from Encryption key is invalid.\r\nKeysize for %s must be %d-%d bytes"
  SInvalidIV,              // "Invalid Initialization Vector"
  SNotInitialized,         // "%s is not initialized. Set Key first"
  SGcmBlockSize,           // "GCM supports only symmetric block ciphers whose block size is 128 bits"
  SGcmModeRequired,        // "GCM mode must be used"
  SInvalidEncData,         // "Encrypted data is corrupt"
  SInvalidInputArgs,       // "Invalid input arguments"
  SHashKeyChange,          // "Hash key cannot be changed after the first write to the stream"
  SEcbPartialBlock,        // "ECB data length %d is not a multiple of the block size %d"
  SNoTransformDirection,   // "No transform direction chosen: call CreateEncryptor or CreateDecryptor first"
  SSystemRandomFailed,     // "Cannot read random bytes from the operating system"
  SValueNegUnderflow,      // "Value negative underflow"
  SInvalidRadix,           // "Radix must be in following range: [2..36]"
  SPositiveExponent,       // "Only positive exponent is allowed"
  SNoInverse,              // "The BigInteger value has no inverse"
  SBigIntDivByZero,        // "Big integer division by zero"
  SBcdNotInteger,          // "BCD value %s is not a non-negative integer"
  SInvalidHash,            // "Encrypted data is corrupt - Invalid hash"
  SInvalidEncDataSize,     // "Invalid encrypted data size"
  SEncKeyInvalid,          // "Key is invalid. Set Key or Password first"
  SEncDataType,            // "Data type cannot be encrypted: %s"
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

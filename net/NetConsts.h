// net/NetConsts.h - ids of the network and cryptography layer's message texts.
#pragma once

#include "rtl/ResStr.h"

namespace renovo {

// Cryptography messages take the block from 64960; the transport messages have
// their own block from 65088.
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
};
// clang-format on

} // namespace renovo

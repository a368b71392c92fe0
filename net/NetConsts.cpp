// net/NetConsts.cpp - the network and cryptography layer's message texts.
#include "net/NetConsts.h"

namespace renovo {

extern const TMessageText NetMessages[];
extern const size_t NetMessageCount;

const TMessageText NetMessages[] = {
    {SInvalidKeySize,
     u"Length from Encryption key is invalid.\r\nKeysize for %s must be %d-%d bytes"},
    {SInvalidIV, u"Invalid Initialization Vector"},
    {SNotInitialized, u"%s is not initialized. Set Key first"},
    {SGcmBlockSize, u"GCM supports only symmetric block ciphers whose block size is 128 bits"},
    {SGcmModeRequired, u"GCM mode must be used"},
    {SInvalidEncData, u"Encrypted data is corrupt"},
    {SInvalidInputArgs, u"Invalid input arguments"},
    {SHashKeyChange, u"Hash key cannot be changed after the first write to the stream"},
    {SEcbPartialBlock, u"ECB data length %d is not a multiple of the block size %d"},
    {SNoTransformDirection,
     u"No transform direction chosen: call CreateEncryptor or CreateDecryptor first"},
    {SSystemRandomFailed, u"Cannot read random bytes from the operating system"},
};
const size_t NetMessageCount = sizeof(NetMessages) / sizeof(NetMessages[0]);

} // namespace renovo

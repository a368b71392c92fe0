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
    {SSocketConnectError,
     u"Cannot connect to server on host '%s':\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketConnectTimeout, u"Cannot connect to server on host '%s': Connection timed out"},
    {SSocketListenError,
     u"Error on listening for incoming connection:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketAcceptError,
     u"Error on accepting of incoming connection attempt:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketSetOptionError,
     u"Error on setting socket options:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketGetOptionError,
     u"Error on retrieving socket options:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketReadError,
     u"Error on data reading from the connection:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketWriteError,
     u"Error on data writing to the connection:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketWriteInvalid, u"Error on data writing to the connection: Invalid socket"},
    {SSocketErrorCode, u"Socket error.\r\nSocket Error Code = %d($%X)"},
    {SInputOutputError, u"Input/Output error"},
    {SHttpResponseTooLarge, u"HTTP response is very large"},
    {SHttpUnknownVersion, u"Unknown HTTP version: "},
    {SHttpError, u"HTTP error: "},
    {SNotOverriden, u"Not overriden in an inherited class"},
    {SProxyClosed, u"The proxy closed the connection before the end of its reply"},
    {SSocketError, u"Socket error"},
    {SSocketNotConnected, u"Socket not connected"},
    {SSocketWaitError,
     u"Error on data waiting from the connection:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketChangeHost, u"Cannot change host for the active connection"},
    {SSocketChangePort, u"Cannot change port for the active connection"},
    {SSocketChangeIPVersion, u"Cannot change TCP/IP version for the active connection"},
    {SSocketUnknownError, u"Unknown socket error"},
    {SSocketStartupFailed, u"WSAStartup failed.\r\nSocket Error Code: %d"},
    {SSocketUnknownHost, u"Unknown host '%s'.\r\nSocket Error Code: %d($%X)"},
    {SSocketCreateError, u"Cannot create TCP/IP socket:\r\n%s.\r\nSocket Error Code: %d($%X)"},
    {SSocketAborted, u"Socket was aborted"},
    {SSocketBindError, u"Cannot bind to address '%s':\r\n%s.\r\nSocket Error Code: %d($%X)"},
};
const size_t NetMessageCount = sizeof(NetMessages) / sizeof(NetMessages[0]);

} // namespace renovo

// net/CRCryptoTransformIntf.cpp - out-of-line destructors, so each interface's
// vtable lives in one object file.
#include "net/CRCryptoTransformIntf.h"

namespace renovo {

RENOVO_CLASS_IMPL(ECryptoError, Exception)

ICryptoTransform::~ICryptoTransform() = default;
IHashTransform::~IHashTransform() = default;

} // namespace renovo

// net/NetInitPrivate.h - the process-wide state of net's units, made and freed
// by the library's Initialize and Finalize (net/NetInit.cpp).
#pragma once

namespace renovo {

// The value encryptor's generator of vectors and fill (CREncryption).
void CreateEncryptionRandom();
void FreeEncryptionRandom();
// The primality test's generator of witnesses (CRBigInteger).
void CreateBigIntegerRandom();
void FreeBigIntegerRandom();
// The security library the first TCRNTLMAuth loaded (CRSspi).
void FreeSecurityLibrary();

} // namespace renovo

// net/CREncryption.h - the value encryptor: encrypts single field and
// parameter values into a tagged, stored format and back, with a symmetric
// cipher in CBC mode and a SHA-1 or MD5 hash of the plain value.
//
// What the format does not protect (kept because stored values must read):
// - With RC4 the cipher is keyed again for every value, so every value with
//   the same key is enciphered with the same key stream; two values XORed
//   together give their plain texts XORed together.
// - The hash of the plain value is stored in the clear: it confirms a guess of
//   the value, and equal values of the same key are recognisable by it.
// - No key authenticates the value: the hash is a check against corruption,
//   not a MAC.
// - "EncryptedPassword", the streamed form of the password, is only scrambled
//   (each byte inverted, as hexadecimal text); anyone who reads it has the
//   password.
#pragma once

#include "core/CRDataTypes.h"
#include "rtl/Components.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace renovo {

class THashAlgorithm;
class TScRandom;

// The UTF-16LE bytes of Text, and the text of such bytes (an odd last byte
// is dropped): the form in which passwords are hashed and streamed.
TBytes Utf16LeBytes(StringView Text);
String Utf16LeText(const TBytes& Bytes);
// Bytes as upper-case hexadecimal, the high digit first: the streamed form
// of scrambled passwords (the encryptor's, a connection's).
String HexText(const TBytes& Bytes);
class TSymmetricAlgorithm;

enum TCREncryptionAlgorithm : uint8_t {
  eaTripleDES,
  eaBlowfish,
  eaAES128,
  eaAES192,
  eaAES256,
  eaCast128,
  eaRC4
};
enum TCRHashAlgorithm : uint8_t { haSHA1, haMD5 };
enum TCREncDataHeader : uint8_t { ehTagAndHash, ehTag, ehNone };
enum TCRInvalidHashAction : uint8_t { ihFail, ihSkipData, ihIgnoreError };
enum TCRDecryptedDataType : uint8_t { ddtDecrypted, ddtNonEncrypted, ddtError };

// A stored value that cannot be right: its stored length exceeds its size.
RENOVO_DECLARE_EXCEPTION(EInvalidEncData, Exception)
// The hash of the decrypted value differs from the stored one.
RENOVO_DECLARE_EXCEPTION(EInvalidHash, Exception)
// No key, a data type without an encrypted form, or an encrypted value of
// impossible size.
RENOVO_DECLARE_EXCEPTION(EEncryptorError, Exception)

// The process-wide generator of vectors and fill; lives from the network
// library's initialisation to its finalisation.
TScRandom& EncryptionRandom();

// Not safe for concurrent use: the cipher's chain, the hashes and the work
// buffer serve every call.
class TCREncryptor : public TComponent {
  RENOVO_CLASS(TCREncryptor)
public:
  explicit TCREncryptor(TComponent* AOwner);
  ~TCREncryptor() override;

  TCREncDataHeader DataHeader() const { return FDataHeader; }
  void SetDataHeader(TCREncDataHeader Value) { FDataHeader = Value; }
  TCREncryptionAlgorithm EncryptionAlgorithm() const { return FEncryptionAlgorithm; }
  // Drops the cipher object when the value changes.
  void SetEncryptionAlgorithm(TCREncryptionAlgorithm Value);
  TCRHashAlgorithm HashAlgorithm() const { return FHashAlgorithm; }
  void SetHashAlgorithm(TCRHashAlgorithm Value) { FHashAlgorithm = Value; }
  TCRInvalidHashAction InvalidHashAction() const { return FInvalidHashAction; }
  void SetInvalidHashAction(TCRInvalidHashAction Value) { FInvalidHashAction = Value; }
  const String& Password() const { return FPassword; }
  // Derives the key from the password (the SHA-1 and then the MD5 digest of
  // its UTF-16LE bytes) and prepares the cipher. An empty password raises
  // SEncKeyInvalid unless a raw key is set.
  void SetPassword(const String& Value);
  // A raw key in place of the password; a length the cipher refuses raises
  // the cipher's key-size error.
  void SetKey(const TBytes& Key, int Count) { SetKey(Key, 0, Count); }
  void SetKey(const TBytes& Key, int Offset, int Count);

  // The streamed form of the password: its UTF-16LE bytes inverted, as
  // upper-case hex text; empty without a password.
  String EncryptedPassword() const;
  // Reads the streamed form back and sets the password; text that is not
  // whole hex pairs raises EEncryptorError SInvalidInputArgs.
  void SetEncryptedPassword(StringView Value);

  // Every byte inverted.
  virtual TBytes ObscureBytes(const TBytes& Data) const;
  virtual TBytes UnobscureBytes(const TBytes& Data) const;

  // The encrypted value of Length bytes at Data; Length becomes its size.
  TBytes EncryptValue(const uint8_t* Data, uint32_t& Length);
  // The encrypted value in the form of DataType: hex text (an AnsiString
  // Variant for dtAStr, a String for dtWStr, bytes of 8-bit or UTF-16LE text
  // for dtMemo and dtWideMemo) or a byte array (dtBytes, dtBlob). Length
  // becomes the count of characters or bytes. Other codes raise "Data type
  // cannot be encrypted: %s".
  Variant EncryptField(const uint8_t* Data, uint16_t DataType, uint32_t& Length);
  // Decrypts in place: Data points to the text or bytes or, for dtBlob, to
  // the TBlob. dtAStr and dtWStr are zero-terminated hex text (8-bit, UTF-16),
  // dtMemo and dtWideMemo hex text of Length characters, dtBytes Length raw
  // bytes (zero fill after the value allowed). The plain bytes end at the start of Data or of
  // the blob, and Length becomes their count. A value without the tag is left
  // as it is (ddtNonEncrypted); with dtAStr and dtWStr Length is then the
  // text's length in characters. A failed hash check raises, or gives Length 0
  // and ddtError, or keeps the value, by InvalidHashAction.
  void DecryptValue(void* Data, uint16_t DataType, uint32_t& Length,
                    TCRDecryptedDataType& DecryptedDataType);

  // The source of vectors and fill: Source (not owned; the caller keeps it
  // alive while it is set), or EncryptionRandom for nullptr.
  void SetRandomSource(TScRandom* Source) { FRandom = Source; }

private:
  void Prepare();
  int HashSize() const;
  // The tagged layout over Count bytes at Buf (contiguous); returns the plain
  // length, moved to the start of Buf.
  uint32_t DecryptTagged(uint8_t* Buf, uint32_t Count, bool TrimZeroFill,
                         TCRDecryptedDataType& DecryptedDataType);
  void DecryptBlob(void* Blob, uint32_t& Length, TCRDecryptedDataType& DecryptedDataType);

  TCREncDataHeader FDataHeader = ehTagAndHash;
  TCREncryptionAlgorithm FEncryptionAlgorithm = eaBlowfish;
  TCRHashAlgorithm FHashAlgorithm = haSHA1;
  TCRInvalidHashAction FInvalidHashAction = ihFail;
  std::unique_ptr<TSymmetricAlgorithm> FEncryptor; // made on first use
  std::unique_ptr<THashAlgorithm> FHashSHA1;
  std::unique_ptr<THashAlgorithm> FHashMD5;
  THashAlgorithm* FHash = nullptr; // FHashSHA1 or FHashMD5
  String FPassword;
  TBytes FKeyFromPassword; // 36 bytes: SHA-1 then MD5 of the password
  TBytes FKey;             // raw key; empty when the password is used
  TScRandom* FRandom = nullptr;
};

using TBytesEncryptionMethod = std::function<TBytes(const uint8_t* Data, uint32_t& Length)>;
using TEncryptionMethod =
    std::function<Variant(const uint8_t* Data, uint16_t DataType, uint32_t& Length)>;
using TDecryptionMethod = std::function<void(void* Data, uint16_t DataType, uint32_t& Length,
                                             TCRDecryptedDataType& DecryptedDataType)>;

// The encryptor's methods as the access layer installs them in encrypted
// field descriptors; Obj must outlive them.
class TCREncryptorUtils {
public:
  static TBytesEncryptionMethod BytesEncryptor(TCREncryptor* Obj);
  static TEncryptionMethod Encryptor(TCREncryptor* Obj);
  static TDecryptionMethod Decryptor(TCREncryptor* Obj);
};

} // namespace renovo

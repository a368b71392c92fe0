// access/CRAccessEncryption.cpp - encrypted fields of the record set: which
// fields the value encryptor serves, their bits in the record's encryption
// area, and the decryption of values as rows are fetched.
#include "access/CRAccess.h"
#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "core/CRDataTypes.h"
#include "net/NetConsts.h"
#include "rtl/ScopeExit.h"
#include "typemap/CRDataTypeMap.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace renovo {

bool TCRRecordSet::IsEncryptableDataType(uint16_t DataType) {
  return (DataType >= dtAStr && DataType <= dtExtWStr) ||
         (DataType >= dtVarBytes && DataType <= dtWideMemo);
}

uint16_t TCRRecordSet::GetDecryptDataType(uint16_t DataType) {
  return DataType;
}

// SEncDataType with the catalogue's name of the field's server type, or the
// data-type code when the catalogue has none.
[[noreturn]] static void RaiseNotEncryptable(const TFieldDesc* Field) {
  String Name;
  const auto* CRField = dynamic_cast<const TCRFieldDesc*>(Field);
  if (CRField && DBTypeInfos)
    if (const TDBTypeInfo* Info = DBTypeInfos->FindTypeInfo(CRField->DBType()))
      Name = Info->Name();
  if (Name.empty())
    Name = IntToStr(Field->DataType());
  throw EEncryptorError(FormatRes(SEncDataType, {Name}));
}

bool TCRRecordSet::IsEncryptedFieldName(const String& Name) {
  if (!FEncryptor || Name.empty() || Trim(FEncryptedFields).empty())
    return false;
  TSQLInfo* Info = GetCommand()->SQLInfo();
  TStringList Names;
  Info->NamesToList(FEncryptedFields, &Names);
  const String Normal = Info->NormalizeName(Name, false, true);
  for (int N = 0; N < Names.Count(); ++N)
    if (AnsiSameText(Names.Strings(N), Normal) || AnsiSameText(Names.Strings(N), Name))
      return true;
  return false;
}

void TCRRecordSet::InitEncryptedFields() {
  for (int I = 0; I < Fields()->Count(); ++I)
    if (auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I))) {
      Field->SetEncryptState(-1);
      Field->SetEncryptor(nullptr);
      Field->SetDecryptor(nullptr);
    }
  if (!FEncryptor || Trim(FEncryptedFields).empty())
    return;
  int Counter = 0;
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I));
    if (!Field ||
        !(IsEncryptedFieldName(Field->Name()) || IsEncryptedFieldName(Field->ActualName())))
      continue;
    if (Field->FieldDescKind() != fdkData || Field->HasParent() ||
        !IsEncryptableDataType(Field->DataType()))
      RaiseNotEncryptable(Field);
    Field->SetEncryptor(TCREncryptorUtils::Encryptor(FEncryptor));
    Field->SetDecryptor(TCREncryptorUtils::Decryptor(FEncryptor));
    Field->SetEncryptState((1 << (Counter % 8)) | ((Counter / 8) << 8));
    ++Counter;
  }
}

void TCRRecordSet::DecryptRecords(PItemHeader First, PItemHeader Last) {
  if (!FEncryptor || FEncryptStateOffset < 0 || !First)
    return;
  for (PItemHeader Item = First;; Item = Item->Next) {
    DecryptRecord(TBlockManager::GetRecordPtr(Item));
    if (Item == Last || !Item->Next)
      break;
  }
}

void TCRRecordSet::DecryptRecord(void* RecBuf) {
  if (FEncryptStateOffset < 0)
    return;
  // Every bit cleared first: a field whose value is null keeps its bit off.
  int Encrypted = 0;
  for (int I = 0; I < Fields()->Count(); ++I)
    if (auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I));
        Field && Field->EncryptState() >= 0)
      ++Encrypted;
  std::memset(static_cast<uint8_t*>(RecBuf) + FEncryptStateOffset, 0,
              static_cast<size_t>((Encrypted - 1) / 8 + 1));
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I));
    if (!Field || !Field->Decryptor())
      continue;
    // The key-only rows of smart fetch hold only the prefetched values.
    if (FSmartFetchState == sfKeyOnly && !IsPresentInKeyRows(Field))
      continue;
    if (TMemData::GetNull(Field, RecBuf))
      continue;
    auto* FieldBuf = static_cast<uint8_t*>(RecBuf) + Field->Offset();
    const uint16_t Type = GetDecryptDataType(Field->DataType());
    void* Data = nullptr;
    uint32_t Length = 0;
    uint16_t Mode = Type;
    TBlob* Blob = nullptr;
    std::vector<uint8_t> Bytes;
    switch (Type) {
    case dtAStr:
      Data = FieldBuf;
      Length = static_cast<uint32_t>(std::strlen(reinterpret_cast<char*>(Data)));
      Mode = dtAStr;
      break;
    case dtExtAStr:
      Data = Marshal::ReadIntPtr(FieldBuf, 0);
      Length = Data ? static_cast<uint32_t>(std::strlen(static_cast<char*>(Data))) : 0;
      Mode = dtAStr;
      break;
    case dtWStr:
    case dtExtWStr: {
      // The encryptor takes zero-terminated UTF-16 hex text; its length is
      // found from the terminator (characters).
      Data = Type == dtWStr ? FieldBuf : Marshal::ReadIntPtr(FieldBuf, 0);
      const auto* Text = static_cast<const Char*>(Data);
      while (Text && Text[Length] != 0)
        ++Length;
      Mode = dtWStr;
      break;
    }
    case dtBytes:
      Data = FieldBuf;
      Length = Field->Length();
      Mode = dtBytes;
      break;
    case dtVarBytes:
    case dtExtVarBytes: {
      uint8_t* Var =
          Type == dtVarBytes ? FieldBuf : static_cast<uint8_t*>(Marshal::ReadIntPtr(FieldBuf, 0));
      if (!Var)
        break;
      uint16_t Count = 0;
      std::memcpy(&Count, Var, sizeof(Count));
      Data = Var + sizeof(uint16_t);
      Length = Count;
      Mode = dtBytes;
      break;
    }
    case dtBlob:
      Blob = GetBlob(Field, RecBuf);
      Data = Blob;
      Length = Blob ? Blob->Size() : 0;
      Mode = dtBlob;
      break;
    case dtMemo:
    case dtWideMemo: {
      Blob = GetBlob(Field, RecBuf);
      if (!Blob)
        break;
      // The encryptor takes memo text as hex characters: UTF-16 content
      // counts characters, 8-bit content bytes.
      Bytes = Blob->AsBytes();
      Mode = Blob->IsUnicode() ? dtWideMemo : dtMemo;
      Length =
          static_cast<uint32_t>(Blob->IsUnicode() ? Bytes.size() / sizeof(Char) : Bytes.size());
      Bytes.resize(Bytes.size() + sizeof(Char), 0);
      Data = Bytes.data();
      break;
    }
    default:
      RaiseNotEncryptable(Field);
    }
    if (Length == 0 || !Data)
      continue;
    TCRDecryptedDataType Result = ddtNonEncrypted;
    Field->Decryptor()(Data, Mode, Length, Result);
    if (Result == ddtError && Length == 0) {
      TMemData::SetNull(Field, RecBuf, true);
      continue;
    }
    if (Result != ddtNonEncrypted) {
      switch (Type) {
      case dtAStr:
      case dtExtAStr:
        static_cast<char*>(Data)[Length] = 0;
        break;
      case dtWStr:
      case dtExtWStr:
        // The plain value is the UTF-16 bytes that were encrypted: Length
        // counts bytes, and the terminator follows the last whole character.
        static_cast<Char*>(Data)[Length / sizeof(Char)] = 0;
        break;
      case dtVarBytes:
      case dtExtVarBytes: {
        const auto Count = static_cast<uint16_t>(Length);
        std::memcpy(static_cast<uint8_t*>(Data) - sizeof(uint16_t), &Count, sizeof(Count));
        break;
      }
      case dtBytes:
        // The plain bytes stand at the start; the rest of the room is zero.
        if (Length < Field->Length())
          std::memset(static_cast<uint8_t*>(Data) + Length, 0, Field->Length() - Length);
        break;
      case dtBlob:
        if (Length == 0)
          Blob->Clear();
        break;
      case dtMemo:
      case dtWideMemo: {
        // The blob is rewritten with the plain bytes; the fetched value is
        // what an edit goes back to, so the rewrite leaves no rollback copy.
        const bool HadRollback = Blob->CanRollback();
        auto Restore = ScopeExit([&] {
          if (!HadRollback)
            Blob->Commit();
        });
        Blob->Clear();
        // Length now counts the plain bytes, whatever the content.
        if (Length > 0)
          Blob->Write(0, Length, Data);
        break;
      }
      default:
        break;
      }
    }
    SetEncrypted(Field, RecBuf, Result == ddtDecrypted);
  }
}

} // namespace renovo

// oracle/provider/OraParamsUni.h - the Oracle parameter descriptor: the
// native buffers the call interface reads input values from and writes
// output values into (one value buffer for all array elements, 16-bit
// indicators, the actual-length cell) and the shared value objects of the
// kinds Oracle keeps as objects.
#pragma once

#include "access/CRAccess.h"
#include "core/CRDataTypes.h"
#include "oracle/client/OraCallUni.h"
#include "rtl/Currency.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/SqlTimSt.h"

#include <cstdint>
#include <memory>

namespace renovo {

class TOCICommand;
class TOCIConnection;
class TOraCursor;
class TOraFile;
class TOraInterval;
class TOraLob;
class TOraNumber;
class TOraTimeStamp;

// The bytes of an element that holds a descriptor or locator pointer: a
// pointer of the tree (4 bytes in the 32-bit tree, 8 in the 64-bit one).
constexpr int OraPointerCellSize = static_cast<int>(OCIPointerCellSize);
// The bytes of an OCINumber element.
constexpr int OraNumberSize = 22;
// The bytes of an Oracle DATE element.
constexpr int OraDateSize = 7;
// The bytes of an 80-bit extended element.
constexpr int OraExtendedSize = 10;

// Element bytes of DataType: the layout the binds read (Size is the
// parameter's size, Array whether it is an array). Raises EAssertionFailed
// SUnknownDataType for a type no buffer rule knows.
int OraParamValueSize(uint16_t DataType, int Size, bool Array);

// One parameter of an Oracle command. Every element lives in the native
// value buffer (FValue, ValueSize bytes each) with its indicator, or, for
// numbers, time stamps, intervals, LOBs and cursors, in a shared value
// object held by the descriptor (one reference each); an array of numbers,
// time stamps, intervals or LOB locators has both: the objects, and the
// 22-byte numbers or pointers the bind reads in the buffer. Used by one
// thread at a time.
class TOraParamDesc : public TParamDesc {
  RENOVO_CLASS(TOraParamDesc)
public:
  TOraParamDesc();
  ~TOraParamDesc() override;

  void AllocBuffer() override;
  void FreeBuffer() override;
  bool GetItemNull(int Index) const override;
  // False writes indicator 0; True writes -1 and clears the stored value.
  void SetItemNull(int Index, bool Value) override;
  TSharedObject* GetItemObject(int Index) const override;
  void SetItemObject(int Index, TSharedObject* Value) override;
  Variant GetItemValue(int Index) const override;
  // Null or Empty sets the element null. A parameter without a data type
  // takes one from the Variant; raises EDatabaseError SUnknownDataType for
  // a kind it cannot take and EConvertError SCannotConvertType for one the
  // data type cannot hold.
  void SetItemValue(int Index, const Variant& Value) override;
  int GetMaxStringSize(TCRConnection* Connection) override;
  // In a UTF-16 environment 8-bit text kinds become UTF-16 ones (1 to 3, 5
  // to 6, 31 to 32). ROWID kinds (odtRowID, odtURowID) are text of that sub
  // type, 18 and 4000 characters long unless a size is set.
  void SetDataType(uint16_t Value) override;
  // One result per command: pdResult turns the owner's other result into
  // pdOutput; pdOutput on a result changes nothing.
  void SetParamType(TParamDirection Value) override;
  // Text and byte kinds reallocate their buffer; the elements held are
  // kept.
  void SetSize(int Value) override;
  Variant GetValue() const override;
  // With an encryptor each value is encrypted first as its base type (the
  // fixed-width and national text kinds as text, RAW and LOB kinds as
  // bytes); other kinds raise EEncryptorError SEncDataType.
  void SetValue(const Variant& Value) override;
  TSharedObject* GetObject() const override;
  void SetObject(TSharedObject* Value) override;
  bool GetNull() const override;
  void SetNull(bool Value) override;
  bool NeedAssignScalarValues() const override { return true; }
  bool NeedAssignObjectValues() const override { return true; }

  // The command that owns the parameter: set by the command, else the
  // descriptor's command when it is an Oracle one.
  TOCICommand* Owner() const;
  void SetOwner(TOCICommand* Value) { FOwner = Value; }

  void* ValuePtr() const { return FValue.get(); }
  int GetValueSize() const { return FValueSize; }
  int16_t* IndicatorPtr() const { return FIndicator; }
  uint32_t* ActualLengthPtr() { return &FActualLength; }
  int GetLength() const { return GetArraySize(); }
  bool GetTable() const { return FTable; }
  void SetTable(bool Value) { FTable = Value; }
  bool GetHasDefault() const { return FHasDefault; }
  void SetHasDefault(bool Value) { FHasDefault = Value; }
  bool GetCanBeOutput() const { return FCanBeOutput; }
  void SetCanBeOutput(bool Value) { FCanBeOutput = Value; }
  bool BufferAllocated() const { return FBufferAllocated; }
  // Characters or bytes of the current text or bytes; the longest element
  // of an array.
  int Len() const { return FLen; }
  void* Handle() const { return FHandle; }
  void SetHandle(void* Value) { FHandle = Value; }
  int BindBufferSize() const { return FBindBufferSize; }
  void SetBindBufferSize(int Value) { FBindBufferSize = Value; }
  // The value and indicator places of the last bind: a bind stays only
  // while both are still where it points.
  const void* BindValuePlace() const { return FBindValuePlace; }
  const void* BindIndicatorPlace() const { return FBindIndicatorPlace; }
  void SetBindPlaces(const void* Value, const void* Indicator) {
    FBindValuePlace = Value;
    FBindIndicatorPlace = Indicator;
  }
  // The next execution binds again: the object or indicator place the
  // last bind pointed at went.
  void ForgetBind() {
    FHandle = nullptr;
    FBindBufferSize = 0;
  }
  int BlobPiece() const { return FBlobPiece; }
  void SetBlobPiece(int Value) { FBlobPiece = Value; }

  // 0 for a cursor parameter.
  int16_t GetIndicator(int Index) const;
  void SetIndicator(int Index, int16_t Value);
  void SetActualLength(uint32_t Count) { FActualLength = Count; }

  // Brings the indicators (and, for arrays of object kinds, the value
  // slots) in step with the value objects before a bind: numbers, time
  // stamps and intervals move to Connection's environment, LOBs to its
  // service context; output elements without an object get one.
  void SyncIndicator(TOCIConnection* Connection);
  // The element's value object, made (of the data type's kind) when it
  // has none; nullptr for kinds without objects.
  TSharedObject* EnsureItemObject(int Index);
  // After an execution into an array: each number, time-stamp and interval
  // element takes its indicator (and a NUMBER its 22 bytes) from its slot.
  void SyncArrayIndicators();
  // For clients up to 8.1.7 (ClientVersion 8170) and the OCI 7.3 call
  // style (NarrowCallStyle), which bind no UTF-16 text: UTF-16 text becomes
  // 8-bit text with the same value, each element of an array or PL/SQL
  // table with its own.
  void ConvertWideForOldClient(int ClientVersion, bool NarrowCallStyle = false);

  // Blank-padding of fixed-width text around the bind.
  void ExpandFixedChar();
  void ExpandWideFixedChar();
  void TrimFixedChar();
  void TrimWideFixedChar();

  // Typed element access. Setters set the data type named, allocate,
  // write and make the element not null; getters answer 0, empty or the
  // null value for a null element or another data type.
  TDateTime GetItemAsDateTime(int Index) const;
  void SetItemAsDateTime(int Index, TDateTime Value);
  double GetItemAsFloat(int Index) const;
  void SetItemAsFloat(int Index, double Value);
  float GetItemAsSingle(int Index) const;
  void SetItemAsSingle(int Index, float Value);
  // DataType is one of 7, 8, 9, 11, 12 and 13 (an assertion otherwise).
  int64_t GetItemAsInteger(int Index) const;
  void SetItemAsInteger(int Index, int64_t Value, uint16_t DataType = dtInt32);
  Currency GetItemAsCurrency(int Index) const;
  void SetItemAsCurrency(int Index, Currency Value);
  int64_t GetItemAsLargeInt(int Index) const;
  void SetItemAsLargeInt(int Index, int64_t Value);
  TBcd GetItemAsBcd(int Index) const;
  void SetItemAsBcd(int Index, const TBcd& Value);
  TSQLTimeStamp GetItemAsSQLTimeStamp(int Index) const;
  void SetItemAsSQLTimeStamp(int Index, const TSQLTimeStamp& Value);
  AnsiString GetItemAsAnsiString(int Index) const;
  void SetItemAsAnsiString(int Index, const AnsiString& Value);
  String GetItemAsWideString(int Index) const;
  void SetItemAsWideString(int Index, const String& Value);
  String GetItemAsString(int Index) const { return GetItemAsWideString(Index); }
  void SetItemAsString(int Index, const String& Value) { SetItemAsWideString(Index, Value); }
  bool GetItemAsBoolean(int Index) const;
  void SetItemAsBoolean(int Index, bool Value);

  // The scalar object as its kind; nullptr for another kind or none.
  TBlob* GetAsBlobRef() const;
  TOraCursor* GetAsCursor() const;
  TOraLob* GetAsOraBlob() const;
  TOraFile* GetAsBFile() const;
  TOraTimeStamp* GetAsTimeStamp() const;
  TOraInterval* GetAsInterval() const;
  TOraNumber* GetAsNumber() const;

protected:
  void BeforeDestruction() override;

private:
  // The service context values are made on: the owner's connection's.
  TOCISvcCtx* OwnerSvcCtx() const;
  bool UnicodeEnv() const;
  uint8_t* Element(int Index) const;
  int16_t& Indicator(int Index) const;
  // The number, time-stamp or interval object of element Index.
  TSharedObject* ValueObject(int Index) const;
  // Makes the element's value object of the data type (numbers, time
  // stamps, intervals, LOBs) and stores it.
  void CreateElementObject(int Index);
  // Sets the data type (unless one of Keep is set) and allocates.
  void Prepare(int Index, uint16_t DataType);
  void PrepareText(int Index, uint16_t DataType, uint16_t Fixed);
  // Grows the size of a text or byte kind to Length, keeping the elements.
  void EnsureSize(int Length);
  void StoreLength(int Length);
  void WriteAnsiText(int Index, const AnsiString& Value);
  void WriteWideText(int Index, const String& Value);
  void WriteBytes(int Index, const void* Data, int Length);
  void SetItemDate(int Index, const Variant& Value);
  void SetItemLob(int Index, const Variant& Value);
  void SetItemObjectKind(int Index, const Variant& Value);
  // The base type an encryptor sees for a kind of this descriptor.
  uint16_t EncryptionType() const;

  TOCICommand* FOwner = nullptr; // not owned: the command owns the descriptor
  std::unique_ptr<uint8_t[]> FValue;
  int FValueSize = 0;
  uint32_t FActualLength = 0;
  int16_t FDefIndicator = -1;
  std::unique_ptr<int16_t[]> FTableIndicators;
  int16_t* FIndicator = &FDefIndicator; // FDefIndicator, FTableIndicators or an object's
  bool FTable = false;
  void* FHandle = nullptr; // the bind handle of the last bind; not owned
  int FBindBufferSize = 0;
  const void* FBindValuePlace = nullptr;
  const void* FBindIndicatorPlace = nullptr;
  int FBlobPiece = 0;
  int FLen = 0;
  bool FHasDefault = false;
  bool FBufferAllocated = false;
  bool FCanBeOutput = true;
  // Set while the base's setters run, so that their FreeBuffer keeps what
  // this class moves itself.
  bool FKeepBuffer = false;
};

} // namespace renovo

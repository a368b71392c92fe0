// testing/TestRecordSet.h - a provider's record set in miniature, for suites
// that drive the record-set contract: it describes columns given by the test,
// fetches rows of Variants, keeps records in memory, logs every contract
// step it runs and fails at a chosen step.
#pragma once

#include "core/MemData.h"

#include <map>
#include <string>
#include <vector>

namespace renovo {

// A byte array Variant (bounds 0 to n - 1) of Bytes, and the bytes of one.
Variant ByteArray(std::vector<uint8_t> Bytes);
std::vector<uint8_t> ArrayBytes(const Variant& V);

// An object type a test builds attribute by attribute. Attributes hold their
// types' references.
class TTestObjectType : public TObjectType {
public:
  // Size: the element count of an array type.
  TTestObjectType(StringView Name, uint16_t DataType, int32_t Size = 0);
  // Appends an attribute of Length characters (or bytes) sized for its code.
  TAttribute* Add(StringView Name, uint16_t DataType, TObjectType* Type = nullptr, int Length = 10);

protected:
  ~TTestObjectType() override;
};

// An object instance holding each attribute path's value as the bytes of its
// stored form (Size bytes of the attribute). Reads hand out copies for the
// caller to free (NativeBuffer false).
class TTestDBObject : public TDBObject {
public:
  explicit TTestDBObject(TObjectType* Type);
  bool GetIsNull() const override;
  void GetAttributeValue(StringView Name, void*& AttrBuf, bool& IsBlank,
                         bool& NativeBuffer) override;
  void SetAttributeValue(StringView Name, const void* ValuePtr) override;
  bool GetAttrIsNull(StringView Name) override;

protected:
  ~TTestDBObject() override;

private:
  std::map<String, TBytes> FValues; // by upper-cased path
};

// A column the test record set describes.
struct TTestColumn {
  String Name;
  uint16_t DataType = dtUnknown;
  int Length = 0; // characters of text, bytes of byte strings
  uint16_t Scale = 0;
  bool Fixed = false;
  // The type of an object, array or table column, whose attributes become
  // child descriptors; not owned (the descriptor counts it).
  TObjectType* ObjectType = nullptr;
};

// The record set. Steps it counts, each a chance to fail: InternalPrepare,
// InternalUnPrepare, the execution in InternalOpen, one per descriptor in
// CreateFieldDescs, InitRecordSize, one per fetched row, InternalClose.
// SetFailAt(N) makes step N raise EDatabaseError "fault at step N".
//
// Records are kept as record buffers (with room for calculated values) that
// own their complex values; the
// record operations copy buffers as they are (a stored record takes over
// the references of the buffer stored into it). A row value for an object
// column is a by-reference Variant of the object (TSharedObject::ToVariant);
// the record adds its own reference.
class TTestRecordSet : public TData {
  RENOVO_DATA_CLASS(TTestRecordSet)
public:
  TTestRecordSet();
  ~TTestRecordSet() override;

  // Object, reference, array and table codes are shared objects here.
  static bool IsObjectDataType(TRecordSetClass Cls, uint16_t DataType);

  void SetColumns(std::vector<TTestColumn> Columns) { FColumns = std::move(Columns); }
  // One Variant per column; Null or Unassigned leaves the field null.
  void AddRow(std::vector<Variant> Values) { FSourceRows.push_back(std::move(Values)); }

  // Contract steps in the order they ran ("InternalOpen", "CreateFieldDescs",
  // "InitRecordSize", "Fetch", "InternalClose", "FreeData", ...); Log adds a
  // test's own entries (events).
  const std::vector<std::string>& Calls() const { return FCalls; }
  void ClearCalls() { FCalls.clear(); }
  void Log(std::string Entry) { FCalls.push_back(std::move(Entry)); }

  void SetFailAt(int Step) { FFailAt = Step; }
  int Steps() const { return FSteps; }
  void ResetSteps() { FSteps = 0; }

  // What the provider holds: the cursor between execution and close, and
  // the fetched records.
  bool CursorOpen() const { return FCursorOpen; }
  int RowsHeld() const { return static_cast<int>(FRows.size()); }
  // The stored record at Index (0-based).
  void* Row(int Index) const { return FRows[static_cast<size_t>(Index)]; }

  void InternalPrepare() override;
  void InternalUnPrepare() override;
  void InternalOpen(bool DisableInitFields) override;
  void InternalClose() override;
  void InitData() override;
  void FreeData() override;
  void CreateFieldDescs() override;
  void InitRecordSize() override;
  // Object values are counted by the records that hold them.
  void CreateComplexField(void* RecBuf, TFieldDesc* Field) override;
  void FreeComplexField(void* RecBuf, TFieldDesc* Field) override;
  void CopyComplexField(void* Source, void* Dest, TFieldDesc* Field) override;

  int GetRecordNo() const override;
  void SetRecordNo(int Value) override;
  // Before the first and after the last record.
  void SetToBegin() override;
  void SetToEnd() override;
  void GetRecord(void* RecBuf) override;
  void GetNextRecord(void* RecBuf) override;
  void GetPriorRecord(void* RecBuf) override;
  void PutRecord(void* RecBuf) override;
  void AppendRecord(void* RecBuf) override;
  void InsertRecord(void* RecBuf) override;
  void UpdateRecord(void* RecBuf) override;
  void DeleteRecord() override;

private:
  void Step();
  void Fetch();
  // Frees every stored record with its complex values.
  void FreeRows();
  // A record buffer that also holds the calculated area.
  void* NewRecord();
  void* NewRow(void* Source);

  std::vector<TTestColumn> FColumns;
  std::vector<std::vector<Variant>> FSourceRows;
  std::vector<void*> FRows; // owned record buffers
  int FCurrent = -1;        // 0-based; -1 before the first record
  std::vector<std::string> FCalls;
  int FFailAt = 0;
  int FSteps = 0;
  bool FCursorOpen = false;
};

} // namespace renovo

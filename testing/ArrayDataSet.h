// testing/ArrayDataSet.h - TArrayDataSet, a data set over rows held in
// memory, for tests of the data-set framework and of code that needs a plain
// data set (a master, a lookup source).
#pragma once

#include "rtl/DB.h"

#include <vector>

namespace renovo {

// The field definitions are set before opening (FieldDefs()->Add, child
// definitions for ADT fields); rows are added through the framework
// (AppendRecord, Insert and Post) and kept across Close and Open while the
// definitions stay the same. A row holds one slot per definition: a null
// byte and the native data (FieldDataSize bytes; a blob slot holds an index
// into the data set's blob store). Bookmarks are 4-byte record ids, so they
// survive inserts and deletes of other records.
//
// Filter accepts "FIELD = value" with a quoted text or a number; with
// OnFilterRecord both must accept. Locate and Lookup compare Variants
// (loCaseInsensitive and loPartialKey apply to text). ftVariant fields and
// key edits are not supported.
class TArrayBlobStream;

class TArrayDataSet : public TDataSet {
public:
  explicit TArrayDataSet(TComponent* AOwner);
  ~TArrayDataSet() override;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // Stored rows, whatever the filter.
  int RowCount() const { return static_cast<int>(FRows.size()); }

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override;
  bool FindRecord(bool Restart, bool GoForward) override;
  bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
  Variant Lookup(const String& KeyFields, const Variant& KeyValues,
                 const String& ResultFields) override;
  void SetFiltered(bool Value) override;
  void SetFilterText(const String& Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  void SetRecNo(int Value) override;

protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  int GetRecordSize() override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalDelete() override;
  void InternalPost() override;
  bool GetCanModify() override;
  int GetRecordCount() override;
  int GetRecNo() override;

private:
  friend class TArrayBlobStream;

  struct TRow {
    int32_t Id;
    TBytes Data;
  };
  struct TSlot {
    int Offset = -1; // in the record area; -1: no data of its own (ADT, array)
    int Size = 0;
  };
  struct TRecInfo {
    int32_t Id;
    int32_t RecNo;
    uint8_t Flag;
  };

  TRecInfo Info(TRecordBuffer Buffer);
  void SetInfo(TRecordBuffer Buffer, const TRecInfo& Value);
  // The buffer field values of the current state come from; nullptr: none.
  TRecordBuffer StateBuffer();
  void ComputeLayout();
  int IndexOfId(int32_t Id) const;
  void FillBuffer(TRecordBuffer Buffer, int Row);
  bool Accepts(TRecordBuffer Buffer);
  bool FilterTextAccepts();
  // The first visible row whose KeyFields hold KeyValues; -1 when none.
  int FindRow(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);
  // Position among the visible rows (from 1); 0 when Row is not visible.
  int VisibleRecNo(int Row);

  std::vector<TRow> FRows;
  std::vector<TSlot> FSlots; // by FieldNo
  std::vector<TBytes> FBlobs;
  int FRecordSize = 0;
  int FLayoutSize = -1; // the record size the stored rows were made with
  int FCursor = -1;     // row index; -1 before the first, FRows.size() after the last
  int32_t FNextId = 1;
  bool FOpen = false;
  bool FReadOnly = false;
  bool FForceFilter = false;
  TRecordBuffer FFilterBuffer = nullptr; // not owned: the buffer under evaluation
  TRecordBuffer FOldBuffer = nullptr;    // owned: the stored row of dsOldValue
  TRecordBuffer FScratch = nullptr;      // owned: rows read for filters and searches
};

} // namespace renovo

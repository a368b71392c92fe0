// core/CRTypes.h - the containers the whole library shares: the list that
// owns its objects and the two keyed value lists (string key to Integer,
// string key to string); and the asynchronous-result types of the transport
// layer's reads.
#pragma once

#include "rtl/Lists.h"
#include "rtl/System.h"

#include <functional>
#include <memory>

namespace renovo {

// A list of objects it owns: an item that leaves the list by Delete, Remove,
// Clear, a shrinking SetCount, Put over it or the list's destruction is freed;
// one taken out by Extract is not. Items are TObject pointers (converted to
// void* as TList takes them). Not thread-safe.
class TCRObjectList : public TList {
  RENOVO_CLASS(TCRObjectList)
public:
  TCRObjectList() = default;
  ~TCRObjectList() override;

protected:
  void Notify(void* Ptr, TListNotification Action) override;
};

// An item of a keyed list: its key, compared without regard to the case of
// the letters a to z.
struct TKeyedItem {
  String Key;
  virtual ~TKeyedItem();
};

struct TIntValueItem : TKeyedItem {
  Integer Value = 0;
};

struct TStrValueItem : TKeyedItem {
  String Value;
};

// What the two keyed lists share: items kept in list order, looked up by key
// with CompareText, and a sorted mode that Sort enters and nothing leaves, in
// which the keys are in CompareText order, none twice, and are found by
// bisection. Index errors raise EListError SListIndexError.
// Not thread-safe.
class TKeyedValueList : public TObject {
  RENOVO_CLASS(TKeyedValueList)
public:
  TKeyedValueList();
  ~TKeyedValueList() override;
  TKeyedValueList(const TKeyedValueList&) = delete;
  TKeyedValueList& operator=(const TKeyedValueList&) = delete;

  int Count() const { return FItems->Count(); }
  const String& GetKey(int Index) const { return Item(Index).Key; }
  const String& Keys(int Index) const { return GetKey(Index); }
  bool Sorted() const { return FSorted; }

  // Whether Key is in the list. Sorted: Index is the item's index, or where
  // the key would be inserted. Unsorted: the first item with the key, or -1.
  bool FindKey(StringView Key, int& Index) const;
  // The index of the (first) item with Key, or -1.
  int IndexOf(StringView Key) const;

protected:
  TKeyedItem& Item(int Index) const;
  // Where Add puts Key: the end when unsorted, else its place in the order;
  // raises EListError SKeyAlreadyInList when a sorted
  // list holds the key.
  int AddIndex(StringView Key) const;
  void InsertItem(int Index, std::unique_ptr<TKeyedItem> NewItem);
  void DeleteItem(int Index);
  void ClearItems();
  void SortItems();

private:
  std::unique_ptr<TList> FItems; // of TKeyedItem*, owned
  bool FSorted = false;
};

// String key to Integer. The lexeme tables derive from it and override
// Changed, which runs after every Insert (Add included), Delete, Clear and Sort.
class TIntValueStringList : public TKeyedValueList {
  RENOVO_CLASS(TIntValueStringList)
public:
  TIntValueStringList() = default;
  ~TIntValueStringList() override;

  Integer GetValue(int Index) const;
  void SetValue(int Index, Integer Value);
  Integer Values(int Index) const { return GetValue(Index); }

  // Appends (unsorted) or inserts at the key's place (sorted); returns the index.
  int Add(StringView Key, Integer Value);
  // Inserts at Index without regard to the order; Index may be Count.
  void Insert(int Index, StringView Key, Integer Value);
  void Delete(int Index);
  void Clear();
  // Orders the items by key (not stably) and enters the sorted mode.
  void Sort();
  // The value of Key; 0 and false when absent.
  bool TryGetValue(StringView Key, Integer& Value) const;
  // Clear, then Add of each item of Source in its order.
  void Assign(const TIntValueStringList& Source);

protected:
  virtual void Changed();
};

// String key to string. BeforeInsert runs at the start of every Insert (Add
// and SetName of a new key included).
class TStrValueStringList : public TKeyedValueList {
  RENOVO_CLASS(TStrValueStringList)
public:
  TStrValueStringList() = default;
  ~TStrValueStringList() override;

  const String& GetValue(int Index) const;
  void SetValue(int Index, StringView Value);
  const String& Values(int Index) const { return GetValue(Index); }
  // The value of Key; empty when absent.
  String GetName(StringView Key) const;
  String Names(StringView Key) const { return GetName(Key); }
  // Sets the value of Key, or appends a new item at the end (whatever the
  // sorted mode) when the key is absent.
  void SetName(StringView Key, StringView Value);
  void SetNames(StringView Key, StringView Value) { SetName(Key, Value); }

  int Add(StringView Key, StringView Value);
  void Insert(int Index, StringView Key, StringView Value);
  void Delete(int Index);
  void Clear();
  void Sort();
  // Deletes the item of Key when there is one.
  void Remove(StringView Key);
  bool TryGetValue(StringView Key, String& Value) const;
  void Assign(const TStrValueStringList& Source);

protected:
  virtual void BeforeInsert(StringView Key, StringView Value);
};

// The result of an asynchronous read of the transport layer, and the routine
// called when one completes.
class IScAsyncResult {
public:
  virtual ~IScAsyncResult();
};
using AsyncCallback = std::function<void(IScAsyncResult* Result)>;

} // namespace renovo

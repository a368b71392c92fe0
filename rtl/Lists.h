// rtl/Lists.h - TList, a list of untyped pointers that announces every item
// added and removed, and TThreadList, a list behind a lock.
#pragma once

#include "rtl/System.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace renovo {

enum TListNotification : uint8_t { lnAdded, lnExtracted, lnDeleted };

// Negative, 0 or positive as Item1 sorts before, with or after Item2. It must
// order consistently: a comparer that does not is a bug, though sorting stays
// within the list's bounds.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

// What a list that refuses repeated entries does with one.
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// A list of pointers. Every non-nil item that enters the list is announced
// to Notify with lnAdded; one that leaves it with lnExtracted (Extract) or
// lnDeleted (Delete, Remove, Clear, SetCount, Put over it). A descendant that
// owns its items frees them on lnDeleted. Free clears the list first, while
// the override is reached; for a list deleted without Free (a member, a
// std::unique_ptr) the descendant also calls Clear in its own destructor.
// Index errors raise EListError SListIndexError.
// Not thread-safe (see TThreadList).
class TList : public TObject {
  RENOVO_CLASS(TList)
public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() override;

  int Count() const { return static_cast<int>(FList.size()); }
  // Grows with nil items, or deletes from the end; a negative count raises
  // EListError SListCountError.
  void SetCount(int NewCount);
  int Capacity() const { return static_cast<int>(FList.capacity()); }
  // A capacity below Count raises EListError SListCapacityError.
  void SetCapacity(int NewCapacity);

  void* Items(int Index) const {
    if (static_cast<size_t>(static_cast<unsigned>(Index)) >= FList.size())
      IndexError(Index);
    return FList[static_cast<size_t>(Index)];
  }
  // Stores Item at Index: the old item is announced deleted and the new one
  // added; nothing happens when Item is already there.
  void Put(int Index, void* Item);
  void SetItems(int Index, void* Item) { Put(Index, Item); }
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }

  // Returns the index of the new item.
  int Add(void* Item);
  // Index may be Count (append).
  void Insert(int Index, void* Item);
  void Delete(int Index);
  // Deletes the first occurrence of Item; returns its index, or -1.
  int Remove(void* Item);
  // Takes the first occurrence of Item out without deleting it; returns Item,
  // or nullptr when absent.
  void* Extract(void* Item);
  void Clear();
  int IndexOf(const void* Item) const;
  void Exchange(int Index1, int Index2);
  // Moves the item at CurIndex to NewIndex; nothing is announced.
  void Move(int CurIndex, int NewIndex);
  // Removes the nil items; nothing is announced.
  void Pack();
  // Orders the items by Compare; the order of equal items is not kept.
  void Sort(const TListSortCompare& Compare);

protected:
  // Clear.
  void BeforeDestruction() override;
  virtual void Notify(void* Ptr, TListNotification Action);
  [[noreturn]] static void Error(int MessageId, int Data);

private:
  // Raises EListError SListIndexError.
  [[noreturn]] static void IndexError(int Index);

  std::vector<void*> FList;
};

// A TList guarded by a recursive lock. LockList returns the list for use
// until the matching UnlockList; the other operations take the lock for
// themselves. Add follows Duplicates (dupIgnore at creation): dupError raises
// EListError SDuplicateItem.
class TThreadList : public TObject {
  RENOVO_CLASS(TThreadList)
public:
  TThreadList();
  TThreadList(const TThreadList&) = delete;
  TThreadList& operator=(const TThreadList&) = delete;
  ~TThreadList() override;

  TList* LockList();
  void UnlockList();
  void Add(void* Item);
  void Remove(void* Item);
  void Clear();
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

private:
  std::recursive_mutex FLock;
  std::unique_ptr<TList> FList;
  TDuplicates FDuplicates = dupIgnore;
};

} // namespace renovo

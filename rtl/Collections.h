// rtl/Collections.h - TCollection, an owning list of items of one class made
// through the item class's reference, with update notifications, and
// TOwnedCollection, a collection that names its owner.
#pragma once

#include "rtl/Persistent.h"

#include <vector>

namespace renovo {

class TCollection;

// An item of a collection. Created with a collection, it appends itself to
// it; freeing it takes it out. Index moves it within the collection; ID is
// given once, in order of insertion, and never reused by that collection.
// An item class made through its reference (TCollection::Add) needs a
// constructor that accepts a nullptr collection (use a default argument) and
// RENOVO_CLASS_IMPL_CREATABLE: the collection makes the item, then adds it.
// An item constructed with its collection joins it inside this base
// constructor, before the descendant's members exist: the collection's
// Notify(cnAdded) may then use only the TCollectionItem part of the item.
class TCollectionItem : public TPersistent {
  RENOVO_CLASS(TCollectionItem)
public:
  explicit TCollectionItem(TCollection* Collection = nullptr);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item from its collection (if any) to Value (if any).
  void SetCollection(TCollection* Value);
  int ID() const { return FID; }
  // Position in the collection; -1 without one.
  int Index() const;
  // Moves the item to position Value; an index out of range raises EListError.
  virtual void SetIndex(int Value);
  String DisplayName() const { return GetDisplayName(); }
  // The base stores nothing and announces the change.
  virtual void SetDisplayName(const String& Value);
  TPersistent* GetOwner() const override;

protected:
  // Leaves the collection (Notify(cnExtracting), then its Update); an item
  // deleted without Free leaves it silently.
  void BeforeDestruction() override;
  // The base gives the class name.
  virtual String GetDisplayName() const;
  // Tells the collection (outside its updates) that this item changed, or
  // that all did.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr; // not owned; the collection owns this item
  int FID = 0;
};

using TCollectionItemClass = TClass;

enum TCollectionNotification : uint8_t { cnAdded, cnExtracting, cnDeleting };

// Owns its items. Every item entering is announced with Notify(cnAdded);
// one leaving with cnExtracting, preceded by cnDeleting when the collection
// frees it (Delete, Clear). After each change Update(Item) runs, with nullptr
// when more than one item may be affected; between BeginUpdate and EndUpdate
// updates wait, and the outermost EndUpdate runs Update(nullptr) once.
// The destructor frees the remaining items without notifications: an owner
// that needs them calls Clear before it frees the collection.
class TCollection : public TPersistent {
  RENOVO_CLASS(TCollection)
public:
  // ItemClass must be TCollectionItem or derived from it; Add and Insert
  // need it creatable.
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  TCollectionItemClass ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for an index out of range.
  TCollectionItem* Items(int Index) const;
  // Assigns Value to the item at Index.
  void SetItems(int Index, const TCollectionItem* Value);
  // A new item of the item class at the end, or at Index.
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  TCollectionItem* FindItemID(int ID) const;
  // A TCollection source: replaces the items by new ones assigned from the
  // source's items.
  void Assign(const TPersistent* Source) override;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  TPersistent* Owner() const { return GetOwner(); }

protected:
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  // Runs after a change outside updates; Item is nullptr for several items.
  virtual void Update(TCollectionItem* Item);
  // Runs Update(nullptr) outside updates.
  virtual void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void FreeItem(TCollectionItem* Item);

  TCollectionItemClass FItemClass;
  // Owned: each item is freed by Delete, Clear or the destructor; an item freed
  // elsewhere takes itself out first.
  std::vector<TCollectionItem*> FItems;
  int FUpdateCount = 0;
  int FNextID = 0;
};

// A collection with an owner (a component or other persistent object that
// holds it), which GetOwner returns.
class TOwnedCollection : public TCollection {
  RENOVO_CLASS(TOwnedCollection)
public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass);
  ~TOwnedCollection() override;
  TPersistent* GetOwner() const override;

private:
  TPersistent* FOwner; // not owned; the owner holds this collection
};

} // namespace renovo

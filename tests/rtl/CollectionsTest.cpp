// Tests of TCollection and its items.
#include "rtl/Collections.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <string>

namespace renovo {
namespace {

class TValueItem : public TCollectionItem {
  RENOVO_CLASS(TValueItem)
public:
  explicit TValueItem(TCollection* Collection = nullptr) : TCollectionItem(Collection) {}
  void Assign(const TPersistent* Source) override {
    if (const auto* Src = dynamic_cast<const TValueItem*>(Source))
      Value = Src->Value;
    else
      TCollectionItem::Assign(Source);
  }
  std::string Value;
};

RENOVO_CLASS_IMPL_CREATABLE(TValueItem, TCollectionItem)

// Logs notifications ("+id" added, "-id" deleting, "~id" extracting) and
// updates ("U" for all items, "u<id>" for one).
class TLoggingCollection : public TOwnedCollection {
public:
  explicit TLoggingCollection(TPersistent* Owner = nullptr)
      : TOwnedCollection(Owner, TValueItem::StaticClass()) {}
  std::string Log;
  TValueItem* At(int Index) const { return static_cast<TValueItem*>(Items(Index)); }
  std::string Ids() const {
    std::string R;
    for (int I = 0; I < Count(); ++I)
      R += std::to_string(Items(I)->ID());
    return R;
  }
  std::string Take() { return std::exchange(Log, std::string()); }

protected:
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    Log += Action == cnAdded ? "+" : Action == cnDeleting ? "-" : "~";
    Log += std::to_string(Item->ID()) + " ";
  }
  void Update(TCollectionItem* Item) override {
    Log += Item ? "u" + std::to_string(Item->ID()) + " " : "U ";
  }
};

// An item class not made through its reference.
class TFixedItem : public TCollectionItem {
  RENOVO_CLASS(TFixedItem)
};

RENOVO_CLASS_IMPL(TFixedItem, TCollectionItem)

class TChangingItem : public TValueItem {
public:
  using TValueItem::TValueItem;
  void Touch() { Changed(/*AllItems=*/false); }
};

TEST(CollectionsTest, OrderAndNotifications) {
  TLoggingCollection C;
  for (int I = 0; I < 3; ++I)
    C.Add();
  EXPECT_EQ(C.Take(), "+0 U +1 U +2 U ");
  EXPECT_EQ(C.Insert(1)->ID(), 3);
  EXPECT_EQ(C.Ids(), "0312");
  EXPECT_EQ(C.Take(), "+3 U U ");
  C.Items(0)->SetIndex(3);
  EXPECT_EQ(C.Ids(), "3120");
  EXPECT_EQ(C.Items(3)->Index(), 3);
  C.Delete(1);
  EXPECT_EQ(C.Ids(), "320");
  EXPECT_EQ(C.Take(), "U -1 ~1 U ");
  C.FindItemID(2)->Free(); // an item freed elsewhere leaves its collection
  EXPECT_EQ(C.Take(), "~2 U ");
  EXPECT_EQ(C.FindItemID(2), nullptr);
  delete C.FindItemID(0); // deleted without Free: it leaves, and no one is told
  EXPECT_EQ(C.Take(), "");
  EXPECT_EQ(C.Ids(), "3");
  C.Add();
  C.Take();

  C.BeginUpdate();
  C.Add();
  C.Delete(0);
  C.At(0)->SetIndex(1);
  C.EndUpdate(); // one update for the lot
  EXPECT_EQ(C.Take(), "+5 -3 ~3 U ");
  EXPECT_EQ(C.Ids(), "54");

  auto* Own = new TChangingItem(&C); // constructed with its collection
  Own->Touch();
  EXPECT_EQ(C.Take(), "+6 U u6 ");
  C.Clear();
  EXPECT_EQ(C.Take(), "-6 ~6 -4 ~4 -5 ~5 U ");
  EXPECT_EQ(C.Count(), 0);
  EXPECT_EQ(C.Add()->ID(), 7); // IDs are never reused
}

TEST(CollectionsTest, AssignItemsAndErrors) {
  TPersistent Owner;
  TLoggingCollection Source(&Owner);
  EXPECT_EQ(Source.Owner(), &Owner);
  EXPECT_EQ(Source.Add()->GetOwner(), &Source);
  static_cast<TValueItem*>(Source.Add())->Value = "second";
  EXPECT_EQ(Source.Items(0)->ClassName(), u"TValueItem"); // made through the item class
  EXPECT_EQ(Source.Items(0)->DisplayName(), u"TValueItem");

  TLoggingCollection Copy;
  Copy.Add();
  Copy.Take();
  Copy.Assign(&Source);
  EXPECT_EQ(Copy.Count(), 2);
  EXPECT_EQ(Copy.At(1)->Value, "second");
  EXPECT_EQ(Copy.Take(), "-0 ~0 +1 +2 U "); // one update for the whole assignment
  Copy.SetItems(0, Copy.At(1));
  EXPECT_EQ(Copy.At(0)->Value, "second");

  ExpectThrowsWithMessage<EListError>([&] { Copy.Items(2); }, u"List index out of bounds (2)");
  ExpectThrowsWithMessage<EListError>([&] { Copy.Insert(3); }, u"List index out of bounds (3)");
  ExpectThrowsWithMessage<EListError>([&] { Copy.Items(0)->SetIndex(2); },
                                      u"List index out of bounds (2)");
  TCollectionItem Plain;
  ExpectThrowsWithMessage<EListError>([&] { Plain.SetCollection(&Copy); },
                                      u"Invalid property value");
  ExpectThrowsWithMessage<EConvertError>([&] { Copy.Assign(&Owner); },
                                         u"Cannot assign a TPersistent to a TOwnedCollection");
  TCollection Fixed(TFixedItem::StaticClass());
  ExpectThrowsWithMessage<EAbstractError>([&] { Fixed.Add(); },
                                          u"Cannot create an instance of class TFixedItem");
  (new TFixedItem())->SetCollection(&Fixed); // such items join by hand
  EXPECT_EQ(Fixed.Count(), 1);
}

} // namespace
} // namespace renovo

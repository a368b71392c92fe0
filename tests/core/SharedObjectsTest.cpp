// Tests of shared objects: counts, handles, the Variant form and the holder.
#include "core/SharedObjects.h"

#include "core/MemUtils.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

// Reports its destruction; lets a test lose its count as a stale pointer would.
class TProbe : public TSharedObject {
public:
  explicit TProbe(bool* Destroyed) : FDestroyed(Destroyed) {}
  void SetCount(int32_t Count) { FRefCount = Count; }

protected:
  ~TProbe() override { *FDestroyed = true; }

private:
  bool* FDestroyed;
};

TEST(SharedObjectsTest, CountsAndDestruction) {
  bool Destroyed = false;
  auto* Obj = new TProbe(&Destroyed);
  EXPECT_EQ(Obj->RefCount(), 1);
  Obj->AddRef();
  EXPECT_EQ(Obj->RefCount(), 2);
  Obj->Free();
  EXPECT_EQ(Obj->RefCount(), 1);
  EXPECT_FALSE(Destroyed);
  Obj->Release();
  EXPECT_TRUE(Destroyed);
  ReleaseShared(nullptr);
}

TEST(SharedObjectsTest, ReleaseOfUncountedObjectFailsAndDestroysNothing) {
  bool Destroyed = false;
  auto* Obj = new TProbe(&Destroyed);
  for (int32_t Count : {0, -3}) {
    Obj->SetCount(Count);
    ExpectAssertion([&] { Obj->Free(); }, u"TSharedObject.Free RefCount = " + IntToStr(Count));
    EXPECT_FALSE(Destroyed);
  }
  ExpectThrowsWithMessage<EInvalidOperation>([&] { Obj->CheckValid(); }, u"Invalid SharedObject");
  Obj->SetCount(1);
  Obj->CheckValid();
  Obj->Release();
  EXPECT_TRUE(Destroyed);
}

TEST(SharedObjectsTest, HandleIsMadeOnceAndLeadsBack) {
  TSharedRef<TVariantObject> Obj(new TVariantObject());
  void* Handle = Obj->GetGCHandle();
  EXPECT_NE(Handle, nullptr);
  EXPECT_EQ(Obj->GCHandle(), Handle);
  EXPECT_EQ(dynamic_cast<TVariantObject*>(static_cast<TObject*>(GetGCHandleTarget(Handle))),
            Obj.Get());
  EXPECT_EQ(sizeof(Handle), sizeof(void*));
}

TEST(SharedObjectsTest, VariantForm) {
  TSharedRef<TVariantObject> Obj(new TVariantObject());
  Obj->SetValue(Variant(int32_t(7)));
  Variant V;
  Obj->ToVariant(V);
  EXPECT_EQ(V.VType(), 0x4000);
  EXPECT_EQ(Obj->RefCount(), 1); // the Variant holds no reference
  EXPECT_EQ(TSharedObject::FromVariant(V), Obj.Get());
  EXPECT_EQ(TSharedObject::FromVariant(Null()), nullptr);
  EXPECT_EQ(TSharedObject::FromVariant(Unassigned()), nullptr);
  EXPECT_THROW(TSharedObject::FromVariant(Variant(int32_t(1))), EAssertionFailed);
  TObject Plain;
  ExpectThrowsWithMessage<EInvalidCast>(
      [&] { TSharedObject::FromVariant(Variant::ByRef(varEmpty, &Plain)); },
      u"Invalid class typecast");
  EXPECT_EQ(Obj->Value().AsInteger(), 7);
}

TEST(SharedObjectsTest, HolderCountsItsReferences) {
  bool Destroyed = false;
  auto* Obj = new TProbe(&Destroyed);
  {
    TSharedRef<TProbe> A(Obj);
    TSharedRef<TProbe> B = A;
    EXPECT_EQ(Obj->RefCount(), 2);
    TSharedRef<TProbe> C = TSharedRef<TProbe>::Share(Obj);
    EXPECT_EQ(Obj->RefCount(), 3);
    TSharedRef<TProbe> D = std::move(C);
    EXPECT_FALSE(C);
    EXPECT_EQ(Obj->RefCount(), 3);
    B = TSharedRef<TProbe>();
    EXPECT_EQ(Obj->RefCount(), 2);
    TProbe* Kept = D.Detach();
    EXPECT_EQ(Kept->RefCount(), 2);
    Kept->Release();
  }
  EXPECT_TRUE(Destroyed);
}

} // namespace
} // namespace renovo

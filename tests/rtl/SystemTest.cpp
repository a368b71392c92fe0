// Tests of class descriptors and sets.
#include "rtl/System.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

class TAnimal : public TObject {
  RENOVO_CLASS(TAnimal)
};
class TDog : public TAnimal {
  RENOVO_CLASS(TDog)
public:
  int Legs = 4;
};
class TPuppy : public TDog {}; // no descriptor of its own

RENOVO_CLASS_IMPL(TAnimal, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TDog, TAnimal)

TEST(SystemTest, ClassDescriptors) {
  TDog Dog;
  EXPECT_EQ(Dog.ClassName(), u"TDog");
  EXPECT_EQ(Dog.ClassType(), TDog::StaticClass());
  EXPECT_NE(Dog.ClassType(), TAnimal::StaticClass()); // exact-class test
  EXPECT_TRUE(Dog.InheritsFrom(TAnimal::StaticClass()));
  EXPECT_TRUE(Dog.InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(TAnimal::StaticClass()->InheritsFrom(TDog::StaticClass()));
  EXPECT_EQ(TDog::StaticClass()->ClassParent(), TAnimal::StaticClass());
  EXPECT_EQ(TObject::StaticClass()->ClassParent(), nullptr);
  TPuppy Puppy;
  EXPECT_EQ(Puppy.ClassType(), TDog::StaticClass());
}

TEST(SystemTest, FactoryThroughClassReference) {
  TClass Ref = TDog::StaticClass();
  std::unique_ptr<TObject> Obj(Ref->Create());
  ASSERT_NE(dynamic_cast<TDog*>(Obj.get()), nullptr);
  EXPECT_EQ(Obj->ClassName(), u"TDog");
  ExpectThrowsWithMessage<EAbstractError>([] { delete TAnimal::StaticClass()->Create(); },
                                          u"Cannot create an instance of class TAnimal");
}

enum TColor : uint8_t { clRed, clGreen, clBlue };
enum TBig : uint16_t { bgFirst = 0, bgLast = 199 };

TEST(SystemTest, Sets) {
  TSet<TColor> S{clRed, clBlue};
  EXPECT_TRUE(S.Contains(clRed));
  EXPECT_FALSE(S.Contains(clGreen));
  S.Include(clGreen).Exclude(clRed);
  EXPECT_EQ(S, (TSet<TColor>{clGreen, clBlue}));
  EXPECT_EQ(S * TSet<TColor>{clBlue}, TSet<TColor>{clBlue});
  EXPECT_EQ(S - TSet<TColor>{clBlue}, TSet<TColor>{clGreen});
  EXPECT_TRUE(TSet<TColor>{clBlue}.SubsetOf(S));
  EXPECT_TRUE(TSet<TColor>().Empty());
  TSet<TBig, 200> B{bgLast};
  EXPECT_TRUE(B.Contains(bgLast));
  EXPECT_FALSE(B.Contains(bgFirst));
}

#if RENOVO_ASSERTIONS
TEST(SystemTest, SetMemberOutOfRangeIsAnAssertion) {
  // Before, the member was taken for the last one: clBlue + 1 read as clBlue.
  const auto Beyond = static_cast<TColor>(3);
  TSet<TColor, 3> S{clBlue};
  EXPECT_THROW(S.Contains(Beyond), EAssertionFailed);
  EXPECT_THROW(S.Include(Beyond), EAssertionFailed);
  EXPECT_THROW(S.Exclude(Beyond), EAssertionFailed);
  EXPECT_THROW((TSet<TColor, 3>{clRed, Beyond}), EAssertionFailed);
  EXPECT_EQ(S, (TSet<TColor, 3>{clBlue})); // unchanged by the refused calls
}
#endif

} // namespace
} // namespace renovo

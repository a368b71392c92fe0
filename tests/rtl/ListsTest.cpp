// Tests of TList and TThreadList.
#include "rtl/Lists.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <string>
#include <thread>
#include <vector>

namespace renovo {
namespace {

// Logs every announcement as "+x", "-x" (deleted) or "~x" (extracted).
class TLoggingList : public TList {
public:
  std::string Log;

protected:
  void Notify(void* Ptr, TListNotification Action) override {
    Log += Action == lnAdded ? '+' : Action == lnDeleted ? '-' : '~';
    Log += *static_cast<char*>(Ptr);
  }
};

TEST(ListsTest, NotifiesEveryItemThatEntersOrLeaves) {
  char A = 'a', B = 'b', C = 'c', D = 'd';
  TLoggingList L;
  L.Add(&A);
  L.Add(&B);
  L.Insert(0, &C);
  L.Add(nullptr); // nil items are never announced
  EXPECT_EQ(L.Log, "+a+b+c");
  L.Put(0, &C); // the same item again: nothing
  L.Put(0, &D);
  EXPECT_EQ(L.Extract(&A), &A);
  EXPECT_EQ(L.Extract(&A), nullptr);
  EXPECT_EQ(L.Remove(&B), 1);
  EXPECT_EQ(L.Remove(&B), -1);
  EXPECT_EQ(L.Log, "+a+b+c-c+d~a-b");
  L.Log.clear();
  L.Add(&A);
  L.SetCount(4); // grows with nil
  EXPECT_EQ(L.Items(3), nullptr);
  L.SetCount(1); // shrinks from the end
  EXPECT_EQ(L.Log, "+a-a");
  L.Clear();
  EXPECT_EQ(L.Log, "+a-a-d");
  EXPECT_EQ(L.Count(), 0);
}

TEST(ListsTest, IndexErrors) {
  char A = 'a';
  TList L;
  L.Add(&A);
  L.Add(&A);
  const std::pair<std::function<void()>, const char16_t*> Cases[] = {
      {[&] { L.Items(2); }, u"List index out of bounds (2)"},
      {[&] { L.Items(-1); }, u"List index out of bounds (-1)"},
      {[&] { L.Put(2, &A); }, u"List index out of bounds (2)"},
      {[&] { L.Insert(3, &A); }, u"List index out of bounds (3)"},
      {[&] { L.Delete(2); }, u"List index out of bounds (2)"},
      {[&] { L.Exchange(0, 2); }, u"List index out of bounds (2)"},
      {[&] { L.Move(0, 5); }, u"List index out of bounds (5)"},
      {[&] { L.Move(7, 0); }, u"List index out of bounds (7)"},
      {[&] { L.SetCount(-1); }, u"List count out of bounds (-1)"},
      {[&] { L.SetCapacity(1); }, u"List capacity out of bounds (1)"},
      {[] { TList().Last(); }, u"List index out of bounds (-1)"},
  };
  for (const auto& [Body, Message] : Cases) {
    SCOPED_TRACE(StringToUtf8(Message));
    ExpectThrowsWithMessage<EListError>(Body, Message);
  }
  EXPECT_EQ(L.Count(), 2);
}

TEST(ListsTest, OrderOperations) {
  std::vector<int> V = {5, 3, 9, 1, 3, 7, 0, 8, 2, 6, 4};
  TList L;
  for (int& X : V)
    L.Add(&X);
  auto Values = [&] {
    std::vector<int> R;
    for (int I = 0; I < L.Count(); ++I)
      R.push_back(*static_cast<int*>(L.Items(I)));
    return R;
  };
  L.Sort([](void* A, void* B) { return *static_cast<int*>(A) - *static_cast<int*>(B); });
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));
  L.Move(0, 10);
  L.Exchange(0, 1);
  EXPECT_EQ(Values(), (std::vector<int>{2, 1, 3, 3, 4, 5, 6, 7, 8, 9, 0}));
  L.Put(1, nullptr);
  L.Put(2, nullptr);
  L.Pack();
  EXPECT_EQ(L.Count(), 9);
  EXPECT_EQ(*static_cast<int*>(L.Last()), 0);

  // A comparer that contradicts itself scrambles the order but stays in bounds.
  int Calls = 0;
  L.Sort([&](void*, void*) { return (++Calls % 3) - 1; });
  EXPECT_EQ(L.Count(), 9);
}

TEST(ListsTest, ThreadListDuplicatesAndLocking) {
  int A = 0, B = 0;
  TThreadList L;
  L.Add(&A);
  L.Add(&A); // dupIgnore
  L.SetDuplicates(dupAccept);
  L.Add(&A);
  L.SetDuplicates(dupError);
  try {
    L.Add(&A);
    ADD_FAILURE() << "a duplicate was accepted";
  } catch (const EListError& E) {
    const String Expected =
        u"List does not allow duplicates ($0" + IntToHex(reinterpret_cast<uintptr_t>(&A), 1) + u")";
    EXPECT_EQ(StringToUtf8(E.Message()), StringToUtf8(Expected));
  }
  L.Add(&B);
  EXPECT_EQ(L.LockList()->Count(), 3);
  L.UnlockList();

  // Adds from several threads all arrive.
  L.Clear();
  L.SetDuplicates(dupAccept);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 500; ++I)
        L.Add(&A);
    });
  for (auto& T : Threads)
    T.join();
  TList* Locked = L.LockList();
  EXPECT_EQ(Locked->Count(), 2000);
  L.UnlockList();
}

} // namespace
} // namespace renovo

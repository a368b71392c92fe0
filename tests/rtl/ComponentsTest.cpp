// Tests of components: ownership, names, free notification, state.
#include "rtl/Components.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace renovo {
namespace {

// Records its destruction and the notifications it gets, and keeps one
// non-owning pointer that it must lose when the target goes.
class TProbe : public TComponent {
  RENOVO_CLASS(TProbe)
public:
  explicit TProbe(TComponent* AOwner, std::vector<std::string>* Log = nullptr)
      : TComponent(AOwner), FLog(Log) {}
  // The teardown of the base unlinks FTarget: nothing to do here for it.
  ~TProbe() override {
    if (FLog)
      FLog->push_back("free " + StringToUtf8(Name()));
  }
  void SetTarget(TProbe* Value) {
    if (FTarget)
      FTarget->RemoveFreeNotification(this);
    FTarget = Value;
    if (FTarget) {
      FTarget->FreeNotification(this);
      FWatched = FTarget;
    }
  }
  TProbe* Target() const { return FTarget; }
  int Removals = 0;     // notifications that cleared the pointer
  int FreedNotices = 0; // notifications that the last target is being freed
  int Loads = 0;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FWatched &&
        AComponent->ComponentState().Contains(csDestroying))
      ++FreedNotices;
    if (Operation == opRemove && AComponent == FTarget) {
      FTarget = nullptr;
      ++Removals;
    }
  }
  void Loaded() override {
    TComponent::Loaded();
    ++Loads;
  }

private:
  std::vector<std::string>* FLog;
  TProbe* FTarget = nullptr;            // not owned; cleared by Notification(opRemove)
  const TComponent* FWatched = nullptr; // compared only, never followed
};

RENOVO_COMPONENT_IMPL(TProbe, TComponent)

static TProbe* NewProbe(TComponent* Owner, const char* Name, std::vector<std::string>* Log) {
  auto* P = new TProbe(Owner, Log);
  P->SetName(AsciiToString(Name));
  return P;
}

TEST(ComponentsTest, OwnerFreesEachOwnedComponentOnce) {
  std::vector<std::string> Log;
  auto Owner = MakeObject<TProbe>(nullptr, &Log);
  Owner->SetName(u"Owner");
  NewProbe(Owner.get(), "A", &Log);
  TProbe* B = NewProbe(Owner.get(), "B", &Log);
  TProbe* C = NewProbe(B, "C", &Log); // owned by an owned component
  NewProbe(Owner.get(), "D", &Log);
  EXPECT_EQ(Owner->ComponentCount(), 3);
  EXPECT_EQ(C->Owner(), B);
  EXPECT_EQ(B->ComponentIndex(), 1);

  Owner->FindComponent(u"a")->Free(); // freed by hand: it leaves its owner first
  EXPECT_EQ(Owner->ComponentCount(), 2);
  EXPECT_EQ(Owner->Components(0), B);
  Owner.reset();
  // Owned components go in the owner's teardown, before its destructor runs.
  EXPECT_EQ(Log, (std::vector<std::string>{"free A", "free D", "free C", "free B", "free Owner"}));
}

TEST(ComponentsTest, FreeNotificationClearsPointers) {
  // Each case frees one component of a linked pair and checks that the
  // survivor dropped its pointer; ASan fails any later use of a freed one.
  enum TShape { SameOwner, OtherOwners, NoOwners, TargetMovedOut, HolderMovedOut };
  for (TShape Shape : {SameOwner, OtherOwners, NoOwners, TargetMovedOut, HolderMovedOut}) {
    SCOPED_TRACE(static_cast<int>(Shape));
    auto Form1 = MakeObject<TComponent>(nullptr);
    auto Form2 = MakeObject<TComponent>(nullptr);
    TComponent* HolderOwner = Shape == NoOwners ? nullptr : Form1.get();
    TComponent* TargetOwner = Shape == NoOwners      ? nullptr
                              : Shape == OtherOwners ? Form2.get()
                                                     : Form1.get();
    auto* Holder = new TProbe(HolderOwner);
    auto* Target = new TProbe(TargetOwner);
    TObjectPtr<TProbe> KeepHolder(HolderOwner ? nullptr : Holder);
    TObjectPtr<TProbe> KeepTarget(TargetOwner ? nullptr : Target);
    Holder->SetTarget(Target);
    EXPECT_TRUE(Target->ComponentState().Contains(csFreeNotification));
    if (Shape == TargetMovedOut)
      Form2->InsertComponent(Target);
    if (Shape == HolderMovedOut)
      Form2->InsertComponent(Holder);
    if (KeepTarget)
      KeepTarget.reset();
    else
      Target->Free();
    EXPECT_EQ(Holder->Target(), nullptr);
    EXPECT_EQ(Holder->Removals, 1);
    EXPECT_EQ(Holder->FreedNotices, 1); // told once, however it is linked
  }
}

TEST(ComponentsTest, FreeingTheHolderFirstLeavesNoLink) {
  for (bool FreeOwnerFirst : {false, true}) {
    SCOPED_TRACE(FreeOwnerFirst);
    auto Form1 = MakeObject<TComponent>(nullptr);
    auto Form2 = MakeObject<TComponent>(nullptr);
    auto* Holder = new TProbe(Form1.get());
    auto* Target = new TProbe(Form2.get());
    auto* Sibling = new TProbe(Form1.get());
    Holder->SetTarget(Target);
    Sibling->SetTarget(Holder);
    if (FreeOwnerFirst) {
      Form1.reset(); // frees Sibling, then Holder, each linked to the other
    } else {
      Holder->Free();
      EXPECT_EQ(Sibling->Target(), nullptr);
    }
    Form2.reset(); // Target must not reach the freed Holder
  }
}

// Runs a handler on each notification, after the base class's work.
class TReactor : public TComponent {
public:
  using THandler = std::function<void(TReactor* Self, TComponent*, TOperation)>;
  TReactor(TComponent* AOwner, THandler Handler)
      : TComponent(AOwner), FHandler(std::move(Handler)) {}

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (FHandler)
      FHandler(this, AComponent, Operation);
  }

private:
  THandler FHandler;
};

TEST(ComponentsTest, HandlerErrorReachesTheCallerOfFreeAndEveryoneIsFreed) {
  // Each component of the family raises when told of a removal; the teardown
  // still frees all of them and tells every one (ASan checks the rest).
  int Told = 0;
  auto Raise = [&](TReactor*, TComponent*, TOperation Operation) {
    if (Operation == opRemove) {
      ++Told;
      throw EComponentError(u"refused " + IntToStr(Told));
    }
  };
  auto Owner = MakeObject<TComponent>(nullptr);
  auto* First = new TReactor(Owner.get(), Raise);
  new TReactor(Owner.get(), Raise);
  new TReactor(Owner.get(), Raise);
  auto Outsider = MakeObject<TReactor>(nullptr, Raise);
  Outsider->FreeNotification(First);
  // Freeing one: the family and the linked outsider are told; the first error goes on.
  ExpectThrowsWithMessage<EComponentError>([&] { First->Free(); }, u"refused 1");
  EXPECT_EQ(Told, 4); // the three members (First too) and the outsider
  EXPECT_EQ(Owner->ComponentCount(), 2);
}

TEST(ComponentsTest, ComponentsFreedFromNotificationHandlers) {
  std::vector<std::string> Log;
  auto Owner = MakeObject<TProbe>(nullptr, &Log);
  Owner->SetName(u"Owner");
  TProbe* Target = NewProbe(Owner.get(), "Target", &Log);
  TProbe* Victim = NewProbe(Owner.get(), "Victim", &Log);
  // Frees itself when Target goes.
  new TReactor(Owner.get(), [&](TReactor* Self, TComponent* C, TOperation Op) {
    if (C == Target && Op == opRemove)
      Self->Free();
  });
  // Frees another member when Target goes, and Target again (ignored).
  new TReactor(Owner.get(), [&](TReactor*, TComponent* C, TOperation Op) {
    if (C == Target && Op == opRemove) {
      FreeAndNil(Victim);
      Target->Free();
    }
  });
  Target->Free();
  EXPECT_EQ(Owner->ComponentCount(), 1); // the second reactor
  EXPECT_EQ(Victim, nullptr);
  EXPECT_EQ(Log, (std::vector<std::string>{"free Victim", "free Target"}));
  // An owner whose members free one another while it frees them.
  auto* A = NewProbe(Owner.get(), "A", &Log);
  new TReactor(Owner.get(), [&A](TReactor*, TComponent* C, TOperation Op) {
    if (A && C != A && Op == opRemove)
      FreeAndNil(A);
  });
  TProbe* B = NewProbe(Owner.get(), "B", &Log);
  B->FreeNotification(Owner.get()); // so its removal is announced to the family
  Log.clear();
  Owner.reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"free A", "free B", "free Owner"}));
}

TEST(ComponentsTest, HolderReportsTeardownErrorsToTheHook) {
  static int Reported = 0;
  const TExceptionHook Old = SetApplicationExceptionHook([](const Exception&) { ++Reported; });
  {
    auto Owner = MakeObject<TComponent>(nullptr);
    new TReactor(Owner.get(), [](TReactor*, TComponent*, TOperation Op) {
      if (Op == opRemove)
        throw EComponentError(u"refused");
    });
    auto* Linked = new TComponent(Owner.get());
    Linked->FreeNotification(Owner.get()); // its removal is announced to the family
  } // no caller to raise to: the hook hears it, the process goes on
  SetApplicationExceptionHook(Old);
  EXPECT_EQ(Reported, 1);
}

TEST(ComponentsTest, ComponentNames) {
  auto Owner = MakeObject<TComponent>(nullptr);
  auto* A = new TComponent(Owner.get());
  auto* B = new TComponent(Owner.get());
  A->SetName(u"Conn_1");
  struct Case {
    const char* Name;
    const char* Message; // nullptr: accepted
  };
  const Case Cases[] = {
      {"1abc", "'1abc' is not a valid component name"},
      {"a b", "'a b' is not a valid component name"},
      {"a.b", "'a.b' is not a valid component name"},
      {"CONN_1", "A component named CONN_1 already exists"},
      {"_x9", nullptr},
      {"", nullptr},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Message)
      ExpectThrowsWithMessage<EComponentError>([&] { B->SetName(AsciiToString(C.Name)); },
                                               AsciiToString(C.Message));
    else
      EXPECT_NO_THROW(B->SetName(AsciiToString(C.Name)));
  }
  A->SetName(u"CONN_1"); // its own name in other letter case
  EXPECT_EQ(Owner->FindComponent(u"conn_1"), A);
  EXPECT_EQ(Owner->FindComponent(u""), nullptr);

  // A refused insertion leaves the component with its owner.
  auto Other = MakeObject<TComponent>(nullptr);
  auto* Twin = new TComponent(Other.get());
  Twin->SetName(u"Conn_1");
  ExpectThrowsWithMessage<EComponentError>([&] { Owner->InsertComponent(Twin); },
                                           u"A component named Conn_1 already exists");
  EXPECT_EQ(Twin->Owner(), Other.get());
  ExpectThrowsWithMessage<EListError>([&] { Owner->Components(2); },
                                      u"List index out of bounds (2)");
}

TEST(ComponentsTest, CreatedThroughClassReference) {
  auto Owner = MakeObject<TComponent>(nullptr);
  const TComponentClass Classes[] = {TProbe::StaticClass(), TComponent::StaticClass()};
  for (TComponentClass Ref : Classes) {
    TComponent* C = Ref->CreateComponent(Owner.get());
    EXPECT_EQ(C->ClassType(), Ref);
    EXPECT_EQ(C->Owner(), Owner.get());
  }
  EXPECT_EQ(Owner->ComponentCount(), 2);
  EXPECT_NE(dynamic_cast<TProbe*>(Owner->Components(0)), nullptr);
}

TEST(ComponentsTest, StateAndInsertNotification) {
  auto Owner = MakeObject<TProbe>(nullptr);
  Owner->SetDesigning(true);
  auto* Watcher = new TProbe(Owner.get());
  auto* Late = new TProbe(Owner.get());
  EXPECT_TRUE(Late->ComponentState().Contains(csDesigning)); // inherited on insertion
  Watcher->SetTarget(Late);

  Late->BeginLoading();
  EXPECT_TRUE(Late->ComponentState().Contains(csLoading));
  Late->EndLoading();
  EXPECT_EQ(Late->Loads, 1);
  EXPECT_FALSE(Late->ComponentState().Contains(csLoading));
  EXPECT_FALSE(Late->ComponentState().Contains(csReading));

  Owner->RemoveComponent(Late); // removal from the family is announced to it
  EXPECT_EQ(Watcher->Target(), nullptr);
  EXPECT_EQ(Late->Owner(), nullptr);
  Late->Free();
}

} // namespace
} // namespace renovo

// rtl/Components.cpp - TComponent.
//
// Freeing a component (Free, BeforeDestruction), in this order:
//   1. Destroying: csDestroying on it and on everything it owns.
//   2. DestroyComponents: each owned component, the last first, is taken out
//      of the list (announced to the family when it has free-notification
//      links) and freed.
//   3. The owner takes it out and announces opRemove to the whole family; the
//      base Notification of each member drops its link with the component.
//   4. The components still linked (outside the family) are unlinked and told.
// Links are made on both sides whoever owns what, and only freeing drops
// them, so a component that changes owner keeps them; step 3 before step 4
// tells each linked family member once. Every list is updated before the
// handlers are called, so a handler that raises leaves nothing linked to the
// component; the steps after it still run.
//
// The destructor only releases: for a component deleted without Free it
// takes the component out of its owner and its links without telling anyone
// and deletes its owned components the same way.
#include "rtl/Components.h"

#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace renovo {

RENOVO_COMPONENT_IMPL(TComponent, TPersistent)

// Names are ASCII identifiers: a letter or "_", then letters, digits or "_".
static bool IsValidIdent(StringView S) {
  if (S.empty())
    return false;
  for (size_t I = 0; I < S.size(); ++I) {
    const Char C = S[I];
    const bool Alpha = (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_';
    if (!Alpha && (I == 0 || C < u'0' || C > u'9'))
      return false;
  }
  return true;
}

static void EraseOne(std::vector<TComponent*>& List, TComponent* Item) {
  auto It = std::find(List.begin(), List.end(), Item);
  if (It != List.end())
    List.erase(It);
}

TComponent::TComponent(TComponent* AOwner) {
  FComponentStyle.Include(csInheritable);
  if (AOwner)
    AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    RemoveOwned(Instance);
    delete Instance;
  }
  if (FOwner)
    FOwner->RemoveOwned(this);
  for (TComponent* Other : FFreeNotifies)
    EraseOne(Other->FFreeNotifies, this);
}

void TComponent::BeforeDestruction() {
  TFirstError Errors;
  Destroying();
  Errors.Run([this] { DestroyComponents(); });
  if (FOwner)
    Errors.Run([this] { FOwner->RemoveComponent(this); });
  while (!FFreeNotifies.empty()) {
    TComponent* Other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    EraseOne(Other->FFreeNotifies, this);
    Errors.Run([&] { Other->Notification(this, opRemove); });
  }
  Errors.Run([this] { TPersistent::BeforeDestruction(); });
  Errors.Raise();
}

TPersistent* TComponent::GetOwner() const {
  return FOwner;
}

void TComponent::SetName(const String& NewName) {
  if (FName == NewName)
    return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(FormatRes(SInvalidName, {NewName}));
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError(FormatRes(SListIndexError, {Index}));
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner)
    return -1;
  const auto& List = FOwner->FComponents;
  return static_cast<int>(std::find(List.begin(), List.end(), this) - List.begin());
}

void TComponent::SetComponentIndex(int Value) {
  if (!FOwner)
    return;
  auto& List = FOwner->FComponents;
  const int Count = static_cast<int>(List.size());
  Value = std::clamp(Value, 0, Count - 1);
  const int Cur = ComponentIndex();
  if (Cur == Value)
    return;
  List.erase(List.begin() + Cur);
  List.insert(List.begin() + Value, this);
}

TComponent* TComponent::FindComponent(StringView AName) const {
  if (AName.empty())
    return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName))
      return C;
  return nullptr;
}

void TComponent::ValidateRename(TComponent* AComponent, StringView CurName, StringView NewName) {
  if (AComponent && !SameText(CurName, NewName)) {
    TComponent* Other = FindComponent(NewName);
    if (Other && Other != AComponent)
      throw EComponentError(FormatRes(SDuplicateName, {NewName}));
  }
}

void TComponent::InsertOwned(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveOwned(TComponent* AComponent) {
  EraseOne(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this)
    return;
  // The name check comes first, so a refused component stays where it was.
  ValidateRename(AComponent, u"", AComponent->FName);
  if (AComponent->FOwner)
    AComponent->FOwner->RemoveComponent(AComponent);
  InsertOwned(AComponent);
  if (FComponentState.Contains(csDesigning))
    AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this)
    return;
  auto Remove = ScopeExit([&] { RemoveOwned(AComponent); });
  Notification(AComponent, opRemove);
}

void TComponent::DestroyComponents() {
  TFirstError Errors;
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    Instance->Destroying();
    if (Instance->FComponentState.Contains(csFreeNotification))
      Errors.Run([&] { RemoveComponent(Instance); });
    else
      RemoveOwned(Instance);
    Errors.Run([&] { Instance->Free(); });
  }
  Errors.Raise();
}

void TComponent::Destroying() {
  if (FComponentState.Contains(csDestroying))
    return;
  FComponentState.Include(csDestroying);
  for (TComponent* C : FComponents)
    C->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this)
    return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
  AComponent->FComponentState.Include(csFreeNotification);
}

void TComponent::Unlink(TComponent* AComponent) {
  EraseOne(FFreeNotifies, AComponent);
  EraseOne(AComponent->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent)
    Unlink(AComponent);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // A component that only leaves the family keeps its links: it may still
  // be freed later, and whoever points at it must hear of that.
  if (Operation == opRemove && AComponent && AComponent->FComponentState.Contains(csDestroying))
    RemoveFreeNotification(AComponent);
  // A handler may free components of this list: walk down and recheck the
  // bound. Each member is told even when one before it raises.
  TFirstError Errors;
  for (size_t I = FComponents.size(); I-- > 0;)
    if (I < FComponents.size())
      Errors.Run([&] { FComponents[I]->Notification(AComponent, Operation); });
  Errors.Raise();
}

void TComponent::SetSubComponent(bool IsSubComponent) {
  if (IsSubComponent)
    FComponentStyle.Include(csSubComponent);
  else
    FComponentStyle.Exclude(csSubComponent);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* C : FComponents)
      C->SetDesigning(Value, true);
}

void TComponent::BeginLoading() {
  FComponentState += TComponentState{csLoading, csReading};
}

void TComponent::EndLoading() {
  FComponentState.Exclude(csReading);
  Loaded();
}

void TComponent::Loaded() {
  FComponentState.Exclude(csLoading);
}

void TComponent::Updating() {
  FComponentState.Include(csUpdating);
}

void TComponent::Updated() {
  FComponentState.Exclude(csUpdating);
}

} // namespace renovo

// rtl/Components.h - TComponent: objects with an owner that frees them, a
// name unique among the owner's components, and notification of removal so
// that pointers between components never dangle.
#pragma once

#include "rtl/Persistent.h"

#include <vector>

namespace renovo {

enum TOperation : uint8_t { opInsert, opRemove };

enum TComponentStateItem : uint8_t {
  csLoading,    // being loaded; cleared by Loaded
  csReading,    // its properties are being read
  csWriting,    // its properties are being written
  csDestroying, // being destroyed
  csDesigning,  // placed in a designer
  csAncestor,
  csUpdating, // between Updating and Updated
  csFixups,
  csFreeNotification, // some component asked to be told when this one goes
  csInline,
  csDesignInstance,
};
using TComponentState = TSet<TComponentStateItem, 16>;

enum TComponentStyleItem : uint8_t { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleItem, 8>;

// A component. Its owner (when given) frees it exactly once; freeing a
// component first takes it out of its owner. Every removal is announced with
// Notification(Component, opRemove): to the owner and, through the base
// Notification, to all the owner's components, and to every component linked
// with FreeNotification. A component that keeps a pointer to another one
// asks that one for FreeNotification and clears the pointer in its
// Notification override, which calls the inherited one.
//
// A component is freed with Free (by its owner, by a TObjectPtr, or by
// hand). Its teardown (BeforeDestruction) runs while the whole component
// still exists: csDestroying, then its owned components freed, then the
// announcements above. An error of a handler does not stop the teardown:
// every step runs and the first error goes on to whoever called Free. A
// component deleted without Free is only taken out of its owner and its
// links, silently, and its owned components are deleted the same way.
// Not thread-safe: a component and its owner belong to one thread at a time.
class TComponent : public TPersistent {
  RENOVO_CLASS(TComponent)
public:
  // Inserts the new component into AOwner's components (when given).
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  TPersistent* GetOwner() const override;

  const String& Name() const { return FName; }
  // Raises EComponentError when NewName is neither empty nor an identifier,
  // or when another component of the owner has that name (letter case aside).
  virtual void SetName(const String& NewName);
  NativeInt Tag() const { return FTag; }
  void SetTag(NativeInt Value) { FTag = Value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError for an index out of range.
  TComponent* Components(int Index) const;
  // Position in the owner's components; -1 without an owner.
  int ComponentIndex() const;
  void SetComponentIndex(int Value);
  // The owned component of that name (letter case aside), or nullptr.
  TComponent* FindComponent(StringView AName) const;

  // Makes this the owner of AComponent, taking it from its previous owner.
  // Raises EComponentError when its name is taken here.
  void InsertComponent(TComponent* AComponent);
  // Takes AComponent out of the owned components without freeing it; nothing
  // when it is not owned by this component. It is taken out even when a
  // Notification raises; the error then goes on.
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last first. Every one is freed even
  // when a teardown raises; the first error then goes on.
  void DestroyComponents();
  // Marks this component and its owned components as being destroyed.
  void Destroying();

  // Links this component and AComponent so that each is told when the other
  // is freed (Notification with opRemove).
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const { return FComponentState; }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  // Marks the component as a part of its owner's published state.
  void SetSubComponent(bool IsSubComponent);
  // Sets or clears csDesigning, on the owned components too when SetChildren.
  void SetDesigning(bool Value, bool SetChildren = true);
  // Loading from a stream: BeginLoading sets csLoading and csReading;
  // EndLoading clears csReading and calls Loaded.
  void BeginLoading();
  void EndLoading();
  // Sets and clears csUpdating.
  virtual void Updating();
  virtual void Updated();

protected:
  // Destroying, DestroyComponents, removal from the owner, then every linked
  // component told. A descendant that must act before its owned components
  // go overrides it and calls it last.
  void BeforeDestruction() override;
  // Called when AComponent is inserted into or removed from this component's
  // family, or when a linked component goes. The base drops the free
  // notification link with a component being freed and passes the call on
  // to every owned component, all of them even when one raises (the first
  // error then goes on). An override calls it first.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Called once the component's properties are loaded; clears csLoading.
  virtual void Loaded();
  // Raises EComponentError when AComponent (owned here, or being inserted)
  // would take the name of another owned component.
  virtual void ValidateRename(TComponent* AComponent, StringView CurName, StringView NewName);

private:
  void InsertOwned(TComponent* AComponent);
  void RemoveOwned(TComponent* AComponent);
  void Unlink(TComponent* AComponent);

  TComponent* FOwner = nullptr; // not owned; cleared when the owner removes or frees this
  String FName;
  NativeInt FTag = 0;
  // Owned: freed by DestroyComponents; an owned component freed elsewhere
  // removes itself first.
  std::vector<TComponent*> FComponents;
  // Not owned: components linked by FreeNotification; each side drops the
  // other when either goes.
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FComponentState;
  TComponentStyle FComponentStyle;
};

using TComponentClass = TClass;

} // namespace renovo

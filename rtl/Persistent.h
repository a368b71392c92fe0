// rtl/Persistent.h - TPersistent, the base of objects that copy their state
// into one another through Assign, and the plain change event.
#pragma once

#include "rtl/System.h"

#include <functional>

namespace renovo {

// The event with no argument but its sender (OnChange and its kind).
using TNotifyEvent = std::function<void(TObject* Sender)>;

// An object whose state can be copied from another object. Assign asks the
// source to copy itself into this object (AssignTo); a pair of classes that
// neither side knows raises EConvertError SAssignError.
// Copy construction is deleted: state moves only through Assign.
class TPersistent : public TObject {
  RENOVO_CLASS(TPersistent)
public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  ~TPersistent() override;

  // Copies Source into this object. A descendant overrides it for the sources
  // it knows and calls the inherited Assign for the others; Source nullptr
  // raises the assignment error naming "nil".
  virtual void Assign(const TPersistent* Source);
  // The object that owns this one, or nullptr (the owner of a component, the
  // collection of a collection item).
  virtual TPersistent* GetOwner() const;

protected:
  // Copies this object into Dest; the base raises the assignment error. A
  // descendant overrides it for destinations it knows and calls the inherited
  // AssignTo for the others.
  virtual void AssignTo(TPersistent* Dest) const;
  // Raises EConvertError naming Source's class (or "nil") and this class.
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

} // namespace renovo

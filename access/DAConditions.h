// access/DAConditions.h - named WHERE conditions of a data set: while the
// collection is enabled, its enabled conditions are ANDed into the top-level
// WHERE clause of the owner's SQL on top of the text it had before; disabling
// puts that text back.
#pragma once

#include "rtl/Collections.h"
#include "rtl/SysUtils.h"

#include <functional>

namespace renovo {

class TDAConditions;
class TStream;

// A name no condition has (Get).
RENOVO_DECLARE_EXCEPTION(EConditionNotFound, Exception)

// What the conditions do to the data set they belong to.
struct TDAConditionsTarget {
  std::function<String()> SQLText;
  std::function<void(const String&)> SetSQLText;
  std::function<void(const String&)> AddWhere;
  std::function<bool()> Active;
  std::function<void()> Open;
};

// One condition: a name (empty for an unnamed one, compared without regard
// to case), an SQL boolean expression and an enabled flag (on for a new
// item). A change of value or flag re-applies an enabled collection.
class TDACondition : public TCollectionItem {
  RENOVO_CLASS(TDACondition)
public:
  explicit TDACondition(TCollection* Collection = nullptr);
  ~TDACondition() override;

  const String& Name() const { return FName; }
  // Renames only.
  void SetName(const String& Value) { FName = Value; }
  const String& Value() const { return FValue; }
  void SetValue(const String& Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  void Enable() { SetEnabled(true); }
  void Disable() { SetEnabled(false); }

  // A TDACondition source: name, value and the enabled flag.
  void Assign(const TPersistent* Source) override;

protected:
  String GetDisplayName() const override;

private:
  // The collection is re-applied when it is enabled.
  void Reapply();

  String FName;
  String FValue;
  bool FEnabled = true;
};

// The conditions of a data set (the owner; Target reaches its text). The
// owner's SQL text from before the first Enable is kept until Disable puts
// it back. Without a target Enable and Disable only change the state.
class TDAConditions : public TOwnedCollection {
  RENOVO_CLASS(TDAConditions)
public:
  explicit TDAConditions(TPersistent* Owner, TDAConditionsTarget Target = {});
  ~TDAConditions() override;

  TDACondition* Items(int Index) const {
    return static_cast<TDACondition*>(TCollection::Items(Index));
  }
  void SetItems(int Index, const TDACondition* Value) { TCollection::SetItems(Index, Value); }
  // -1 for an empty name or one no item has (without regard to case).
  int IndexOf(const String& Name) const;
  TDACondition* Find(const String& Name) const;
  // Raises EConditionNotFound SConditionNotFound for a name no item has.
  TDACondition* Get(const String& Name) const;
  // The item of that name (a new one when there is none) with Value and
  // Enabled.
  TDACondition* Add(const String& Name, const String& Value, bool Enabled = true);
  TDACondition* Add(const String& Name, const Char* Value, bool Enabled = true) {
    return Add(Name, String(Value), Enabled);
  }
  // A new unnamed item.
  TDACondition* Add(const String& Value, bool Enabled);
  // The collection's index error for an index out of range (or a name no
  // item has).
  void Delete(int Index);
  void Remove(const String& Name);
  void Clear();

  // Applies the enabled conditions to the owner's SQL (reopening an open
  // owner); nothing happens when enabled with the same text applied.
  void Enable();
  // Puts the owner's text from before the first Enable back.
  void Disable();
  bool Enabled() const { return FEnabled; }
  // Each enabled item with a value, in parentheses, joined by CR "AND" CR.
  String WhereSQL() const;
  // One line "Name=Value" per item. Setting clears the collection and adds
  // an enabled item per line that holds "=" (outside quotes); other lines
  // are skipped.
  String Text() const;
  void SetText(const String& Value);
  const String& BaseSQL() const { return FBaseSQL; }

  // The streamed value "Conditions": a collection of Name, Value, and
  // Enabled when False. Reading replaces the items once all were read; a
  // malformed stream raises EReadError and changes nothing.
  void WriteConditionsData(TStream& Stream) const;
  void ReadConditionsData(TStream& Stream);

protected:
  // Into another TDAConditions: the saved text, the enabled flag and the
  // applied text, then the items.
  void AssignTo(TPersistent* Dest) const override;

private:
  friend class TDACondition;
  void ReapplyIfEnabled() {
    if (FEnabled)
      Enable();
  }

  TDAConditionsTarget FTarget;
  String FBaseSQL;
  bool FEnabled = false;
  String FCurrentEnabledText;
};

} // namespace renovo

// access/DAConditions.cpp - the named WHERE conditions of a data set.
#include "access/DAConditions.h"

#include "access/DAConsts.h"
#include "access/DAStreaming.h"
#include "core/CRParser.h"
#include "rtl/ScopeExit.h"
#include "rtl/StringLists.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TDACondition, TCollectionItem)
RENOVO_CLASS_IMPL(TDAConditions, TOwnedCollection)
RENOVO_CLASS_IMPL(EConditionNotFound, Exception)

// ---------------------------------------------------------------------------
// TDACondition

TDACondition::TDACondition(TCollection* Collection) : TCollectionItem(Collection) {}

TDACondition::~TDACondition() = default;

void TDACondition::SetValue(const String& Value) {
  if (Value == FValue)
    return;
  FValue = Value;
  Reapply();
}

void TDACondition::SetEnabled(bool Value) {
  if (Value == FEnabled)
    return;
  FEnabled = Value;
  Reapply();
}

void TDACondition::Reapply() {
  if (auto* Owner = dynamic_cast<TDAConditions*>(Collection()))
    Owner->ReapplyIfEnabled();
}

void TDACondition::Assign(const TPersistent* Source) {
  const auto* Src = dynamic_cast<const TDACondition*>(Source);
  if (!Src) {
    TCollectionItem::Assign(Source);
    return;
  }
  FName = Src->FName;
  FValue = Src->FValue;
  FEnabled = Src->FEnabled;
  Reapply();
}

String TDACondition::GetDisplayName() const {
  return FName.empty() ? TCollectionItem::GetDisplayName() : FName;
}

// ---------------------------------------------------------------------------
// TDAConditions

TDAConditions::TDAConditions(TPersistent* Owner, TDAConditionsTarget Target)
    : TOwnedCollection(Owner, TDACondition::StaticClass()), FTarget(std::move(Target)) {}

TDAConditions::~TDAConditions() = default;

int TDAConditions::IndexOf(const String& Name) const {
  if (Name.empty())
    return -1;
  for (int I = 0; I < Count(); ++I)
    if (SameText(Items(I)->Name(), Name))
      return I;
  return -1;
}

TDACondition* TDAConditions::Find(const String& Name) const {
  const int Index = IndexOf(Name);
  return Index < 0 ? nullptr : Items(Index);
}

TDACondition* TDAConditions::Get(const String& Name) const {
  TDACondition* Result = Find(Name);
  if (!Result)
    throw EConditionNotFound(FormatRes(SConditionNotFound, {Name}));
  return Result;
}

TDACondition* TDAConditions::Add(const String& Name, const String& Value, bool Enabled) {
  TDACondition* Item = Find(Name);
  {
    // One re-application for the three settings.
    const bool WasEnabled = FEnabled;
    FEnabled = false;
    auto Restore = ScopeFinally([&] { FEnabled = WasEnabled; });
    if (!Item)
      Item = static_cast<TDACondition*>(TCollection::Add());
    Item->SetName(Name);
    Item->SetValue(Value);
    Item->SetEnabled(Enabled);
  }
  ReapplyIfEnabled();
  return Item;
}

TDACondition* TDAConditions::Add(const String& Value, bool Enabled) {
  return Add(String(), Value, Enabled);
}

void TDAConditions::Delete(int Index) {
  TCollection::Delete(Index);
  ReapplyIfEnabled();
}

void TDAConditions::Remove(const String& Name) {
  Delete(IndexOf(Name));
}

void TDAConditions::Clear() {
  TCollection::Clear();
  ReapplyIfEnabled();
}

String TDAConditions::WhereSQL() const {
  static constexpr StringView Separator = u"\rAND\r";
  String Result;
  for (int I = 0; I < Count(); ++I) {
    const TDACondition* Item = Items(I);
    if (!Item->Enabled() || Item->Value().empty())
      continue;
    Result += u"(" + Item->Value() + u")";
    Result += Separator;
  }
  if (!Result.empty())
    Result.resize(Result.size() - Separator.size());
  return Result;
}

void TDAConditions::Enable() {
  const String Where = WhereSQL();
  if (!FEnabled || Where != FCurrentEnabledText) {
    FCurrentEnabledText = Where;
    if (!FTarget.SQLText) {
      // No owner text to edit (a scratch collection).
      FEnabled = true;
      return;
    }
    const bool WasActive = FTarget.Active();
    if (!FBaseSQL.empty()) {
      if (FTarget.SQLText() != FBaseSQL)
        FTarget.SetSQLText(FBaseSQL);
    } else {
      FBaseSQL = FTarget.SQLText();
    }
    if (!Where.empty())
      FTarget.AddWhere(Where);
    FEnabled = true;
    if (WasActive)
      FTarget.Open();
  }
  FEnabled = true;
}

void TDAConditions::Disable() {
  if (!FEnabled)
    return;
  const bool Linked = bool(FTarget.SQLText);
  const bool WasActive = Linked && FTarget.Active();
  if (Linked && FTarget.SQLText() != FBaseSQL)
    FTarget.SetSQLText(FBaseSQL);
  FBaseSQL.clear();
  FEnabled = false;
  FCurrentEnabledText.clear();
  if (WasActive)
    FTarget.Open();
}

String TDAConditions::Text() const {
  TStringList Lines;
  for (int I = 0; I < Count(); ++I)
    Lines.Add(Items(I)->Name() + u"=" + Items(I)->Value());
  return Lines.Text();
}

void TDAConditions::SetText(const String& Value) {
  TStringList Lines;
  Lines.SetText(Value);
  BeginUpdate();
  {
    const bool WasEnabled = FEnabled;
    FEnabled = false;
    auto End = ScopeFinally([&] {
      FEnabled = WasEnabled;
      EndUpdate();
    });
    TCollection::Clear();
    for (int I = 0; I < Lines.Count(); ++I) {
      const String& Line = Lines.Strings(I);
      // The first "=" the lexer reads as a symbol: one inside a quoted
      // string or name belongs to the condition.
      TParser Parser(Line);
      Parser.SetOmitBlank(true);
      Parser.SetOmitComment(true);
      int Code;
      while ((Code = Parser.GetNextToken()) != TokenEnd && Code != lxEqual) {
      }
      if (Code != lxEqual)
        continue;
      const auto At = static_cast<size_t>(Parser.TokenPos());
      auto* Item = static_cast<TDACondition*>(TCollection::Add());
      Item->SetName(Line.substr(0, At));
      Item->SetValue(Line.substr(At + 1));
    }
  }
  ReapplyIfEnabled();
}

void TDAConditions::AssignTo(TPersistent* Dest) const {
  auto* D = dynamic_cast<TDAConditions*>(Dest);
  if (!D) {
    TOwnedCollection::AssignTo(Dest);
    return;
  }
  D->FBaseSQL = FBaseSQL;
  D->FEnabled = FEnabled;
  D->FCurrentEnabledText = FCurrentEnabledText;
  D->Assign(this);
}

void TDAConditions::WriteConditionsData(TStream& Stream) const {
  TStreamValueWriter W(Stream);
  W.WriteValueType(vaCollection);
  for (int I = 0; I < Count(); ++I) {
    const TDACondition* C = Items(I);
    W.WriteValueType(vaList);
    W.WritePropName(u"Name");
    W.WriteString(C->Name());
    W.WritePropName(u"Value");
    W.WriteString(C->Value());
    if (!C->Enabled()) {
      W.WritePropName(u"Enabled");
      W.WriteBoolean(false);
    }
    W.WriteListEnd();
  }
  W.WriteListEnd();
}

void TDAConditions::ReadConditionsData(TStream& Stream) {
  TStreamValueReader R(Stream);
  R.ReadValue(vaCollection);
  TDAConditions Scratch(nullptr);
  while (!R.EndOfList()) {
    R.ReadValue(vaList);
    auto* C = static_cast<TDACondition*>(Scratch.TCollection::Add());
    while (!R.EndOfList()) {
      const String Prop = R.ReadPropName();
      if (Prop == u"Name")
        C->SetName(R.ReadString());
      else if (Prop == u"Value")
        C->SetValue(R.ReadString());
      else if (Prop == u"Enabled")
        C->SetEnabled(R.ReadBoolean());
      else
        R.ReadVariant(); // a property of a later version
    }
  }
  Assign(&Scratch);
}

} // namespace renovo

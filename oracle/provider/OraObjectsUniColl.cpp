// oracle/provider/OraObjectsUniColl.cpp - collection values: VARRAYs and
// nested tables read and written item by item, their size control, and
// child values for object, REF and LOB items.
//
// An element is handed out by OCICollGetElem as its cell: the value itself
// for numbers and dates, a pointer cell for strings, REFs and LOB locators,
// and for objects the instance (a cell holding the instance handle in Direct
// mode). OCICollAssignElem and OCICollAppend take the value, not the cell.
#include "core/CRConsts.h"
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraObjectsUni.h"
#include "platform/CodePages.h"

#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TOraArray, TOraObject)
RENOVO_CLASS_IMPL(TOraNestTable, TOraArray)

static bool IsStringItem(uint16_t T) {
  return T == dtAStr || T == dtWStr;
}
static bool IsNumberItem(uint16_t T) {
  return T == dtInt32 || T == dtInt64 || T == dtFloat;
}
static bool IsLobItem(uint16_t T) {
  return T == dtBlob || (T >= odtBlob && T <= odtClobWide) || T == odtNClob;
}

// ---------------------------------------------------------------------------
// Size and shape

void TOraArray::CheckType() {
  TOraObject::CheckType();
  const uint16_t T = OraType()->DataType();
  if (T != dtArray && T != dtTable)
    RaiseError(LoadResString(STypeMustBeArray));
}

void TOraNestTable::CheckType() {
  TOraArray::CheckType();
  if (OraType()->DataType() != dtTable)
    RaiseError(LoadResString(STypeMustBeTable));
}

uint16_t TOraArray::ItemType() {
  CheckType();
  if (OraType()->AttributeCount() == 0)
    RaiseError(LoadResString(SInvalidAttrName));
  return OraType()->Attributes(0)->DataType();
}

uint16_t TOraArray::ItemSubType() {
  CheckType();
  if (OraType()->AttributeCount() == 0)
    RaiseError(LoadResString(SInvalidAttrName));
  return OraType()->Attributes(0)->SubDataType();
}

int TOraArray::GetSize() {
  CheckAlloc(true);
  sb4 Size = 0;
  Check(API().OCICollSize(hEnv(), hErr(), Instance(), &Size));
  return Size;
}

int TOraNestTable::GetSize() {
  CheckAlloc(true);
  sb4 Size = 0;
  Check(API().OCITableSize(hEnv(), hErr(), Instance(), &Size));
  return Size;
}

int TOraArray::MaxSize() {
  CheckAlloc(true);
  return API().OCICollMax(hEnv(), Instance());
}

// The children of items at From and beyond point at cells that are gone.
static void ReleaseChildrenFrom(std::vector<TSharedObject*>& Children, size_t From) {
  // Each child is released after it left the list: its destructor may look
  // at the list through its owner.
  while (Children.size() > From) {
    TSharedObject* Child = Children.back();
    Children.pop_back();
    if (Child)
      Child->Release();
  }
}

// The child of an item whose element was replaced, nulled or deleted.
static void ReleaseChildAt(std::vector<TSharedObject*>& Children, int Index) {
  if (Index >= 0 && static_cast<size_t>(Index) < Children.size() && Children[Index]) {
    TSharedObject* Child = Children[Index];
    Children[Index] = nullptr;
    Child->Release();
  }
}

void TOraArray::SetSize(int Value) {
  CheckAlloc(true);
  const int Size = GetSize();
  if (Size < Value) {
    InsertItem(Value - 1);
    return;
  }
  ReleaseChildrenFrom(FObjects, static_cast<size_t>(Value < 0 ? 0 : Value));
  Check(API().OCICollTrim(hEnv(), hErr(), Size - Value, Instance()));
}

int TOraArray::AppendItem() {
  CheckAlloc(true);
  const uint16_t T = ItemType();
  const void* Value = nullptr;
  if (IsStringItem(T))
    Value = AppendStringBuf;
  else if (IsNumberItem(T))
    Value = AppendNumberBuf;
  else if (T == dtDateTime)
    Value = AppendDateBuf;
  // An object element is appended as the null instance a new value of the
  // element type has; REF and LOB elements start empty.
  else if (T != dtObject && T != dtReference && !IsLobItem(T))
    throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraObjectsUniColl", __LINE__);
  Check(API().OCICollAppend(hEnv(), hErr(), Value, NullIndArray, Instance()));
  sb4 Size = 0;
  Check(API().OCICollSize(hEnv(), hErr(), Instance(), &Size));
  return Size - 1;
}

void TOraArray::InsertItem(int Index) {
  CheckAlloc(true);
  sb4 Size = 0;
  Check(API().OCICollSize(hEnv(), hErr(), Instance(), &Size));
  for (int I = Size; I <= Index; ++I)
    AppendItem();
}

void TOraArray::EnsureItem(int Index) {
  if (Index >= GetSize())
    SetSize(Index + 1);
}

void TOraArray::Clear() {
  CheckAlloc(true);
  FreeChildren();
  // Every position goes, the gaps of a nested table included.
  sb4 Size = 0;
  Check(API().OCICollSize(hEnv(), hErr(), Instance(), &Size));
  Check(API().OCICollTrim(hEnv(), hErr(), Size, Instance()));
}

void TOraNestTable::DeleteItem(int Index) {
  Check(API().OCITableDelete(hEnv(), hErr(), Index, Instance()));
  ReleaseChildAt(FObjects, Index);
}

void TOraArray::LinkChildInstance(TOraObject* Child) {
  int Position = -1;
  for (size_t I = 0; I < FObjects.size(); ++I)
    if (FObjects[I] == Child)
      Position = static_cast<int>(I);
  if (Position < 0)
    return;
  InsertItem(Position);
  oraboolean Exists = 0;
  void* Elem = nullptr;
  void* ElemInd = nullptr;
  Check(API().OCICollGetElem(hEnv(), hErr(), Instance(), Position, &Exists, &Elem, &ElemInd));
  if (Exists)
    Child->AttachToCells(Elem, ElemInd);
}

void TOraArray::Assign(TOraObject* Source) {
  auto* From = dynamic_cast<TOraArray*>(Source);
  if (!From) {
    TOraObject::Assign(Source);
    return;
  }
  if (From == this)
    return;
  CheckSession();
  CheckAlloc(true);
  From->CheckAlloc(true);
  FreeChildren(); // their cells are replaced
  Check(API().OCICollAssign(hEnv(), hErr(), From->Instance(), Instance()));
  if (OwnIndicator() && From->OwnIndicator())
    *OwnIndicator() = *From->OwnIndicator();
}

void TOraNestTable::Assign(TOraObject* Source) {
  TOraArray::Assign(Source);
  auto* From = dynamic_cast<TOraNestTable*>(Source);
  if (From && From != this && ClientVersion() >= ObjectsClient9)
    NestTableAssign(From->Instance(), Instance(), OraType());
}

// ---------------------------------------------------------------------------
// Elements

TOraObject::TLocation TOraArray::Element(int Index) {
  CheckAlloc(true);
  TLocation Loc;
  Loc.Attr = OraType()->Attributes(0);
  oraboolean Exists = 0;
  void* Elem = nullptr;
  void* ElemInd = nullptr;
  Check(API().OCICollGetElem(hEnv(), hErr(), Instance(), Index, &Exists, &Elem, &ElemInd));
  if (!Exists)
    return Loc;
  Loc.Value = Elem;
  Loc.Indicator = static_cast<int16_t*>(ElemInd);
  Loc.IndValue = Loc.Indicator ? *Loc.Indicator : int16_t(0);
  return Loc;
}

const void* TOraArray::ElementValue(void* Cell) {
  const uint16_t T = OraType()->Attributes(0)->DataType();
  if (IsStringItem(T) || T == dtReference || IsLobItem(T) || (T == dtObject && Direct()))
    return OCILoadCell(Cell);
  return Cell;
}

void TOraArray::AssignElement(int Index, const void* Value, const void* Indicator) {
  Check(API().OCICollAssignElem(hEnv(), hErr(), Index, Value, Indicator, Instance()));
  if (OwnIndicator())
    *OwnIndicator() = 0;
}

template <class TWrite>
void TOraArray::WriteScalar(int Index, TWrite Write) {
  EnsureItem(Index);
  // Room for an OCINumber, the largest scalar element.
  uint8_t Buffer[sizeof(OCINumber)] = {};
  static_assert(sizeof(OCINumber) >= sizeof(OCIDate));
  TLocation Loc;
  Loc.Attr = OraType()->Attributes(0);
  Loc.Value = Buffer;
  Write(Loc);
  AssignElement(Index, Buffer, NotNullInd);
}

static bool IsBlank(const TOraObject::TLocation& Loc) {
  return !Loc.Value || Loc.IndValue != 0;
}

bool TOraArray::ItemExists(int Index) {
  return Element(Index).Value != nullptr;
}

bool TOraArray::GetItemIsNull(int Index) {
  const TLocation Loc = Element(Index);
  return Loc.Value && Loc.IndValue != 0;
}

void TOraArray::SetItemIsNull(int Index, bool Value) {
  CheckAlloc(true);
  EnsureItem(Index);
  const TLocation Loc = Element(Index);
  if (!Loc.Value)
    return;
  const int16_t Ind = Value ? -1 : 0;
  if (Loc.Indicator)
    *Loc.Indicator = Ind;
  // A null element may be given a fresh value: a child on the old one goes.
  if (Value)
    ReleaseChildAt(FObjects, Index);
  Check(API().OCICollAssignElem(hEnv(), hErr(), Index, ElementValue(Loc.Value), &Ind, Instance()));
}

OCIString* TOraArray::GetItemAsOCIString(int Index) {
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? nullptr : static_cast<OCIString*>(OCILoadCell(Loc.Value));
}

void TOraArray::SetItemAsOCIString(int Index, OCIString* Value) {
  CheckAlloc(true);
  EnsureItem(Index);
  AssignElement(Index, Value, NotNullInd);
}

TDateTime TOraArray::GetItemAsDateTime(int Index) {
  if (ItemType() != dtDateTime)
    throw EConvertError(LoadResString(SCannotConvertToDate));
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? TDateTime(0) : ReadDate(Loc);
}

void TOraArray::SetItemAsDateTime(int Index, TDateTime Value) {
  if (ItemType() != dtDateTime)
    throw EConvertError(LoadResString(SCannotConvertToDate));
  WriteScalar(Index, [&](const TLocation& Loc) { WriteDate(Loc, Value); });
}

double TOraArray::GetItemAsFloat(int Index) {
  if (!IsNumberItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToFloat));
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? 0.0 : ReadFloat(Loc);
}

void TOraArray::SetItemAsFloat(int Index, double Value) {
  if (!IsNumberItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToFloat));
  WriteScalar(Index, [&](const TLocation& Loc) { WriteFloat(Loc, Value); });
}

int32_t TOraArray::GetItemAsInteger(int Index) {
  if (!IsNumberItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToInteger));
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? 0 : static_cast<int32_t>(ReadInt(Loc, 4));
}

void TOraArray::SetItemAsInteger(int Index, int32_t Value) {
  SetItemAsLargeInt(Index, Value);
}

int64_t TOraArray::GetItemAsLargeInt(int Index) {
  if (!IsNumberItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToInteger));
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? 0 : ReadInt(Loc, 8);
}

void TOraArray::SetItemAsLargeInt(int Index, int64_t Value) {
  if (!IsNumberItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToInteger));
  WriteScalar(Index, [&](const TLocation& Loc) { WriteInt(Loc, Value, 8); });
}

std::string TOraArray::GetItemAsAnsiString(int Index) {
  if (!IsStringItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToString));
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? std::string() : ReadAnsi(Loc);
}

void TOraArray::SetItemAsAnsiString(int Index, const std::string& Value) {
  const uint16_t T = ItemType();
  if (!IsStringItem(T))
    throw EConvertError(LoadResString(SCannotConvertToString));
  if (T == dtWStr) {
    SetItemAsWideString(Index, AnsiToString(Value));
    return;
  }
  EnsureItem(Index);
  const TLocation Loc = Element(Index);
  if (!Loc.Value)
    throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraObjectsUniColl", __LINE__);
  // An empty text stays empty (Oracle stores it as a null element).
  WriteAnsi(Loc, Value);
  AssignElement(Index, OCILoadCell(Loc.Value), NotNullInd);
}

String TOraArray::GetItemAsWideString(int Index) {
  if (!IsStringItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToString));
  const TLocation Loc = Element(Index);
  return IsBlank(Loc) ? String() : ReadWide(Loc);
}

void TOraArray::SetItemAsWideString(int Index, const String& Value) {
  const uint16_t T = ItemType();
  if (!IsStringItem(T))
    throw EConvertError(LoadResString(SCannotConvertToString));
  if (T == dtAStr) {
    SetItemAsAnsiString(Index, StringToAnsi(Value));
    return;
  }
  EnsureItem(Index);
  const TLocation Loc = Element(Index);
  if (!Loc.Value)
    throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraObjectsUniColl", __LINE__);
  WriteWide(Loc, Value);
  AssignElement(Index, OCILoadCell(Loc.Value), NotNullInd);
}

// ---------------------------------------------------------------------------
// Child items

TSharedObject* TOraArray::ChildItem(int Index) {
  CheckAlloc(true);
  sb4 Size = 0;
  Check(API().OCICollSize(hEnv(), hErr(), Instance(), &Size));
  if (OraType()->AttributeCount() == 0)
    RaiseError(LoadResString(SInvalidAttrName));
  TAttribute* Attr = OraType()->Attributes(0);
  const uint16_t T = Attr->DataType();
  if (Index >= Size) {
    if (IsLobItem(T)) {
      InsertItem(Index);
    } else {
      auto* ElementType = static_cast<const TOraType*>(Attr->ObjectType());
      std::unique_ptr<uint8_t[]> Temp;
      if (!Direct() && ElementType)
        Temp = std::make_unique<uint8_t[]>(ElementType->DataSize());
      for (sb4 I = Size; I <= Index; ++I)
        Check(API().OCICollAppend(hEnv(), hErr(), Temp.get(), NullIndArray, Instance()));
    }
  }
  if (OwnIndicator())
    *OwnIndicator() = 0;
  oraboolean Exists = 0;
  void* Elem = nullptr;
  void* ElemInd = nullptr;
  Check(API().OCICollGetElem(hEnv(), hErr(), Instance(), Index, &Exists, &Elem, &ElemInd));
  if (static_cast<size_t>(Index) < FObjects.size() && FObjects[Index])
    return FObjects[Index];

  TSharedRef<TSharedObject> Made;
  if (T == dtObject || T == dtReference) {
    auto* Type = static_cast<TOraType*>(Attr->ObjectType());
    TOraObject* Item = T == dtObject ? new TOraObject(Type) : new TOraRef(Type);
    Made = TSharedRef<TSharedObject>(Item);
    Item->SetOCISvcCtx(FOCISvcCtx);
    Item->FOwner = this;
    Item->FOwnerIndex = Index;
  } else {
    auto* Lob = new TOraLob(FOCISvcCtx);
    Made = TSharedRef<TSharedObject>(Lob);
    if (T == dtBlob || T == odtBlob) {
      Lob->SetLobType(ltBlob);
    } else {
      Lob->SetLobType(T == odtNClob || Attr->SubDataType() == odtNClob ? ltNClob : ltClob);
      Lob->SetIsUnicode(true);
    }
  }
  if (FObjects.size() <= static_cast<size_t>(Index))
    FObjects.resize(static_cast<size_t>(Index) + 1, nullptr);
  TSharedObject* Child = Made.Detach(); // the list's reference
  FObjects[Index] = Child;
  if (Exists) {
    if (auto* Item = dynamic_cast<TOraObject*>(Child)) {
      Item->AttachToCells(Elem, ElemInd);
    } else if (ElemInd && *static_cast<int16_t*>(ElemInd) == 0) {
      auto* Lob = static_cast<TOraLob*>(Child);
      Lob->SetOCILobLocator(static_cast<OCILobLocator*>(OCILoadCell(Elem)));
      Lob->ReadLob();
    }
  }
  return Child;
}

TOraObject* TOraArray::GetItemAsObject(int Index) {
  CheckAlloc(true);
  if (ItemType() != dtObject)
    throw EConvertError(LoadResString(SCannotConvertToObject));
  return static_cast<TOraObject*>(ChildItem(Index));
}

TOraRef* TOraArray::GetItemAsRef(int Index) {
  CheckAlloc(true);
  if (ItemType() != dtReference)
    throw EConvertError(LoadResString(SCannotConvertToRef));
  return static_cast<TOraRef*>(ChildItem(Index));
}

TOraLob* TOraArray::GetItemAsLob(int Index) {
  CheckAlloc(true);
  if (!IsLobItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToLob));
  return static_cast<TOraLob*>(ChildItem(Index));
}

void TOraArray::SetItemAsObject(int Index, TOraObject* Value) {
  if (ItemType() != dtObject)
    throw EConvertError(LoadResString(SCannotConvertToObject));
  EnsureItem(Index);
  ReleaseChildAt(FObjects, Index);
  AssignElement(Index, Value->Instance(), Value->Indicator());
}

void TOraArray::SetItemAsRef(int Index, TOraRef* Value) {
  if (ItemType() != dtReference)
    throw EConvertError(LoadResString(SCannotConvertToRef));
  EnsureItem(Index);
  ReleaseChildAt(FObjects, Index);
  AssignElement(Index, Value->GetOCIRef(), NotNullInd);
}

void TOraArray::SetItemAsLob(int Index, TOraLob* Value) {
  if (!IsLobItem(ItemType()))
    throw EConvertError(LoadResString(SCannotConvertToLob));
  EnsureItem(Index);
  ReleaseChildAt(FObjects, Index);
  AssignElement(Index, Value->GetOCILobLocator(), NotNullInd);
}

} // namespace renovo

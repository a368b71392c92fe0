// oracle/provider/OraObjectsUni.cpp - object values: the instance and its
// indicator image, attributes read and written by path, child values, the
// object cache and copies.
//
// A path walks the images: an attribute step moves by the attribute's
// offsets; a collection attribute continues at the collection it points
// to, a non-final object attribute at the instance it points to (made on
// demand when writing), an element step at the collection's element. In
// Direct mode an instance pointer is a handle that OCIObjectPtr maps to its
// image; the images themselves follow the same layout as the client
// library's without alignment.
#include "oracle/provider/OraObjectsUni.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/MemUtils.h"
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraLobsUni.h"
#include "oracle/provider/OraValuesUni.h"
#include "platform/CodePages.h"
#include "rtl/ScopeExit.h"

#include <cmath>
#include <cstring>

namespace renovo {

RENOVO_CLASS_IMPL(TOraObject, TDBObject)

[[noreturn]] static void UnknownElementType(int Line) {
  throw EAssertionFailed(LoadResString(SUnknownDataType), u"OraObjectsUni", Line);
}

static bool IsNumberAttr(uint16_t T) {
  return T == dtInt32 || T == dtInt64 || T == dtFloat;
}
static bool IsDateAttr(uint16_t T) {
  return T == dtDateTime;
}
static bool IsStringAttr(uint16_t T) {
  return T == dtAStr || T == dtWStr;
}
static bool IsObjectAttr(uint16_t T) {
  return T == dtObject || T == odtXML || T == odtAnyData;
}
static bool IsRefAttr(uint16_t T) {
  return T == dtReference;
}
static bool IsArrayAttr(uint16_t T) {
  return T == dtArray || T == dtTable;
}
static bool IsLobAttr(uint16_t T) {
  return T >= odtBlob && T <= odtClobWide;
}
static bool IsFileAttr(uint16_t T) {
  return T == odtBFile || T == odtCFile;
}
static bool IsAnyLobAttr(uint16_t T) {
  return IsLobAttr(T) || IsFileAttr(T);
}
static bool IsTimeStampAttr(uint16_t T) {
  return T >= odtTimeStamp && T <= odtTimeStampWithLTZ;
}
static bool IsIntervalAttr(uint16_t T) {
  return T == odtIntervalYM || T == odtIntervalDS;
}
// Kinds whose value is a child value rather than bytes of the image.
static bool IsChildAttr(uint16_t T) {
  return (T >= dtObject && T <= dtTable) || IsAnyLobAttr(T) || T == odtXML || T == odtAnyData;
}

// ---------------------------------------------------------------------------
// Life and binding

TOraObject::TOraObject(TOraType* AObjectType)
    : FInstancePtr(std::make_unique<void*>(nullptr)),
      FIndicatorPtr(std::make_unique<void*>(nullptr)) {
  if (AObjectType)
    SetOCISvcCtx(AObjectType->OCISvcCtx());
  SetObjectType(AObjectType);
}

TOraObject::~TOraObject() {
  try {
    FreeObject(true);
  } catch (...) {
    // A destructor only releases: a refused free leaves the instance to
    // its session.
  }
  FreeChildren();
  ReleaseShared(FObjectType);
  FObjectType = nullptr;
}

void TOraObject::SetObjectType(TObjectType* Value) {
  if (Value == FObjectType)
    return;
  RENOVO_ASSERT(!Value || dynamic_cast<TOraType*>(Value));
  FreeObject(true);
  TDBObject::SetObjectType(Value);
  if (auto* T = static_cast<TOraType*>(Value); T && T->OCISvcCtx())
    SetOCISvcCtx(T->OCISvcCtx());
}

void TOraObject::SetOCISvcCtx(TOCISvcCtx* Value) {
  FOCISvcCtx = Value;
  FOCI8 = Value ? Value->OCI8() : nullptr;
}

void TOraObject::Disconnect() {
  FreeObject(true);
  SetOCISvcCtx(nullptr);
}

void TOraObject::SetInstance(void* Value) {
  if (Value == Instance())
    return;
  FreeObject(true);
  StoreInstance(Value);
}

void TOraObject::TakeInstance(void* Value) {
  SetInstance(Value);
  FNativeInstance = Value != nullptr;
}

bool TOraObject::Direct() const {
  return FOCISvcCtx && OracleHomes->IsDirectHome(FOCISvcCtx->Home());
}

int TOraObject::ClientVersion() const {
  return FOCISvcCtx && FOCISvcCtx->Home() ? FOCISvcCtx->Home()->OCIVersion() : 0;
}

void TOraObject::Check(sword Status) const {
  if (Status != OCI_SUCCESS)
    FOCI8->Check(Status, FOCISvcCtx);
}

// ---------------------------------------------------------------------------
// Allocation

void TOraObject::CheckType() {
  TOraType* Type = OraType();
  if (!Type)
    RaiseError(LoadResString(SObjectTypeNotDefined));
  if (!Type->OCISvcCtx()) {
    // A value kept for disconnected mode reads its image with the type's
    // kept description: no session is asked.
    if (Cached() && Type->State() == tsDisconnected)
      return;
    CheckSession();
    // A type detached by a disconnect: the one described for this session
    // takes its place when there is one.
    TOraType* Listed = ObjectTypes ? ObjectTypes->FindType(FOCISvcCtx, Type->Name()) : nullptr;
    if (Listed && Listed != Type) {
      Listed->AddRef();
      FObjectType = Listed;
      Type->Release();
      return;
    }
    Type->CheckState(FOCISvcCtx);
    return;
  }
  if (!FOCISvcCtx)
    SetOCISvcCtx(Type->OCISvcCtx());
  if (Type->State() != tsInit)
    Type->CheckState(Type->OCISvcCtx());
}

void TOraObject::TakeTypeNamed(const String& Name) {
  if (OraType())
    return;
  CheckSession();
  TOraType* Type = ObjectTypes ? ObjectTypes->FindType(FOCISvcCtx, Name) : nullptr;
  if (Type) {
    TDBObject::SetObjectType(Type);
  } else {
    // The value keeps its own reference; the creation's goes with Made.
    TSharedRef<TOraType> Made(new TOraType(FOCISvcCtx, Name));
    TDBObject::SetObjectType(Made.Get());
  }
}

void TOraObject::CheckSession() const {
  if (!FOCISvcCtx)
    RaiseError(LoadResString(SSvcCtxNotDefined));
}

void TOraObject::CheckAlloc(bool RaiseIfNone) {
  if ((!Instance() || !Indicator()) && FAutoCreate)
    AllocObject();
  if (RaiseIfNone && !Instance())
    RaiseError(LoadResString(SObjectNotAllocated));
}

void TOraObject::CheckNotCached() const {
  if (Cached())
    RaiseError(LoadResString(SObjectIsCached));
}

// The type code OCIObjectNew takes for a value of this data type.
static OCITypeCode NewInstanceTypeCode(const TOraType& Type) {
  switch (Type.DataType()) {
  case dtObject:
    return static_cast<OCITypeCode>(Type.TypeCode());
  case dtReference:
    return OCI_TYPECODE_REF;
  case dtArray:
  case dtTable:
    return OCI_TYPECODE_NAMEDCOLLECTION;
  case odtXML:
  case odtAnyData:
    return OCI_TYPECODE_OPAQUE;
  default:
    return OCI_TYPECODE_NONE;
  }
}

void TOraObject::AllocObject() {
  CheckType();
  CheckSession();
  if (FOwner) {
    FOwner->LinkChildInstance(this);
    return;
  }
  TOraType* Type = OraType();
  bool Made = false;
  if (!Instance()) {
    Check(API().OCIObjectNew(hEnv(), hErr(), FOCISvcCtx->hOCISvcCtx(), NewInstanceTypeCode(*Type),
                             Type->TDO(), nullptr, OCI_DURATION_SESSION, 1, FInstancePtr.get()));
    FNativeInstance = true;
    Made = true;
  }
  if (!Indicator())
    Check(API().OCIObjectGetInd(hEnv(), hErr(), Instance(), FIndicatorPtr.get()));
  if (Made && Type->DataType() == dtObject && OwnIndicator())
    *OwnIndicator() = -1;
}

void TOraObject::AllocObject(const String& TypeName) {
  CheckSession();
  if (!TypeName.empty()) {
    TOraType* Type = ObjectTypes ? ObjectTypes->FindType(FOCISvcCtx, TypeName) : nullptr;
    if (Type) {
      SetObjectType(Type);
    } else {
      TSharedRef<TOraType> Made(new TOraType(FOCISvcCtx, TypeName));
      SetObjectType(Made.Get());
    }
  }
  AllocObject();
}

void TOraObject::AllocObject(TOCISvcCtx* AOCISvcCtx, const String& TypeName) {
  SetOCISvcCtx(AOCISvcCtx);
  AllocObject(TypeName);
}

void TOraObject::AllocObject(TOCISvcCtx* AOCISvcCtx) {
  SetOCISvcCtx(AOCISvcCtx);
  AllocObject();
}

void TOraObject::CreateObject(TOCISvcCtx* AOCISvcCtx, const String& TypeName) {
  SetOCISvcCtx(AOCISvcCtx);
  AllocObject(TypeName);
}

void TOraObject::FreeObject(bool FreeChild) {
  // The cells are emptied and the children go whatever the server says.
  auto Clear = ScopeExit([&] {
    FNativeInstance = false;
    *FInstancePtr = nullptr;
    *FIndicatorPtr = nullptr;
    if (FreeChild)
      FreeChildren();
  });
  // A kept value's instance outlives its session and is freed all the same.
  if (FNativeInstance && Instance() && OraType() && FOCI8 &&
      (OraType()->State() == tsInit || (Cached() && OraType()->State() == tsDisconnected))) {
    Check(API().OCIObjectFree(hEnv(), hErr(), Instance(), OCI_OBJECTFREE_FORCE));
    return;
  }
  // An instance that stays (a fetch's, a parent's) must not keep the
  // descriptors this value put into it.
  if (Instance())
    for (const TImageDescriptor& D : FImageDescriptors)
      if (OCILoadCell(D.Cell) == D.Descriptor)
        OCIStoreCell(D.Cell, nullptr);
}

void TOraObject::FreeChildren() {
  std::vector<TSharedObject*> Children;
  Children.swap(FObjects);
  for (TSharedObject* Child : Children) {
    if (!Child)
      continue;
    if (auto* O = dynamic_cast<TOraObject*>(Child); O && O->FOwner == this) {
      O->FOwner = nullptr;
      O->FOwnerIndex = -1;
      *O->FInstancePtr = nullptr;
      *O->FIndicatorPtr = nullptr;
    }
    Child->Release(); // the list's reference
  }
  // The descriptors put into image cells go with the children that used them.
  if (FOCI8)
    for (const TImageDescriptor& D : FImageDescriptors)
      FOCI8->OCIDescriptorFree(D.Descriptor, D.Kind);
  FImageDescriptors.clear();
}

int TOraObject::OwnerIndex() {
  if (FOwnerIndex == -2) {
    FOwnerIndex = -1;
    if (FOwner)
      for (size_t I = 0; I < FOwner->FObjects.size(); ++I)
        if (FOwner->FObjects[I] == this)
          FOwnerIndex = static_cast<int32_t>(I);
  }
  return FOwnerIndex;
}

// The path of one child position of a value of Type.
static String ChildPathOf(TOraType& Type, int Index) {
  if (Type.DataType() == dtArray || Type.DataType() == dtTable)
    return u"[" + IntToStr(Index) + u"]";
  return Type.Attributes(Index)->Name();
}

void TOraObject::LinkChildInstance(TOraObject* Child) {
  int Index = -1;
  for (size_t I = 0; I < FObjects.size(); ++I)
    if (FObjects[I] == Child)
      Index = static_cast<int>(I);
  if (Index < 0)
    return;
  CheckType();
  const TLocation Loc =
      LocateAttribute(ChildPathOf(*OraType(), Index), /*ForWrite=*/false, /*Extend=*/true);
  Child->AttachToCells(Loc.Value, Loc.Indicator);
}

OCIRef* TOraObject::GetObjectRef() {
  CheckAlloc(true);
  OCIRef* Ref = nullptr;
  Check(API().OCIObjectNew(hEnv(), hErr(), FOCISvcCtx->hOCISvcCtx(), OCI_TYPECODE_REF,
                           OraType()->TDO(), nullptr, OCI_DURATION_DEFAULT, 1, &Ref));
  // The caller owns the REF only once it is filled.
  auto FreeRef = ScopeExit([&] { API().OCIObjectFree(hEnv(), hErr(), Ref, OCI_OBJECTFREE_FORCE); });
  Check(API().OCIObjectGetObjectRef(hEnv(), hErr(), Instance(), Ref));
  FreeRef.Release();
  return Ref;
}

void* TOraObject::ResolveDirectInstance(TOraType* OwnerType, TOraType* Type, void* Ptr) {
  if (!Ptr || !Direct() || !Type || Type->TypeCode() != OCI_TYPECODE_OBJECT)
    return Ptr;
  void* Image = nullptr;
  if (!OwnerType) {
    Check(API().OCIObjectPtr(hEnv(), hErr(), Ptr, &Image));
    return Image;
  }
  if (OwnerType->TypeCode() == OCI_TYPECODE_NAMEDCOLLECTION) {
    void* Handle = OCILoadCell(Ptr);
    if (!Handle)
      return nullptr;
    Check(API().OCIObjectPtr(hEnv(), hErr(), Handle, &Image));
    return Image;
  }
  return Ptr;
}

// ---------------------------------------------------------------------------
// The object cache

void TOraObject::ObjectOp(TInstanceCall TOCI8API::*Entry, bool CheckCached) {
  CheckAlloc(true);
  if (CheckCached)
    CheckNotCached();
  Check((API().*Entry)(hEnv(), hErr(), Instance()));
}

bool TOraObject::ObjectQuery(TInstanceQuery TOCI8API::*Entry, bool CheckCached) {
  CheckAlloc(true);
  if (CheckCached)
    CheckNotCached();
  oraboolean Result = 0;
  Check((API().*Entry)(hEnv(), hErr(), Instance(), &Result));
  return Result == 1;
}

void TOraObject::Lock() {
  ObjectOp(&TOCI8API::OCIObjectLock, true);
}
void TOraObject::Flush() {
  ObjectOp(&TOCI8API::OCIObjectFlush, true);
}
void TOraObject::Refresh() {
  ObjectOp(&TOCI8API::OCIObjectRefresh, true);
}
void TOraObject::MarkDelete() {
  ObjectOp(&TOCI8API::OCIObjectMarkDelete, true);
}
void TOraObject::MarkUpdate() {
  ObjectOp(&TOCI8API::OCIObjectMarkUpdate, true);
}
void TOraObject::Unmark() {
  ObjectOp(&TOCI8API::OCIObjectUnmark, true);
}
bool TOraObject::Exists() {
  return ObjectQuery(&TOCI8API::OCIObjectExists, true);
}
bool TOraObject::IsLocked() {
  return ObjectQuery(&TOCI8API::OCIObjectIsLocked, true);
}
bool TOraObject::IsDirty() {
  return ObjectQuery(&TOCI8API::OCIObjectIsDirty, false);
}

// ---------------------------------------------------------------------------
// Copies

void TOraObject::Assign(TOraObject* Source) {
  CheckSession();
  CheckAlloc(true);
  if (!Source || !Source->Instance())
    return;
  CopyInstance(Source->Instance(), Source->Indicator());
}

void TOraObject::CopyInstance(void* SourceInstance, void* SourceIndicator) {
  TOraType* Type = OraType();
  Check(API().OCIObjectCopy(hEnv(), hErr(), FOCISvcCtx->hOCISvcCtx(), SourceInstance,
                            SourceIndicator, Instance(), Indicator(), Type->TDO(),
                            OCI_DURATION_SESSION, 0));
  if (ClientVersion() >= ObjectsClient9)
    ObjectAssign(ResolveDirectInstance(nullptr, Type, SourceInstance),
                 ResolveDirectInstance(nullptr, Type, Instance()), Type);
}

void TOraObject::ObjectAssign(void* DataSrc, void* DataDest, TOraType* OType) {
  if (!DataSrc || !DataDest || !OType)
    return;
  for (int I = 0; I < OType->AttributeCount(); ++I) {
    TAttribute* A = OType->Attributes(I);
    auto* Nested = static_cast<TOraType*>(A->ObjectType());
    if (!Nested)
      continue;
    auto* Src = static_cast<uint8_t*>(DataSrc) + A->Offset();
    auto* Dest = static_cast<uint8_t*>(DataDest) + A->Offset();
    if (A->DataType() == dtObject) {
      if (Nested->Final())
        ObjectAssign(Src, Dest, Nested);
      else
        ObjectAssign(ResolveDirectInstance(nullptr, Nested, OCILoadCell(Src)),
                     ResolveDirectInstance(nullptr, Nested, OCILoadCell(Dest)), Nested);
    } else if (A->DataType() == dtTable) {
      NestTableAssign(OCILoadCell(Src), OCILoadCell(Dest), Nested);
    }
  }
}

void TOraObject::NestTableAssign(void* Source, void* Dest, TOraType* OType) {
  if (!Source || !Dest || OType->AttributeCount() == 0)
    return;
  TAttribute* Element = OType->Attributes(0);
  const uint16_t T = Element->DataType();
  if (T != dtObject && T != dtArray && T != dtTable)
    return;
  auto* ElementType = static_cast<TOraType*>(Element->ObjectType());
  sb4 Size = 0;
  Check(API().OCITableSize(hEnv(), hErr(), Source, &Size));
  for (sb4 I = 0; I < Size; ++I) {
    oraboolean Exists = 0;
    void* Elem = nullptr;
    void* ElemInd = nullptr;
    Check(API().OCICollGetElem(hEnv(), hErr(), Source, I, &Exists, &Elem, &ElemInd));
    if (!Exists)
      break;
    // Direct mode hands out an object element as the cell holding its
    // instance and takes the instance itself.
    const void* Value = Direct() && T == dtObject ? OCILoadCell(Elem) : Elem;
    Check(API().OCICollAssignElem(hEnv(), hErr(), I, Value, ElemInd, Dest));
    oraboolean DestExists = 0;
    void* DestElem = nullptr;
    void* DestInd = nullptr;
    Check(API().OCICollGetElem(hEnv(), hErr(), Dest, I, &DestExists, &DestElem, &DestInd));
    if (!DestExists)
      break;
    if (T == dtObject)
      ObjectAssign(ResolveDirectInstance(OType, ElementType, Elem),
                   ResolveDirectInstance(OType, ElementType, DestElem), ElementType);
  }
}

// ---------------------------------------------------------------------------
// LOB children

void TOraObject::WriteLobs() {
  if (ClientVersion() < ObjectsClient81 || FObjects.empty())
    return;
  TOraType* Type = OraType();
  for (size_t I = 0; I < FObjects.size(); ++I) {
    TSharedObject* Child = FObjects[I];
    if (!Child || static_cast<int>(I) >= Type->AttributeCount())
      continue;
    TAttribute* A = Type->Attributes(static_cast<int>(I));
    const uint16_t T = A->DataType();
    int16_t* Ind = OwnIndicator()
                       ? reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(OwnIndicator()) +
                                                    A->IndicatorOffset())
                       : nullptr;
    if (auto* O = dynamic_cast<TOraObject*>(Child)) {
      O->WriteLobs();
    } else if (IsLobAttr(T)) {
      auto* Lob = static_cast<TOraLob*>(Child);
      // A LOB child holding data is written even while its attribute is
      // still null: filling it is what writing a LOB attribute means.
      const bool HasData = Lob->GetSize() > 0;
      if (!Ind || (*Ind != 0 && !HasData))
        continue;
      Lob->CreateTemporary(T == odtBlob                                    ? ltBlob
                           : A->SubDataType() == odtNClob || T == odtNClob ? ltNClob
                                                                           : ltClob);
      Lob->WriteLob();
      ub4 NameSize = 0;
      const bool Unicode = FOCISvcCtx->UnicodeEnv();
      void* Name = StringToOCIBuffer(A->Name(), NameSize, Unicode);
      auto FreeName = ScopeExit([&] { FreeOCIBuffer(Name, Unicode); });
      const auto* NameText = static_cast<const OraText*>(Name);
      Check(API().OCIObjectSetAttr(hEnv(), hErr(), Instance(), Indicator(), Type->TDO(), &NameText,
                                   &NameSize, 1, nullptr, 0, 0, nullptr, Lob->GetOCILobLocator()));
      *Ind = 0;
      if (OwnIndicator())
        *OwnIndicator() = 0;
    } else if (IsTimeStampAttr(T) || IsIntervalAttr(T)) {
      if (Ind)
        *Ind = *static_cast<TOraValue*>(Child)->IndicatorPtr();
    }
  }
}

void TOraObject::ReadLobs() {
  if (ClientVersion() < ObjectsClient81)
    return;
  TOraType* Type = OraType();
  for (size_t I = 0; I < FObjects.size(); ++I) {
    TSharedObject* Child = FObjects[I];
    if (!Child || static_cast<int>(I) >= Type->AttributeCount())
      continue;
    TAttribute* A = Type->Attributes(static_cast<int>(I));
    if (auto* O = dynamic_cast<TOraObject*>(Child)) {
      O->ReadLobs();
    } else if (IsAnyLobAttr(A->DataType())) {
      auto* Lob = static_cast<TOraLob*>(Child);
      const TLocation Loc = LocateAttribute(A->Name(), /*ForWrite=*/false, /*Extend=*/false);
      if (Loc.IndValue != 0 || !Loc.Value) {
        Lob->FreeLob();
        Lob->Clear();
        continue;
      }
      auto* Locator = static_cast<OCILobLocator*>(OCILoadCell(Loc.Value));
      if (Locator != Lob->LobLocator())
        Lob->SetOCILobLocator(Locator);
      Lob->ReadLob();
    }
  }
}

void TOraObject::ResetInstance(void* NewInstance, void* NewIndicator) {
  if (NewInstance == Instance())
    return;
  FreeObject(false);
  StoreInstance(NewInstance);
  SetIndicator(NewIndicator);
  RelinkChildren();
}

void TOraObject::RelinkChildren() {
  TOraType* Type = OraType();
  if (!Type || !Instance())
    return;
  // A collection's elements may be new ones, fewer or more: its item
  // children are made again on first use.
  if (Type->TypeCode() == OCI_TYPECODE_NAMEDCOLLECTION) {
    FreeChildren();
    return;
  }
  for (size_t I = 0; I < FObjects.size(); ++I) {
    TSharedObject* Child = FObjects[I];
    if (!Child)
      continue;
    const TLocation Loc =
        LocateAttribute(ChildPathOf(*Type, static_cast<int>(I)), /*ForWrite=*/false,
                        /*Extend=*/false);
    if (auto* O = dynamic_cast<TOraObject*>(Child); O && O->Instance() == Loc.Value)
      O->RelinkChildren();
    else if (O)
      O->ResetInstance(Loc.Value, Loc.Indicator);
    else if (auto* Lob = dynamic_cast<TOraLob*>(Child); Lob && Loc.Value)
      Lob->SetOCILobLocator(OCILoadCell(Loc.Value));
  }
}

// ---------------------------------------------------------------------------
// Locating attributes

TOraObject::TLocation TOraObject::LocateAttribute(StringView Name, bool ForWrite, bool Extend) {
  CheckAlloc(true);
  TOraType* Type = OraType();
  std::unique_ptr<TAttributeChain> Chain = Type->GetAttributeChain(Name);
  TLocation Loc;
  Loc.Value = ResolveDirectInstance(ImageOwnerType(), Type, Instance());
  Loc.Indicator = OwnIndicator();
  bool NotNull;
  if (ForWrite) {
    if (OwnIndicator())
      *OwnIndicator() = 0;
    NotNull = true;
  } else {
    NotNull = !GetIsNull();
  }
  const bool OneLink = Chain->Next() == nullptr;
  TOraType* Current = Type; // the type whose image Loc.Value is in
  for (TAttributeChain* Link = Chain.get(); Link && Loc.Value; Link = Link->Next()) {
    TAttribute* A = Link->Attribute();
    Loc.Attr = A;
    if (Link->Index() >= 0) {
      // An element of the collection Loc.Value points to.
      void* Coll = Loc.Value;
      const sb4 Index = Link->Index();
      if (Extend) {
        sb4 Size = 0;
        Check(API().OCICollSize(hEnv(), hErr(), Coll, &Size));
        void* ElemValue = nullptr;
        std::unique_ptr<uint8_t[]> Temp;
        switch (A->DataType()) {
        case dtAStr:
        case dtWStr:
          ElemValue = AppendStringBuf;
          break;
        case dtInt32:
        case dtInt64:
        case dtFloat:
          ElemValue = AppendNumberBuf;
          break;
        case dtDateTime:
          ElemValue = AppendDateBuf;
          break;
        case dtObject:
          if (!Direct()) {
            Temp = std::make_unique<uint8_t[]>(
                static_cast<const TOraType*>(A->ObjectType())->DataSize());
            ElemValue = Temp.get();
          }
          break;
        default:
          if (Index >= Size)
            UnknownElementType(__LINE__);
        }
        for (sb4 I = Size; I <= Index; ++I)
          Check(API().OCICollAppend(hEnv(), hErr(), ElemValue, NullIndArray, Coll));
      }
      oraboolean Exists = 0;
      void* Elem = nullptr;
      void* ElemInd = nullptr;
      Check(API().OCICollGetElem(hEnv(), hErr(), Coll, Index, &Exists, &Elem, &ElemInd));
      if (!Exists) {
        Loc.Value = nullptr;
        Loc.Indicator = nullptr;
        Loc.IndValue = -1;
        break;
      }
      auto* ElementType = static_cast<TOraType*>(A->ObjectType());
      Loc.Value = ResolveDirectInstance(Current, ElementType, Elem);
      Loc.Indicator = static_cast<int16_t*>(ElemInd);
      if (ForWrite && Loc.Indicator)
        *Loc.Indicator = 0;
      Loc.IndValue = Loc.Indicator ? *Loc.Indicator : int16_t(-1);
      NotNull = Loc.IndValue == 0;
      if (ElementType)
        Current = ElementType;
      continue;
    }

    Loc.Value = static_cast<uint8_t*>(Loc.Value) + A->Offset();
    Loc.Indicator = reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(Loc.Indicator) +
                                               A->IndicatorOffset());
    if (NotNull) {
      int16_t Ind = *Loc.Indicator;
      const uint16_t T = A->DataType();
      if (OneLink && (IsTimeStampAttr(T) || IsIntervalAttr(T))) {
        const auto Pos = static_cast<size_t>(A->AttributeNo() - 1);
        if (Pos < FObjects.size() && FObjects[Pos])
          Ind = *static_cast<TOraValue*>(FObjects[Pos])->IndicatorPtr();
      }
      if (ForWrite && Ind != 0) {
        *Loc.Indicator = 0;
        Ind = 0;
      }
      NotNull = Ind == 0;
      Loc.IndValue = Ind;
    } else {
      Loc.IndValue = -1;
    }
    auto* Nested = static_cast<TOraType*>(A->ObjectType());
    if (IsArrayAttr(A->DataType())) {
      Loc.Value = OCILoadCell(Loc.Value);
    } else if (A->DataType() == dtObject && Nested && !Nested->Final()) {
      void* Cell = Loc.Value;
      void* Inst = OCILoadCell(Cell);
      if (!Inst && Extend) {
        Check(API().OCIObjectNew(hEnv(), hErr(), FOCISvcCtx->hOCISvcCtx(),
                                 static_cast<OCITypeCode>(Nested->TypeCode()), Nested->TDO(),
                                 nullptr, OCI_DURATION_SESSION, 1, &Inst));
        OCIStoreCell(Cell, Inst);
      }
      if (!Inst) {
        Loc.Value = nullptr;
        Loc.Indicator = nullptr;
        break;
      }
      void* NestedInd = nullptr;
      Check(API().OCIObjectGetInd(hEnv(), hErr(), Inst, &NestedInd));
      Loc.Indicator = static_cast<int16_t*>(NestedInd);
      if (ForWrite && Loc.Indicator)
        *Loc.Indicator = 0;
      Loc.Value = ResolveDirectInstance(nullptr, Nested, Inst);
    }
    if (Nested)
      Current = Nested;
  }
  return Loc;
}

// ---------------------------------------------------------------------------
// Readers and writers

static bool Accepts(TOraAccessor Accessor, uint16_t T) {
  switch (Accessor) {
  case oaDate:
    return IsDateAttr(T);
  case oaNumber:
    return IsNumberAttr(T);
  case oaString:
    return IsStringAttr(T);
  case oaObject:
    return IsObjectAttr(T);
  case oaRef:
    return IsRefAttr(T);
  case oaArray:
    return IsArrayAttr(T);
  case oaLob:
    return IsAnyLobAttr(T);
  case oaTimeStamp:
    return IsTimeStampAttr(T);
  case oaInterval:
    return IsIntervalAttr(T);
  }
  return false;
}

// The conversion message of an accessor's refusal.
static TMessageId RefusalMessage(TOraAccessor Accessor) {
  switch (Accessor) {
  case oaDate:
    return SCannotConvertToOCIDate;
  case oaNumber:
    return SCannotConvertToOCINumber;
  case oaString:
    return SCannotConvertToOCIString;
  case oaObject:
    return SCannotConvertToObject;
  case oaRef:
    return SCannotConvertToRef;
  case oaArray:
    return SCannotConvertToArray;
  case oaLob:
    return SCannotConvertToLob;
  case oaTimeStamp:
    return SCannotConvertToTimeStamp;
  case oaInterval:
    return SCannotConvertToInterval;
  }
  return SCannotConvertToObject;
}

void TOraObject::CheckAccessor(TOraAccessor Accessor, uint16_t DataType) {
  if (!Accepts(Accessor, DataType))
    throw EConvertError(LoadResString(RefusalMessage(Accessor)));
}

TOraObject::TLocation TOraObject::LocateForRead(StringView Name, TOraAccessor Accessor) {
  CheckType();
  TLocation Loc = LocateAttribute(Name, /*ForWrite=*/false, /*Extend=*/false);
  CheckAccessor(Accessor, Loc.Attr->DataType());
  return Loc;
}

TOraObject::TLocation TOraObject::LocateForWrite(StringView Name, TOraAccessor Accessor) {
  CheckType();
  // The kind is checked before anything in the images changes.
  CheckAccessor(Accessor, OraType()->GetAttribute(Name)->DataType());
  TLocation Loc = LocateAttribute(Name, /*ForWrite=*/true, /*Extend=*/true);
  RENOVO_ASSERT(Loc.Value != nullptr);
  if (!Loc.Value)
    UnknownElementType(__LINE__);
  return Loc;
}

static bool IsBlankAttr(const TOraObject::TLocation& Loc) {
  return !Loc.Value || Loc.IndValue != 0;
}

double TOraObject::ReadFloat(const TLocation& Loc) {
  switch (Loc.Attr->SubDataType()) {
  case odtBinaryFloat: {
    float F;
    std::memcpy(&F, Loc.Value, sizeof F);
    return F;
  }
  case odtBinaryDouble: {
    double D;
    std::memcpy(&D, Loc.Value, sizeof D);
    return D;
  }
  default: {
    double D = 0;
    Check(API().OCINumberToReal(hErr(), static_cast<const OCINumber*>(Loc.Value), sizeof D, &D));
    return D;
  }
  }
}

int64_t TOraObject::ReadInt(const TLocation& Loc, ub4 Bytes) {
  const uint16_t Sub = Loc.Attr->SubDataType();
  if (Sub == odtBinaryFloat || Sub == odtBinaryDouble) {
    const double D = std::trunc(ReadFloat(Loc));
    return Bytes == 4 ? static_cast<int32_t>(D) : static_cast<int64_t>(D);
  }
  if (Bytes == 4) {
    int32_t V = 0;
    Check(API().OCINumberToInt(hErr(), static_cast<const OCINumber*>(Loc.Value), 4,
                               OCI_NUMBER_SIGNED, &V));
    return V;
  }
  int64_t V = 0;
  Check(API().OCINumberToInt(hErr(), static_cast<const OCINumber*>(Loc.Value), 8, OCI_NUMBER_SIGNED,
                             &V));
  return V;
}

void TOraObject::WriteFloat(const TLocation& Loc, double Value) {
  switch (Loc.Attr->SubDataType()) {
  case odtBinaryFloat: {
    const auto F = static_cast<float>(Value);
    std::memcpy(Loc.Value, &F, sizeof F);
    return;
  }
  case odtBinaryDouble:
    std::memcpy(Loc.Value, &Value, sizeof Value);
    return;
  default:
    Check(
        API().OCINumberFromReal(hErr(), &Value, sizeof Value, static_cast<OCINumber*>(Loc.Value)));
  }
}

void TOraObject::WriteInt(const TLocation& Loc, int64_t Value, ub4 Bytes) {
  const uint16_t Sub = Loc.Attr->SubDataType();
  if (Sub == odtBinaryFloat || Sub == odtBinaryDouble) {
    WriteFloat(Loc, static_cast<double>(Value));
    return;
  }
  if (Bytes == 4) {
    const auto V = static_cast<int32_t>(Value);
    Check(API().OCINumberFromInt(hErr(), &V, 4, OCI_NUMBER_SIGNED,
                                 static_cast<OCINumber*>(Loc.Value)));
  } else {
    Check(API().OCINumberFromInt(hErr(), &Value, 8, OCI_NUMBER_SIGNED,
                                 static_cast<OCINumber*>(Loc.Value)));
  }
}

TDateTime TOraObject::ReadDate(const TLocation& Loc) {
  OCIDate D;
  std::memcpy(&D, Loc.Value, 7);
  const TDateTime Date = EncodeDate(D.Year, D.Month, D.Day);
  const TDateTime Time = EncodeTime(D.Hour, D.Minute, D.Second, 0);
  return Date < 0 ? Date - Time : Date + Time;
}

void TOraObject::WriteDate(const TLocation& Loc, TDateTime Value) {
  Word Year, Month, Day, Hour, Min, Sec, MSec;
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
  OCIDate D{};
  D.Year = static_cast<sb2>(Year);
  D.Month = static_cast<ub1>(Month);
  D.Day = static_cast<ub1>(Day);
  D.Hour = static_cast<ub1>(Hour);
  D.Minute = static_cast<ub1>(Min);
  D.Second = static_cast<ub1>(Sec);
  std::memcpy(Loc.Value, &D, 7);
}

int32_t TOraObject::StringAttrLength(TAttribute* Attr) const {
  return Attr->Length();
}

std::string TOraObject::ReadAnsi(const TLocation& Loc) {
  if (Loc.Attr->DataType() == dtWStr)
    return StringToAnsi(ReadWide(Loc));
  const auto* S = static_cast<const OCIString*>(OCILoadCell(Loc.Value));
  std::string Text;
  if (S) {
    const OraText* P = API().OCIStringPtr(hEnv(), S);
    Text.assign(reinterpret_cast<const char*>(P), API().OCIStringSize(hEnv(), S));
  }
  const auto Length = static_cast<size_t>(StringAttrLength(Loc.Attr));
  if (Length > 0 && Text.size() > Length)
    Text.resize(Length);
  if (Loc.Attr->Fixed() && !FTrimFixedChar && Text.size() < Length)
    Text.append(Length - Text.size(), ' ');
  return Text;
}

String TOraObject::ReadWide(const TLocation& Loc) {
  if (Loc.Attr->DataType() == dtAStr)
    return AnsiToString(ReadAnsi(Loc));
  const auto* S = static_cast<const OCIString*>(OCILoadCell(Loc.Value));
  String Text;
  if (S) {
    const OraText* P = API().OCIStringPtr(hEnv(), S);
    Text.resize(API().OCIStringSize(hEnv(), S) / 2);
    std::memcpy(Text.data(), P, Text.size() * 2);
  }
  const auto Length = static_cast<size_t>(StringAttrLength(Loc.Attr));
  if (Length > 0 && Text.size() > Length)
    Text.resize(Length);
  if (Loc.Attr->Fixed() && !FTrimFixedChar && Text.size() < Length)
    Text.append(Length - Text.size(), u' ');
  return Text;
}

void TOraObject::WriteAnsi(const TLocation& Loc, const std::string& Value) {
  if (Loc.Attr->DataType() == dtWStr) {
    WriteWide(Loc, AnsiToString(Value));
    return;
  }
  auto** Cell = static_cast<OCIString**>(Loc.Value);
  const auto Size = static_cast<ub4>(Value.size());
  if (!Direct())
    Check(API().OCIStringResize(hEnv(), hErr(), Size + 1, Cell));
  Check(API().OCIStringAssignText(hEnv(), hErr(), reinterpret_cast<const OraText*>(Value.data()),
                                  Size, Cell));
}

void TOraObject::WriteWide(const TLocation& Loc, const String& Value) {
  if (Loc.Attr->DataType() == dtAStr) {
    WriteAnsi(Loc, StringToAnsi(Value));
    return;
  }
  Check(API().OCIStringAssignText(hEnv(), hErr(), reinterpret_cast<const OraText*>(Value.data()),
                                  static_cast<ub4>(Value.size() * 2),
                                  static_cast<OCIString**>(Loc.Value)));
}

OCIDate TOraObject::GetAttrAsOCIDate(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaDate);
  OCIDate D{};
  if (Loc.Value)
    std::memcpy(&D, Loc.Value, 7);
  return D;
}

void TOraObject::SetAttrAsOCIDate(StringView Name, const OCIDate& Value) {
  const TLocation Loc = LocateForWrite(Name, oaDate);
  std::memcpy(Loc.Value, &Value, 7);
}

OCINumber TOraObject::GetAttrAsOCINumber(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaNumber);
  OCINumber N{};
  if (Loc.Value)
    std::memcpy(&N, Loc.Value, sizeof N);
  return N;
}

void TOraObject::SetAttrAsOCINumber(StringView Name, const OCINumber& Value) {
  const TLocation Loc = LocateForWrite(Name, oaNumber);
  std::memcpy(Loc.Value, &Value, sizeof Value);
}

OCIString* TOraObject::GetAttrAsOCIString(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaString);
  return Loc.Value ? static_cast<OCIString*>(OCILoadCell(Loc.Value)) : nullptr;
}

void TOraObject::SetAttrAsOCIString(StringView Name, const OCIString* Value) {
  const TLocation Loc = LocateForWrite(Name, oaString);
  Check(API().OCIStringAssign(hEnv(), hErr(), Value, static_cast<OCIString**>(Loc.Value)));
}

TDateTime TOraObject::GetAttrAsDateTime(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaDate);
  return IsBlankAttr(Loc) ? TDateTime(0) : ReadDate(Loc);
}

void TOraObject::SetAttrAsDateTime(StringView Name, TDateTime Value) {
  WriteDate(LocateForWrite(Name, oaDate), Value);
}

double TOraObject::GetAttrAsFloat(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaNumber);
  return IsBlankAttr(Loc) ? 0.0 : ReadFloat(Loc);
}

void TOraObject::SetAttrAsFloat(StringView Name, double Value) {
  WriteFloat(LocateForWrite(Name, oaNumber), Value);
}

int32_t TOraObject::GetAttrAsInteger(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaNumber);
  return IsBlankAttr(Loc) ? 0 : static_cast<int32_t>(ReadInt(Loc, 4));
}

void TOraObject::SetAttrAsInteger(StringView Name, int32_t Value) {
  WriteInt(LocateForWrite(Name, oaNumber), Value, 4);
}

int64_t TOraObject::GetAttrAsLargeInt(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaNumber);
  return IsBlankAttr(Loc) ? 0 : ReadInt(Loc, 8);
}

void TOraObject::SetAttrAsLargeInt(StringView Name, int64_t Value) {
  WriteInt(LocateForWrite(Name, oaNumber), Value, 8);
}

String TOraObject::GetAttrAsString(StringView Name) {
  return GetAttrAsWideString(Name);
}

void TOraObject::SetAttrAsString(StringView Name, const String& Value) {
  SetAttrAsWideString(Name, Value);
}

std::string TOraObject::GetAttrAsAnsiString(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaString);
  return IsBlankAttr(Loc) ? std::string() : ReadAnsi(Loc);
}

void TOraObject::SetAttrAsAnsiString(StringView Name, const std::string& Value) {
  WriteAnsi(LocateForWrite(Name, oaString), Value);
}

String TOraObject::GetAttrAsWideString(StringView Name) {
  const TLocation Loc = LocateForRead(Name, oaString);
  return IsBlankAttr(Loc) ? String() : ReadWide(Loc);
}

void TOraObject::SetAttrAsWideString(StringView Name, const String& Value) {
  WriteWide(LocateForWrite(Name, oaString), Value);
}

bool TOraObject::GetAttrIsNull(StringView Name) {
  CheckType();
  return LocateAttribute(Name, /*ForWrite=*/false, /*Extend=*/false).IndValue != 0;
}

void TOraObject::SetAttrIsNull(StringView Name, bool Value) {
  CheckType();
  const TLocation Loc = LocateAttribute(Name, /*ForWrite=*/!Value, /*Extend=*/!Value);
  if (Loc.Indicator)
    *Loc.Indicator = Value ? -1 : 0;
}

// ---------------------------------------------------------------------------
// Child values

TSharedObject* TOraObject::TypedChild(StringView Name, TOraAccessor Accessor) {
  CheckType();
  CheckAccessor(Accessor, OraType()->GetAttribute(Name)->DataType());
  return GetChildObject(Name);
}

TOraObject* TOraObject::GetAttrAsObject(StringView Name) {
  return static_cast<TOraObject*>(TypedChild(Name, oaObject));
}

TSharedObject* TOraObject::GetAttrAsRef(StringView Name) {
  return TypedChild(Name, oaRef);
}

TSharedObject* TOraObject::GetAttrAsArray(StringView Name) {
  return TypedChild(Name, oaArray);
}

TOraLob* TOraObject::GetAttrAsLob(StringView Name) {
  return static_cast<TOraLob*>(TypedChild(Name, oaLob));
}

TOraTimeStamp* TOraObject::GetAttrAsTimeStamp(StringView Name) {
  return static_cast<TOraTimeStamp*>(TypedChild(Name, oaTimeStamp));
}

TOraInterval* TOraObject::GetAttrAsInterval(StringView Name) {
  return static_cast<TOraInterval*>(TypedChild(Name, oaInterval));
}

TSharedObject* TOraObject::GetChildObject(StringView Name) {
  std::unique_ptr<TAttributeChain> Chain = OraType()->GetAttributeChain(Name);
  TOraObject* Current = this;
  TSharedObject* Child = nullptr;
  for (TAttributeChain* Link = Chain.get(); Link; Link = Link->Next()) {
    if (Link != Chain.get()) {
      // A REF ends a path: what it points at is no part of this value.
      Current = dynamic_cast<TOraRef*>(Child) ? nullptr : dynamic_cast<TOraObject*>(Child);
      if (!Current)
        RaiseError(LoadResString(SInvalidAttrName));
    }
    const int Pos = Link->Index() >= 0 ? Link->Index() : Link->Attribute()->AttributeNo() - 1;
    if (Pos < static_cast<int>(Current->FObjects.size()) && Current->FObjects[Pos]) {
      Child = Current->FObjects[Pos];
      continue;
    }
    Current->CheckType();
    const String Path =
        Link->Index() >= 0 ? u"[" + IntToStr(Link->Index()) + u"]" : Link->Attribute()->Name();
    const TLocation Loc = Current->LocateAttribute(Path, /*ForWrite=*/false, /*Extend=*/true);
    TSharedRef<TSharedObject> Made(Current->MakeChildObject(Loc.Attr, Loc));
    if (Current->FObjects.size() <= static_cast<size_t>(Pos))
      Current->FObjects.resize(static_cast<size_t>(Pos) + 1, nullptr);
    Child = Made.Detach(); // the list's reference
    Current->FObjects[Pos] = Child;
    if (auto* O = dynamic_cast<TOraObject*>(Child)) {
      O->FOwnerIndex = Pos;
      O->AttachToCells(Loc.Value, Loc.Indicator);
    }
  }
  return Child;
}

TSharedObject* TOraObject::MakeChildObject(TAttribute* Attr, const TLocation& Loc) {
  const uint16_t T = Attr->DataType();
  const bool Null = Loc.IndValue != 0 || !Loc.Value;
  void* Cell = Loc.Value;
  void* CellValue = Cell ? OCILoadCell(Cell) : nullptr;
  if (T == dtObject) {
    TSharedRef<TOraObject> Child(new TOraObject(static_cast<TOraType*>(Attr->ObjectType())));
    Child->SetOCISvcCtx(FOCISvcCtx);
    Child->FOwner = this;
    if (Loc.Indicator)
      *Loc.Indicator = 0;
    return Child.Detach();
  }
  if (IsLobAttr(T)) {
    TSharedRef<TOraLob> Lob(new TOraLob(FOCISvcCtx));
    if (T == odtBlob) {
      Lob->SetLobType(ltBlob);
    } else {
      Lob->SetLobType(Attr->SubDataType() == odtNClob ? ltNClob : ltClob);
      Lob->SetIsUnicode(true);
    }
    if (CellValue && !Null) {
      Lob->SetOCILobLocator(CellValue);
      Lob->ReadLob();
    }
    return Lob.Detach();
  }
  if (IsFileAttr(T)) {
    TSharedRef<TOraFile> File(new TOraFile(FOCISvcCtx));
    if (CellValue) {
      File->SetOCILobLocator(CellValue);
      if (!Null) {
        File->Open();
        auto Close = ScopeFinally([&] { File->Close(); });
        File->ReadLob();
      }
    }
    return File.Detach();
  }
  if (IsTimeStampAttr(T) || IsIntervalAttr(T)) {
    TSharedRef<TOraDescriptorValue> Value;
    if (IsTimeStampAttr(T)) {
      auto* Stamp = new TOraTimeStamp(FOCISvcCtx, T);
      Value = TSharedRef<TOraDescriptorValue>(Stamp);
      if (T == odtTimeStampWithLTZ)
        Stamp->SetDescriptorType(OCI_DTYPE_TIMESTAMP_LTZ);
    } else {
      Value = TSharedRef<TOraDescriptorValue>(new TOraInterval(FOCISvcCtx, T));
    }
    // Direct mode and newer clients leave the cell of a new instance empty:
    // this value puts a descriptor of its own there, freed with the
    // instance, so that the image and the child share one value.
    if (Cell && !CellValue && (Direct() || ClientVersion() >= ObjectsClient11)) {
      void* Descriptor = nullptr;
      Check(API().OCIDescriptorAlloc(hEnv(), &Descriptor, Value->DescriptorType(), 0, nullptr));
      FImageDescriptors.push_back({Value->DescriptorType(), Descriptor, Cell});
      OCIStoreCell(Cell, Descriptor);
      CellValue = Descriptor;
    }
    if (CellValue) {
      if (auto* Stamp = dynamic_cast<TOraTimeStamp*>(Value.Get()))
        Stamp->SetOCIDateTime(CellValue);
      else
        static_cast<TOraInterval*>(Value.Get())->SetOCIInterval(CellValue);
    }
    Value->SetIsNull(Null);
    return Value.Detach();
  }
  if (T == dtReference) {
    TSharedRef<TOraRef> Ref(new TOraRef(static_cast<TOraType*>(Attr->ObjectType())));
    Ref->SetOCISvcCtx(FOCISvcCtx);
    Ref->FOwner = this;
    return Ref.Detach();
  }
  if (IsArrayAttr(T)) {
    auto* Type = static_cast<TOraType*>(Attr->ObjectType());
    TOraArray* Coll = T == dtTable ? new TOraNestTable(Type) : new TOraArray(Type);
    TSharedRef<TOraArray> Child(Coll);
    Child->SetOCISvcCtx(FOCISvcCtx);
    Child->FOwner = this;
    return Child.Detach();
  }
  if (T == odtXML) {
    TSharedRef<TOraXML> Xml(new TOraXML(FOCISvcCtx, static_cast<TOraType*>(Attr->ObjectType())));
    Xml->FOwner = this;
    return Xml.Detach();
  }
  // ANYDATA attributes are not read as children.
  RaiseError(LoadResString(SDataTypeNotSupported));
}

// ---------------------------------------------------------------------------
// Null state

int16_t* TOraObject::OwnerSlot() {
  TOraType* Type = OraType();
  if (!FOwner || !Type || Type->Final() || OwnerIndex() <= 0)
    return nullptr;
  TOraType* OwnerType = FOwner->OraType();
  auto* OwnerInd = FOwner->OwnIndicator();
  if (!OwnerType || !OwnerInd || OwnerIndex() >= OwnerType->AttributeCount())
    return nullptr;
  return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(OwnerInd) +
                                    OwnerType->Attributes(OwnerIndex())->IndicatorOffset());
}

bool TOraObject::GetIsNull() const {
  auto* Self = const_cast<TOraObject*>(this);
  TOraType* Type = OraType();
  if (Type && Type->TypeCode() == OCI_TYPECODE_OPAQUE)
    return !Instance();
  if (!Type)
    return true;
  if (FOwner || Instance())
    Self->CheckAlloc(true);
  if (int16_t* Slot = Self->OwnerSlot())
    return *Slot != 0;
  return !OwnIndicator() || *OwnIndicator() != 0;
}

void TOraObject::SetIsNull(bool Value) {
  if (FOwner)
    CheckAlloc(true);
  const int16_t Ind = Value ? -1 : 0;
  if (int16_t* Slot = OwnerSlot())
    *Slot = Ind;
  if (OwnIndicator())
    *OwnIndicator() = Ind;
}

// ---------------------------------------------------------------------------
// Record-engine access

void TOraObject::GetAttributeValue(StringView Name, void*& AttrBuf, bool& IsBlankAttr,
                                   bool& NativeBuffer) {
  CheckType();
  const TLocation Loc = LocateAttribute(Name, /*ForWrite=*/false, /*Extend=*/false);
  TAttribute* A = Loc.Attr;
  const uint16_t T = A->DataType();
  IsBlankAttr = !Loc.Value || Loc.IndValue != 0;
  AttrBuf = nullptr;
  NativeBuffer = true;
  if (IsBlankAttr && !IsChildAttr(T))
    return;
  const auto Size = static_cast<size_t>(A->Size());
  void* Buf = Marshal::AllocHGlobal(static_cast<NativeInt>(Size));
  auto FreeBuf = ScopeExit([&] { Marshal::FreeHGlobal(Buf); });
  std::memset(Buf, 0, Size);
  switch (T) {
  case dtAStr: {
    const std::string Text = ReadAnsi(Loc);
    std::memcpy(Buf, Text.data(), std::min(Text.size(), Size - 1));
    break;
  }
  case dtWStr: {
    const String Text = ReadWide(Loc);
    std::memcpy(Buf, Text.data(), std::min(Text.size() * 2, Size - 2));
    break;
  }
  case dtInt32: {
    const auto V = static_cast<int32_t>(ReadInt(Loc, 4));
    std::memcpy(Buf, &V, sizeof V);
    break;
  }
  case dtInt64: {
    const int64_t V = ReadInt(Loc, 8);
    std::memcpy(Buf, &V, sizeof V);
    break;
  }
  case dtFloat: {
    const double V = ReadFloat(Loc);
    std::memcpy(Buf, &V, sizeof V);
    break;
  }
  case dtDateTime: {
    // The stored form of the record engine: a TDateTime, as the setter takes it.
    const TDateTime V = ReadDate(Loc);
    std::memcpy(Buf, &V, sizeof V);
    break;
  }
  default:
    if (IsChildAttr(T) || IsTimeStampAttr(T) || IsIntervalAttr(T)) {
      void* Handle = GetChildObject(Name)->GCHandle();
      std::memcpy(Buf, &Handle, sizeof Handle);
    } else {
      std::memcpy(Buf, Loc.Value, std::min(Size, static_cast<size_t>(A->DataSize())));
    }
  }
  FreeBuf.Release();
  AttrBuf = Buf;
  NativeBuffer = false;
}

void TOraObject::SetAttributeValue(StringView Name, const void* ValuePtr) {
  CheckType();
  TAttribute* A = OraType()->GetAttribute(Name);
  const uint16_t T = A->DataType();
  if (!ValuePtr) {
    if (IsLobAttr(T)) {
      if (static_cast<TOraLob*>(GetChildObject(Name))->GetSize() == 0)
        SetAttrIsNull(Name, true);
    } else if (IsFileAttr(T)) {
      auto* File = static_cast<TOraFile*>(GetChildObject(Name));
      if (File->GetSize() == 0 || (File->FileDir().empty() && File->FileName().empty()))
        SetAttrIsNull(Name, true);
    } else {
      SetAttrIsNull(Name, true);
    }
    return;
  }
  if (IsLobAttr(T))
    return; // LOB data goes to the server through WriteLobs
  if (IsFileAttr(T)) {
    if (static_cast<TOraFile*>(GetChildObject(Name))->GetSize() == 0)
      SetAttrIsNull(Name, true);
    return;
  }
  if (IsTimeStampAttr(T) || IsIntervalAttr(T)) {
    auto* Source = static_cast<TSharedObject*>(GetGCHandleTarget(OCILoadCell(ValuePtr)));
    TSharedObject* Child = GetChildObject(Name);
    if (IsTimeStampAttr(T))
      static_cast<TOraTimeStamp*>(Child)->Assign(*static_cast<TOraTimeStamp*>(Source));
    else
      static_cast<TOraInterval*>(Child)->Assign(*static_cast<TOraInterval*>(Source));
    return;
  }
  if (!IsStringAttr(T) && !IsNumberAttr(T) && !IsDateAttr(T))
    throw EDatabaseError(LoadResString(SUnknownDataType));
  const TLocation Loc = LocateAttribute(Name, /*ForWrite=*/true, /*Extend=*/true);
  RENOVO_ASSERT(Loc.Value != nullptr);
  switch (T) {
  case dtAStr:
    WriteAnsi(Loc, std::string(static_cast<const char*>(ValuePtr)));
    break;
  case dtWStr:
    WriteWide(Loc, String(static_cast<const Char*>(ValuePtr)));
    break;
  case dtInt32: {
    int32_t V;
    std::memcpy(&V, ValuePtr, sizeof V);
    WriteInt(Loc, V, 4);
    break;
  }
  case dtInt64: {
    int64_t V;
    std::memcpy(&V, ValuePtr, sizeof V);
    WriteInt(Loc, V, 8);
    break;
  }
  case dtFloat: {
    double V;
    std::memcpy(&V, ValuePtr, sizeof V);
    WriteFloat(Loc, V);
    break;
  }
  default: {
    TDateTime V;
    std::memcpy(&V, ValuePtr, sizeof V);
    WriteDate(Loc, V);
  }
  }
}

} // namespace renovo

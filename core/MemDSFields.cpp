// core/MemDSFields.cpp - the memory data set's field definitions (built from
// the record set's descriptors, nested for object and array columns), its
// field data (native reads and writes on the buffer of the state,
// calculated and lookup values) and the blob stream.
#include "core/Blobs.h"
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/MemDS.h"
#include "core/MemDSPrivate.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/ObjectFields.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace renovo {

RENOVO_CLASS_IMPL(TBlobStream, TStream)

namespace {

// The element definitions of an array, like the record engine's element
// descriptors.
constexpr int MaxArrayItem = 100;

// Bytes the record set's native read writes for a descriptor, and its
// native write reads (text up to its terminator); 0 for a Variant, which
// is assigned, not copied.
int NativeValueSize(const TFieldDesc* Desc) {
  switch (Desc->DataType()) {
  case dtAStr:
  case dtExtAStr:
    return Desc->Length() + 1;
  case dtWStr:
  case dtExtWStr:
    return (Desc->Length() + 1) * 2;
  case dtBytes:
    return Desc->Length();
  case dtVarBytes:
  case dtExtVarBytes:
    return Desc->Length() + 2;
  case dtUInt32:
  case dtDate:
  case dtTime:
    return 4;
  case dtDateTime:
    return 8;
  case dtFMTBCD:
    return 34;
  case dtVariant:
    return 0;
  default:
    return Desc->IsBlob() ? SizeOfHandle : Desc->Size();
  }
}

// A value of fixed width stored in the record itself (not a child of an
// object, not calculated), which the record set's read copies as it is.
bool IsFixedWidthInPlace(const TFieldDesc* Desc) {
  if (Desc->HasParent() || Desc->FieldDescKind() != fdkData)
    return false;
  switch (Desc->DataType()) {
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtInt64:
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
  case dtUInt64:
  case dtSingle:
  case dtFloat:
  case dtCurrency:
  case dtBCD:
  case dtBool:
    return true;
  default:
    return false;
  }
}

bool IsDateOrTime(TFieldType Type) {
  return Type == ftDate || Type == ftTime;
}

// A date or time field over a date-time value: the native day number or
// milliseconds of the day, from and to the record's milliseconds.
void MSecsToDatePart(TFieldType Type, double MSecs, void* Dest) {
  const TTimeStamp TS = MSecsToTimeStamp(std::llround(MSecs));
  std::memcpy(Dest, Type == ftDate ? &TS.Date : &TS.Time, sizeof(int32_t));
}

double DatePartToMSecs(TFieldType Type, const void* Source) {
  TTimeStamp TS{0, DateDelta};
  std::memcpy(Type == ftDate ? &TS.Date : &TS.Time, Source, sizeof(int32_t));
  if (Type == ftDate)
    TS.Time = 0;
  return static_cast<double>(TimeStampToMSecs(TS));
}

} // namespace

// ---------------------------------------------------------------------------
// Field definitions

bool TMemDataSet::FieldDefsNeedUpdate() {
  return !(FieldDefs()->Updated() && !FData->FieldListDependsOnParams());
}

bool TMemDataSet::UseArrayElementNames() {
  return false;
}

int TMemDataSet::GetMaxFieldDescCount() {
  return std::numeric_limits<int32_t>::max();
}

TFieldType TMemDataSet::GetFieldType(uint16_t DataType) {
  return GetFieldTypeMapClass()->GetFieldType(DataType);
}

int TMemDataSet::GetFieldDefSize(TFieldType FieldType, int Length) {
  switch (FieldType) {
  case ftString:
  case ftWideString:
  case ftGuid:
    return Length == 0 ? 1 : Length;
  case ftBytes:
  case ftVarBytes:
    return Length;
  default:
    return 0;
  }
}

TFieldType TMemDataSet::GetFieldTypeInfo(TFieldDesc* FieldDesc, int& Size, int& Scale,
                                         int& Precision) {
  const TFieldType Type = GetFieldType(FieldDesc->DataType());
  Size = GetFieldDefSize(Type, FieldDesc->Length());
  Precision = FieldDesc->Length();
  Scale = FieldDesc->Scale();
  return Type;
}

TClass TMemDataSet::GetFieldClassByType(TFieldType FieldType, uint16_t DataType) {
  CheckDataSetService();
  return DataSetService()->GetFieldClass(FieldType, DataType);
}

TClass TMemDataSet::FieldClassOfType(TFieldType FieldType) {
  return GetFieldClassByType(FieldType, 0);
}

TClass TMemDataSet::FieldClassOfDef(const TFieldDef* FieldDef) {
  const int No = FieldDef->FieldNo();
  if (FData && No >= 1 && FData->Fields()->Count() >= No)
    return GetFieldClassByType(FieldDef->DataType(), FData->Fields()->Items(No - 1)->DataType());
  return GetFieldClassByType(FieldDef->DataType(), 0);
}

void TMemDataSet::CheckFieldCompatible(TField* Field, const TFieldDef* FieldDef) {
  const TFieldType F = Field->DataType();
  const TFieldType D = FieldDef->DataType();
  const bool FloatPair = (F == ftFloat || F == ftCurrency) && (D == ftFloat || D == ftCurrency);
  const bool SameExact = (F == ftBCD || F == ftFMTBcd || F == ftSingle) && F == D;
  const bool OffsetPair =
      D == ftCustomTimeStampOffset && (F == ftCustomTimeStampOffset || F == ftTimeStampOffset);
  if (FloatPair || SameExact || OffsetPair)
    return;
  TDataSet::CheckFieldCompatible(Field, FieldDef);
}

void TMemDataSet::InitFieldDescs() {
  CheckData(__LINE__);
  if (FData->Active())
    return;
  TFieldDescs* Descs = FData->Fields();
  std::vector<String> Names;
  if (FieldDefs()->Updated())
    for (int I = 0; I < Descs->Count(); ++I)
      Names.push_back(Descs->Items(I)->Name());
  const int OldCount = Descs->Count();
  FData->ExplicitInitFields();
  if (Descs->Count() != OldCount) {
    FieldDefs()->SetUpdated(false);
  } else {
    for (int I = 0; I < static_cast<int>(Names.size()); ++I)
      if (Descs->Items(I)->Name() != Names[static_cast<size_t>(I)]) {
        FieldDefs()->SetUpdated(false);
        break;
      }
  }
  DataSetService()->PreInitCursor();
  InitFieldDefs();
}

void TMemDataSet::InitFieldDefs() {
  CheckData(__LINE__);
  if (!FieldDefsNeedUpdate())
    return;
  TFieldDescs* Descs = FData->Fields();
  {
    FieldDefs()->BeginUpdate();
    auto End = ScopeExit([this] { FieldDefs()->EndUpdate(); });
    FieldDefs()->Clear();
    const int Limit = GetMaxFieldDescCount();
    for (int I = 0; I < Descs->Count(); ++I) {
      TFieldDesc* Desc = Descs->Items(I);
      const TFieldDesc* Parent = Desc->ParentField();
      if (!Desc->HiddenObject() && Desc->FieldDescKind() == fdkData &&
          (!Parent || Parent->HiddenObject()))
        CreateFieldDef(Desc);
      if (I == Limit)
        break;
    }
  }
  FieldDefs()->SetUpdated(false);
  UpdateFieldDefList();
  if (Descs->Count() > 0)
    FieldDefs()->SetUpdated(true);
}

namespace {

void ApplyPrecision(TFieldDef* Def, TFieldType Type, int Scale, int Precision) {
  switch (Type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftFloat:
  case ftLargeint:
  case ftLongWord:
  case ftShortint:
  case ftByte:
  case ftSingle:
    Def->SetPrecision(Precision);
    break;
  case ftBCD:
  case ftFMTBcd:
    Def->SetPrecision(Precision);
    Def->SetSize(Scale);
    break;
  default:
    break;
  }
}

} // namespace

TFieldDef* TMemDataSet::CreateFieldDef(TFieldDesc* FieldDesc) {
  int Size, Scale, Precision;
  const TFieldType Type = GetFieldTypeInfo(FieldDesc, Size, Scale, Precision);
  if (Type == ftUnknown)
    DatabaseError(LoadResString(SDataTypeNotSupported), this);
  auto* Def = new TFieldDef(FieldDefs(), FieldDesc->Name(), Type, Size,
                            FieldDesc->Required() && FLocalConstraints, FieldDesc->FieldNo());
  TFieldAttributes Attributes = Def->Attributes();
  if (FieldDesc->ReadOnly())
    Attributes.Include(faReadonly);
  ApplyPrecision(Def, Type, Scale, Precision);
  if ((Type == ftADT || Type == ftArray) && FieldDesc->ObjectType())
    CreateObjectFieldDefs(FieldDesc->ObjectType(), Def, FieldDesc->FieldNo() + 1);
  if (FieldDesc->Hidden())
    Attributes.Include(faHiddenCol);
  if (FieldDesc->Fixed())
    Attributes.Include(faFixed);
  Def->SetAttributes(Attributes);
  return Def;
}

// Each child takes the number of its descriptor: the record set numbers the
// descriptors of nested objects and arrays depth first, as they are
// visited here.
int TMemDataSet::CreateObjectFieldDefs(TObjectType* ObjectType, TFieldDef* ParentDef, int FieldNo) {
  const int Repeat = ObjectType->DataType() == dtObject || SparseArrays()
                         ? 1
                         : std::min<int>(ObjectType->Size(), MaxArrayItem);
  for (int A = 0; A < ObjectType->AttributeCount(); ++A) {
    TAttribute* Attribute = ObjectType->Attributes(A);
    for (int R = 0; R < Repeat; ++R) {
      TFieldDesc* Desc = GetFieldDesc(FieldNo);
      if (!Desc)
        ConsistencyFailed(SAssertionFailure, __LINE__);
      int Size, Scale, Precision;
      const TFieldType Type = GetFieldTypeInfo(Desc, Size, Scale, Precision);
      String Name;
      if (ObjectType->DataType() == dtObject)
        Name = Attribute->Name();
      else
        GetFieldDefName(ParentDef, R, Name, ObjectType);
      Name = UniqueChildDefName(ParentDef, Name);
      auto* Child = new TFieldDef(ParentDef->ChildDefs(), Name, Type, Size, false, Desc->FieldNo());
      if (ParentDef->Attributes().Contains(faReadonly)) {
        TFieldAttributes Attributes = Child->Attributes();
        Attributes.Include(faReadonly);
        Child->SetAttributes(Attributes);
      }
      ApplyPrecision(Child, Type, Scale, Precision);
      ++FieldNo;
      if ((Type == ftADT || Type == ftArray) && Attribute->ObjectType())
        FieldNo = CreateObjectFieldDefs(Attribute->ObjectType(), Child, FieldNo);
    }
  }
  return FieldNo;
}

String TMemDataSet::UniqueChildDefName(TFieldDef* ParentDef, const String& Name) {
  for (int Depth = 0;; ++Depth) {
    const String Candidate = Depth == 0 ? Name : Name + u"_" + IntToStr(Depth);
    if (ParentDef->ChildDefs()->IndexOf(Candidate) < 0 &&
        FieldDefs()->IndexOf(ParentDef->Name() + u"." + Candidate) < 0)
      return Candidate;
  }
}

void TMemDataSet::GetFieldDefName(TFieldDef* ParentDef, int Index, String& Name,
                                  TObjectType* ObjectType) {
  if (!UseArrayElementNames() || ObjectType->DataType() != dtArray) {
    Name = IntToStr(Index);
    return;
  }
  Name = ParentDef->Name();
  for (TFieldDef* Def = ParentDef->ParentDef(); Def && Def->DataType() != ftArray;
       Def = Def->ParentDef())
    Name = Def->Name() + u"." + Name;
  Name += u"[" + IntToStr(Index) + u"]";
}

namespace {

// Array definitions become unnamed object definitions (and back), so that
// the flat list names their elements as the data set does.
void ArrayDefsToADT(TFieldDefs* Defs) {
  for (int I = 0; I < Defs->Count(); ++I) {
    TFieldDef* Def = Defs->Items(I);
    if (Def->DataType() == ftArray) {
      Def->SetDataType(ftADT);
      Def->SetSize(0);
      TFieldAttributes Attributes = Def->Attributes();
      Attributes.Include(faUnNamed);
      Def->SetAttributes(Attributes);
    }
    if (Def->HasChildDefs())
      ArrayDefsToADT(Def->ChildDefs());
  }
}

void ADTDefsToArray(TFieldDefs* Defs) {
  for (int I = 0; I < Defs->Count(); ++I) {
    TFieldDef* Def = Defs->Items(I);
    if (Def->DataType() == ftADT && Def->Attributes().Contains(faUnNamed)) {
      Def->SetDataType(ftArray);
      Def->SetSize(0);
      TFieldAttributes Attributes = Def->Attributes();
      Attributes.Exclude(faUnNamed);
      Def->SetAttributes(Attributes);
    }
    if (Def->HasChildDefs())
      ADTDefsToArray(Def->ChildDefs());
  }
}

} // namespace

void TMemDataSet::UpdateFieldDefList() {
  if (!UseArrayElementNames()) {
    FieldDefList()->SetUpdated(false);
    return;
  }
  ArrayDefsToADT(FieldDefs());
  FieldDefList()->Update();
  ADTDefsToArray(FieldDefs());
}

void TMemDataSet::SetObjectFieldTypeNames(TFields* List) {
  for (int I = 0; I < List->Count(); ++I) {
    auto* Field = dynamic_cast<TObjectField*>(List->Fields(I));
    if (!Field)
      continue;
    TFieldDesc* Desc = GetFieldDesc(Field);
    if (Desc && Desc->ObjectType())
      Field->SetObjectType(Desc->ObjectType()->Name());
    SetObjectFieldTypeNames(Field->Fields());
  }
}

// ---------------------------------------------------------------------------
// Descriptors of fields

TFieldDesc* TMemDataSet::GetFieldDesc(int FieldNo) {
  if (!FData || FieldNo < 1 || FieldNo > FData->Fields()->Count())
    return nullptr;
  return FData->Fields()->Items(FieldNo - 1);
}

TFieldDesc* TMemDataSet::GetFieldDesc(TField* Field) {
  CheckData(__LINE__);
  if (!Field)
    ConsistencyFailed(SFieldNil, __LINE__);
  if (Field->DataSet() && Field->DataSet() != this)
    ConsistencyFailed(SWrongDataSet, __LINE__);
  TFieldDescs* Descs = FData->Fields();
  if (Field->FieldNo() > 0)
    return GetFieldDesc(Field->FieldNo());
  if (DefaultFields() && FieldCount() == Descs->Count() && Field->Index() >= 0)
    return Descs->Items(Field->Index());
  const bool IsData = Field->FieldKind() == fkData;
  for (int I = 0; I < Descs->Count(); ++I) {
    TFieldDesc* Desc = Descs->Items(I);
    if (IsData) {
      if (AnsiSameText(Desc->Name(), Field->FieldName()))
        return Desc;
    } else if (Desc->FieldDescKind() != fdkData &&
               (AnsiSameText(Desc->Name(), Field->FieldName()) ||
                AnsiSameText(Desc->ActualName(), Field->FieldName()))) {
      return Desc;
    }
  }
  return nullptr;
}

TFieldDesc* TMemDataSet::GetFieldDesc(StringView FieldName) {
  if (!FData)
    DatabaseErrorFmt(LoadResString(SFieldDescNotFound), {FieldName}, this);
  return FData->FieldByName(FieldName);
}

int TMemDataSet::GetFieldDescNo(TField* Field) {
  TFieldDesc* Desc = GetFieldDesc(Field);
  if (!Desc)
    DatabaseErrorFmt(LoadResString(SFieldDescNotFound), {Field->FieldName()}, this);
  return Desc->FieldNo();
}

TFieldDesc* TMemDataSet::CalcFieldDesc(TField* Field) {
  for (const TCalcFieldDescMapping& M : FCalcFieldsMapping)
    if (M.Field == Field)
      return M.FieldDesc;
  return GetFieldDesc(Field);
}

// ---------------------------------------------------------------------------
// Field data

namespace {

// A scratch value for the fields whose native buffer is smaller than the
// record set's native value (an 8-bit integer kept in 2 bytes).
class TScratchValue {
public:
  explicit TScratchValue(int Size) {
    if (Size > static_cast<int>(sizeof(FSmall)))
      FLarge.resize(static_cast<size_t>(Size));
    std::memset(Data(), 0, static_cast<size_t>(Size));
  }
  uint8_t* Data() { return FLarge.empty() ? FSmall : FLarge.data(); }

private:
  uint8_t FSmall[64];
  std::vector<uint8_t> FLarge;
};

} // namespace

// Reads the value of Desc in Record into the field's native Buffer (nullptr:
// only whether it is not null).
static bool ReadNative(TData* Data, TFieldDesc* Desc, TRecordBuffer Record, TField* Field,
                       void* Buffer) {
  bool IsBlank;
  if (Buffer && Desc->MappedDataType() != Desc->DataType()) {
    // Presented as another type: the record set converts into the field's
    // buffer, which the field definition sized for that type.
    Data->GetField(Desc, Record, Buffer, true, IsBlank);
    return !IsBlank;
  }
  if (Buffer && IsFixedWidthInPlace(Desc)) {
    // What the record set's read does with such a value, without its steps:
    // null as the record set tells it (its own indicators, a record still
    // to be loaded), else its bytes as stored.
    const int Size = NativeValueSize(Desc);
    if (Size <= Field->DataSize()) {
      if (Data->GetNull(Desc, Record))
        return false;
      std::memcpy(Buffer, Record + Desc->Offset(), static_cast<size_t>(Size));
      return true;
    }
  }
  if (!Buffer) {
    Data->GetField(Desc, Record, nullptr, false, IsBlank);
    return !IsBlank;
  }
  const int Size = NativeValueSize(Desc);
  const int FieldSize = Field->DataSize();
  if (IsDateOrTime(Field->DataType()) && Desc->DataType() == dtDateTime) {
    double MSecs = 0;
    Data->GetField(Desc, Record, &MSecs, false, IsBlank);
    if (!IsBlank)
      MSecsToDatePart(Field->DataType(), MSecs, Buffer);
    return !IsBlank;
  }
  if (Size <= FieldSize) {
    Data->GetField(Desc, Record, Buffer, false, IsBlank);
    return !IsBlank;
  }
  TScratchValue Value(Size);
  Data->GetField(Desc, Record, Value.Data(), false, IsBlank);
  if (!IsBlank)
    std::memcpy(Buffer, Value.Data(), static_cast<size_t>(FieldSize));
  return !IsBlank;
}

// Writes the field's native Buffer (nullptr: null) as the value of Desc.
static void WriteNative(TData* Data, TFieldDesc* Desc, TRecordBuffer Record, TField* Field,
                        const void* Buffer) {
  if (!Buffer) {
    Data->PutField(Desc, Record, nullptr, false, false);
    return;
  }
  if (Desc->DataType() == dtVariant) {
    Variant Copy = *static_cast<const Variant*>(Buffer); // the record set takes it over
    Data->PutField(Desc, Record, &Copy, false, false);
    return;
  }
  if (IsDateOrTime(Field->DataType()) && Desc->DataType() == dtDateTime) {
    double MSecs = DatePartToMSecs(Field->DataType(), Buffer);
    Data->PutField(Desc, Record, &MSecs, false, false);
    return;
  }
  const int Size = NativeValueSize(Desc);
  const int FieldSize = Field->DataSize();
  if (Size <= FieldSize || Desc->IsBlob()) {
    Data->PutField(Desc, Record, const_cast<void*>(Buffer), false, false);
    return;
  }
  TScratchValue Value(Size);
  std::memcpy(Value.Data(), Buffer, static_cast<size_t>(FieldSize));
  if (Field->DataType() == ftShortint && (Value.Data()[0] & 0x80) != 0)
    std::memset(Value.Data() + FieldSize, 0xFF, static_cast<size_t>(Size - FieldSize));
  Data->PutField(Desc, Record, Value.Data(), false, false);
}

// Which of ReadNative's ways a field's value takes: what the browse of a
// record asks once per field and per record, so the answer is kept per field.
static TMemDataSet::TFieldReadPlan PlanRead(TField* Field, TFieldDesc* Desc) {
  TMemDataSet::TFieldReadPlan Plan;
  Plan.Field = Field;
  Plan.Desc = Desc;
  if (Desc->MappedDataType() != Desc->DataType())
    return Plan;
  const int Size = NativeValueSize(Desc);
  const int FieldSize = Field->DataSize();
  if (Size > FieldSize)
    return Plan;
  if (IsFixedWidthInPlace(Desc) && Size <= 8) {
    Plan.Kind = TMemDataSet::rkInPlace;
    Plan.Size = static_cast<uint8_t>(Size);
  } else if (!Desc->HasParent() && Desc->FieldDescKind() == fdkData &&
             ((Desc->DataType() == dtAStr && Desc->Size() > Desc->Length()) ||
              Desc->DataType() == dtExtAStr)) {
    Plan.Kind = TMemDataSet::rkText;
  } else if (Field->DataType() == ftDateTime && Desc->DataType() == dtDateTime &&
             !Desc->HasParent() && Desc->FieldDescKind() == fdkData) {
    Plan.Kind = TMemDataSet::rkDateTime;
  } else if (!(IsDateOrTime(Field->DataType()) && Desc->DataType() == dtDateTime)) {
    Plan.Kind = TMemDataSet::rkGetField;
  }
  return Plan;
}

// The plan of a field read for the first time, or whose field or
// descriptor is another; kept out of the read's own path.
[[gnu::noinline]] const TMemDataSet::TFieldReadPlan&
TMemDataSet::NewReadPlan(size_t Index, TField* Field, TFieldDesc* Desc) {
  if (Index >= FReadPlans.size())
    FReadPlans.resize(Index + 1);
  TFieldReadPlan& Plan = FReadPlans[Index] = PlanRead(Field, Desc);
  // A class that reads or stores values otherwise (another GetFieldData,
  // GetNull or record layout) keeps every step for its fields.
  Plan.Direct = Plan.Kind != rkGeneral && Plan.Kind != rkGetField && ReadsAsMemDataSet() &&
                FData->CanReadDirect(Desc, Plan.Indicator, Plan.NullMark);
  return Plan;
}

// A date-time as the record set's read gives it (TData::GetFieldData): the
// milliseconds of its stored form, which the record-set class knows.
static void ReadStoredDateTime(const void* RecordSetClass, const uint8_t* Stored, void* MSecs) {
  static_cast<TRecordSetClass>(RecordSetClass)
      ->GetDateFromBuf(Stored, MSecs, /*HasParent=*/false, dfMSecs);
}

// The place of a value that ReadPlanned reads from the record without the
// record set's steps: the same bytes, and a null indicator of 1 (null, or a
// blob's own test) left to this read. Text is read in place only while the
// record set neither converts nor trims it, which the stamp follows.
void TMemDataSet::PlaceDirectRead(const TFieldReadPlan& Plan, TRecordBuffer Record) {
  const uint32_t Stamp = FData->ReadStamp();
  if (Stamp == 0 || State() != dsBrowse || Record != ActiveBuffer())
    return;
  TFieldDesc* Desc = Plan.Desc;
  TFieldDirectPlace Place;
  Place.Stamp = Stamp;
  Place.Offset = static_cast<uint32_t>(Desc->Offset());
  Place.Indicator = static_cast<uint32_t>(Plan.Indicator);
  Place.NullMark = Plan.NullMark;
  if (Plan.Kind == rkInPlace) {
    Place.Size = Plan.Size;
  } else if (Plan.Kind == rkDateTime) {
    Place.Size = sizeof(double);
    Place.Convert = ReadStoredDateTime;
    Place.Context = FData->DataClass();
  } else {
    if (FData->NeedConvertEOL() || (Desc->Fixed() ? FData->TrimFixedChar() : FData->TrimVarChar()))
      return;
    Place.Size = Desc->Length();
    Place.Terminate = true;
    Place.Indirect = Desc->DataType() == dtExtAStr;
  }
  SetDirectPlace(Plan.Field, Place);
}

// ReadNative for a value with a buffer, by the field's plan: the fixed-width
// values here, the others in ReadOtherwise.
inline bool TMemDataSet::ReadPlanned(TFieldDesc* Desc, TRecordBuffer Record, TField* Field,
                                     void* Buffer) {
  const size_t Index = static_cast<size_t>(Field->FieldNo() - 1);
  const TFieldReadPlan* Found = Index < FReadPlans.size() ? &FReadPlans[Index] : nullptr;
  const TFieldReadPlan& Plan = Found && Found->Field == Field && Found->Desc == Desc
                                   ? *Found
                                   : NewReadPlan(Index, Field, Desc);
  if (Plan.Direct)
    PlaceDirectRead(Plan, Record);
  if (Plan.Kind != rkInPlace)
    return ReadOtherwise(Plan.Kind, Desc, Record, Field, Buffer);
  // What the record set's read does with such a value, without its steps:
  // null as the record set tells it (its own indicators, a record still to
  // be loaded), else its bytes as stored.
  if (FData->GetNull(Desc, Record))
    return false;
  TField::CopyNative(Buffer, Record + Desc->Offset(), Plan.Size);
  return true;
}

bool TMemDataSet::ReadOtherwise(TReadKind Kind, TFieldDesc* Desc, TRecordBuffer Record,
                                TField* Field, void* Buffer) {
  TData* Data = FData.get();
  if (Kind == rkText && Desc->DataType() == dtAStr) {
    // The record set's read: a null leaves the buffer as it is; text it
    // converts or trims takes its own way. Text kept apart is the record
    // set's to read.
    if (Data->GetNull(Desc, Record))
      return false;
    if (!Data->NeedConvertEOL() && !(Desc->Fixed() ? Data->TrimFixedChar() : Data->TrimVarChar())) {
      // The whole room in one copy (the reader stops at the first zero byte),
      // then the terminator the text may fill its room without.
      const size_t Length = Desc->Length();
      std::memcpy(Buffer, Record + Desc->Offset(), Length);
      static_cast<char*>(Buffer)[Length] = 0;
      return true;
    }
  } else if (Kind == rkGeneral) {
    return ReadNative(Data, Desc, Record, Field, Buffer);
  }
  bool IsBlank;
  Data->GetField(Desc, Record, Buffer, false, IsBlank);
  return !IsBlank;
}

bool TMemDataSet::GetFieldData(TField* Field, void* Buffer) {
  TRecordBuffer Record;
  if (!GetActiveRecBuf(Record))
    return false;
  if (Field->FieldNo() > 0) {
    TFieldDesc* Desc = FData->Fields()->Items(Field->FieldNo() - 1);
    return Buffer ? ReadPlanned(Desc, Record, Field, Buffer)
                  : ReadNative(FData.get(), Desc, Record, Field, nullptr);
  }
  switch (State()) {
  case dsBrowse:
  case dsEdit:
  case dsInsert:
  case dsCalcFields:
  case dsFilter:
  case dsBlockRead:
    break;
  default:
    return false;
  }
  if (!FCreateCalcFieldDescs)
    return ReadCalcField(Record, Field, Buffer);
  TFieldDesc* Desc = CalcFieldDesc(Field);
  return Desc && ReadNative(FData.get(), Desc, Record, Field, Buffer);
}

bool TMemDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TField* Field = FieldByNumber(FieldNo);
  if (!Field)
    return false;
  const bool Result = GetFieldData(Field, Buffer);
  if (Result && Buffer && (Field->DataType() == ftSmallint || Field->DataType() == ftWord)) {
    TFieldDesc* Desc = GetFieldDesc(FieldNo);
    if (Desc && Desc->Size() == 1)
      static_cast<uint8_t*>(Buffer)[1] = 0;
  }
  return Result;
}

bool TMemDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
  // A native read (what the field classes ask for) goes straight to the
  // record; the base converts the others.
  if (NativeFormat || !Buffer || Field->DataType() == ftWideString)
    return GetFieldData(Field, Buffer);
  return TDataSet::GetFieldData(Field, Buffer, NativeFormat);
}

void TMemDataSet::SetFieldData(TField* Field, const void* Buffer) {
  StoreFieldData(Field, Buffer);
}

// ftBCD values are Currency in the record and reach it without conversion.
void TMemDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
  if (Field->DataType() == ftBCD)
    StoreFieldData(Field, Buffer);
  else
    TDataSet::SetFieldData(Field, Buffer, NativeFormat);
}

void TMemDataSet::StoreFieldData(TField* Field, const void* Buffer) {
  const TDataSetState S = State();
  switch (S) {
  case dsEdit:
  case dsInsert:
  case dsSetKey:
  case dsCalcFields:
  case dsFilter:
  case dsNewValue:
  case dsInternalCalc:
    break;
  default:
    DatabaseError(LoadResString(SNotEditing), this);
  }
  CheckData(__LINE__);
  TRecordBuffer Record;
  if (!GetActiveRecBuf(Record))
    DatabaseError(LoadResString(SNotEditing), this);
  if (Field->FieldNo() > 0) {
    if (S == dsCalcFields)
      DatabaseError(LoadResString(SNotEditing), this);
    if (Field->ReadOnly() && S != dsSetKey && S != dsFilter && !FInSettingDefaultExpressionValues)
      DatabaseErrorFmt(LoadResString(SFieldReadOnly), {Field->DisplayName()});
    Field->Validate(Buffer);
    if (Field->FieldKind() != fkInternalCalc) {
      TFieldDesc* Desc = GetFieldDesc(Field->FieldNo());
      if (!Desc)
        ConsistencyFailed(SAssertionFailure, __LINE__);
      WriteNative(FData.get(), Desc, Record, Field, Buffer);
    }
  } else if (FCreateCalcFieldDescs) {
    TFieldDesc* Desc = CalcFieldDesc(Field);
    if (!Desc)
      ConsistencyFailed(SAssertionFailure, __LINE__);
    WriteNative(FData.get(), Desc, Record, Field, Buffer);
  } else {
    WriteCalcField(Record, Field, Buffer);
  }
  if (S != dsCalcFields && S != dsFilter && S != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

void TMemDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  if (!ConvertFieldData(Field, Source, ToNative, Dest))
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

bool TMemDataSet::ConvertFieldData(TField* Field, const void* Source, bool ToNative, void* Dest) {
  switch (Field->DataType()) {
  case ftBCD:
    if (!ToNative) {
      std::memcpy(Dest, Source, sizeof(Currency));
      return true;
    }
    if (Source) {
      Currency Value;
      std::memcpy(&Value, Source, sizeof(Value));
      TBcd Bcd;
      if (!CurrToBCD(Value, Bcd, 32, Field->Size()))
        throw EBcdOverflowException(LoadResString(SBcdOverflow));
      std::memcpy(Dest, &Bcd, sizeof(Bcd));
    }
    return true;
  case ftString: {
    const auto* Text = static_cast<const char*>(Source);
    const size_t Length = strnlen(Text, static_cast<size_t>(Field->Size()));
    std::memcpy(Dest, Text, Length);
    static_cast<char*>(Dest)[Length] = 0;
    return true;
  }
  case ftWideString:
  case ftFixedWideChar: {
    const auto* Text = static_cast<const Char*>(Source);
    size_t Length = 0;
    while (Length < static_cast<size_t>(Field->Size()) && Text[Length] != 0)
      ++Length;
    std::memcpy(Dest, Text, Length * sizeof(Char));
    static_cast<Char*>(Dest)[Length] = 0;
    return true;
  }
  default:
    return false;
  }
}

Variant TMemDataSet::GetStateFieldValue(TDataSetState AState, TField* Field) {
  if ((AState == dsOldValue && State() == dsInsert) || AState == dsInsert)
    return Null();
  return TDataSet::GetStateFieldValue(AState, Field);
}

void TMemDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  if (!FCreateCalcFieldDescs) {
    std::memset(Buffer + GetRecordSize(), 0, static_cast<size_t>(CalcFieldsSize()));
    return;
  }
  if (!FData)
    return;
  TFieldDescs* Descs = FData->Fields();
  for (int I = 0; I < Descs->Count(); ++I)
    if (Descs->Items(I)->FieldDescKind() != fdkData)
      FData->SetNull(Descs->Items(I), Buffer, true);
}

void TMemDataSet::HandleGetCachedFields() {
  FCalcFieldsMapping.clear();
  if (!FData || DefaultFields() || FieldCount() == 0)
    return;
  TFieldDescs* Descs = FData->Fields();
  for (int I = 0; I < FieldCount(); ++I) {
    TField* Field = Fields()->Fields(I);
    if (Field->FieldKind() != fkCalculated && Field->FieldKind() != fkLookup)
      continue;
    std::unique_ptr<TFieldDesc> Desc = FData->CreateFieldDesc();
    Desc->SetActualName(Field->FullName());
    Desc->SetName(Field->FullName());
    Desc->SetFieldNo(static_cast<uint16_t>(Descs->Count() + 1));
    Desc->SetDataType(GetFieldTypeMapClass()->GetDataType(Field->DataType(), 0));
    int Size = Field->DataSize();
    if (IsDateOrTime(Field->DataType()))
      Size *= 2;
    else if (Field->DataType() == ftWideString)
      Size = 2 * Field->Size() + 2;
    Desc->SetSize(Size);
    Desc->SetLength(static_cast<uint16_t>(Field->Size()));
    Desc->SetFieldDescKind(FCacheCalcFields ? fdkCached : fdkCalculated);
    TFieldDesc* Added = Desc.get();
    Descs->Add(std::move(Desc));
    FCalcFieldsMapping.push_back({Added, Field});
  }
}

void TMemDataSet::HandleGetCachedBuffer(void* Buffer, void* SourceBuffer) {
  if (CalcFieldsSize() < 1)
    return;
  CheckData(__LINE__);
  const int RecordSize = FData->RecordSize();
  const int DataSize = RecordSize + FData->CalcRecordSize();
  auto* Scratch = static_cast<TRecordBuffer>(
      Marshal::AllocHGlobal(DataSize + static_cast<int>(sizeof(TRecBookmark)) + 8));
  auto Free = ScopeExit([Scratch] { Marshal::FreeHGlobal(Scratch); });
  std::memcpy(Scratch, SourceBuffer ? SourceBuffer : Buffer, static_cast<size_t>(RecordSize));
  GetCalcFields(Scratch);
  std::memcpy(Buffer, Scratch, static_cast<size_t>(DataSize));
}

// ---------------------------------------------------------------------------
// Blobs

TBlob* TMemDataSet::GetFieldBlob(TFieldDesc* Desc) {
  CheckData(__LINE__);
  TRecordBuffer Record;
  if (!GetActiveRecBuf(Record))
    return nullptr;
  if (!Desc->IsBlob())
    DatabaseError(LoadResString(SFieldIsNotBlob), this);
  return FData->GetBlob(Desc, Record);
}

TBlob* TMemDataSet::GetBlob(StringView FieldName) {
  CheckData(__LINE__);
  return GetFieldBlob(FData->FieldByName(FieldName));
}

TBlob* TMemDataSet::GetBlob(TField* Field) {
  if (!Field || !Active())
    return nullptr;
  TFieldDesc* Desc = GetFieldDesc(Field);
  return Desc ? GetFieldBlob(Desc) : nullptr;
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return std::make_unique<TBlobStream>(Field, Mode);
}

void TMemDataSet::CloseBlob(TField*) {}

// ---------------------------------------------------------------------------
// TBlobStream

namespace {

TMemDataSet* BlobDataSet(TField* Field) {
  auto* DataSet = dynamic_cast<TMemDataSet*>(Field->DataSet());
  if (!DataSet || !dynamic_cast<TBlobField*>(Field))
    throw EInvalidCast(LoadResString(SInvalidClassTypecast));
  return DataSet;
}

constexpr int64_t MaxBlobPosition = 0xFFFFFFFF;

} // namespace

TBlobStream::TBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(Field), FFieldDesc(nullptr), FDataSet(BlobDataSet(Field)), FMode(Mode) {
  FFieldDesc = FDataSet->GetFieldDesc(Field);
  if (!FFieldDesc)
    DatabaseErrorFmt(LoadResString(SFieldDescNotFound), {Field->FieldName()}, FDataSet);
  FWide = dynamic_cast<TWideMemoField*>(Field) != nullptr;
  if (!FDataSet->GetActiveRecBuf(FBuffer))
    return;
  if (!static_cast<TBlobField*>(Field)->Modified() && Mode != bmRead) {
    if (Field->ReadOnly())
      DatabaseErrorFmt(LoadResString(SFieldReadOnly), {Field->DisplayName()});
    const TDataSetState S = FDataSet->State();
    if (S != dsEdit && S != dsInsert && S != dsNewValue)
      DatabaseError(LoadResString(SNotEditing), FDataSet);
  }
  FOpened = true;
  if (Mode == bmWrite)
    Truncate();
}

TBlobStream::~TBlobStream() {
  if (!FModified)
    return;
  if (FOpened)
    static_cast<TBlobField*>(FField)->SetModified(true);
  try {
    FDataSet->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(FField));
  } catch (...) {
    HandleApplicationException(*AcquireExceptionObject());
  }
}

bool TBlobStream::FromRollback() const {
  return FDataSet->State() == dsOldValue;
}

int64_t TBlobStream::GetSize() {
  if (!FOpened)
    return 0;
  return FDataSet->Data()->GetBlobSize(FFieldDesc, FBuffer, FromRollback(), FWide);
}

// The record set stops at the end of the value (and reads nothing from a
// position past it), so no size is asked for first.
int32_t TBlobStream::Read(void* Buffer, int32_t Count) {
  if (!FOpened || Count <= 0)
    return 0;
  const uint32_t Done =
      FDataSet->Data()->ReadBlob(FFieldDesc, FBuffer, static_cast<uint32_t>(FPosition),
                                 static_cast<uint32_t>(Count), Buffer, FromRollback(), FWide);
  FPosition += Done;
  return static_cast<int32_t>(Done);
}

int32_t TBlobStream::Write(const void* Buffer, int32_t Count) {
  if (!FOpened || Count <= 0)
    return 0;
  FDataSet->Data()->WriteBlob(FFieldDesc, FBuffer, static_cast<uint32_t>(FPosition),
                              static_cast<uint32_t>(Count), Buffer, FWide);
  FPosition += Count;
  FModified = true;
  return Count;
}

int64_t TBlobStream::Seek(int64_t Offset, int Origin) {
  int64_t Position = FPosition;
  switch (Origin) {
  case soBeginning:
    Position = Offset;
    break;
  case soCurrent:
    Position = FPosition + Offset;
    break;
  case soEnd:
    Position = Offset + GetSize();
    break;
  default:
    break;
  }
  if (Position < 0 || Position > MaxBlobPosition)
    throw EStreamError(FormatRes(SBlobStreamPosition, {IntToStr(Position)}));
  FPosition = Position;
  return FPosition;
}

void TBlobStream::SetSize(int64_t NewSize) {
  if (!FOpened)
    return;
  if (NewSize < 0 || NewSize > MaxBlobPosition)
    throw EStreamError(FormatRes(SBlobStreamPosition, {IntToStr(NewSize)}));
  FDataSet->Data()->SetBlobSize(FFieldDesc, FBuffer, static_cast<uint32_t>(NewSize), FromRollback(),
                                FWide);
}

void TBlobStream::Truncate() {
  if (!FOpened)
    return;
  FDataSet->Data()->TruncateBlob(FFieldDesc, FBuffer, static_cast<uint32_t>(FPosition), FWide);
  FModified = true;
}

} // namespace renovo

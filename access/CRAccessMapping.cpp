// access/CRAccessMapping.cpp - the record set's data type mapping: which rule
// presents a column as another data type, the converter that does it, and
// reading a value through that converter.
#include "access/CRAccess.h"
#include "core/CLRClasses.h"
#include "core/CRDataTypes.h"
#include "rtl/ScopeExit.h"
#include "typemap/CRConverterManager.h"
#include "typemap/TypeMapErrors.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace renovo {

uint16_t TCRFieldDesc::GetMappedDataType() const {
  return FOnDemandConverter ? FOnDemandConverter->DestDataType() : DataType();
}

TCRMapRule* TCRRecordSet::GetMapRule(StringView FieldName, uint16_t DBType, int DBLength,
                                     int DBScale) {
  TCRMapRules* Own = DataTypeMap();
  TCRConnection* Connection = GetConnection();
  TCRMapRules* Conn = Connection ? Connection->DataTypeMap() : nullptr;
  if (TCRMapRule* Rule = Own->DetectFieldNameMapRule(FieldName, DBType, DBLength, DBScale))
    return Rule;
  if (Conn)
    if (TCRMapRule* Rule = Conn->DetectFieldNameMapRule(FieldName, DBType, DBLength, DBScale))
      return Rule;
  if (TCRMapRule* Rule = Own->DetectDBTypeMapRule(DBType, DBLength, DBScale))
    return Rule;
  return Conn ? Conn->DetectDBTypeMapRule(DBType, DBLength, DBScale) : nullptr;
}

TCRMapRule* TCRRecordSet::GetMapRule(TCRFieldDesc* Field) {
  return GetMapRule(Field->Name(), Field->DBType(), Field->DBLength(), Field->DBScale());
}

// The converter manager of the record set's rules class answers; the base
// class, which a provider without rules of its own leaves, has none.
static TFetchConverter* FetchConverterOf(TCRMapRules* Rules, const TCRMapRule* Rule,
                                         uint16_t DBType, int DBLength, int DBScale) {
  if (!Rule || Rules->ClassType() == TCRMapRules::StaticClass())
    return nullptr;
  TConverterManager* Manager = Rules->GetConverterManager();
  return Manager ? Manager->DetectFetchConverter(DBType, DBLength, DBScale, Rule->DataType())
                 : nullptr;
}

TFetchConverter* TCRRecordSet::GetMapFetchConverter(StringView FieldName, uint16_t DBType,
                                                    int DBLength, int DBScale) {
  // An encrypted column is fetched as stored: it is decrypted in the record.
  if (IsEncryptedFieldName(String(FieldName)))
    return nullptr;
  return FetchConverterOf(DataTypeMap(), GetMapRule(FieldName, DBType, DBLength, DBScale), DBType,
                          DBLength, DBScale);
}

TFetchConverter* TCRRecordSet::GetMapFetchConverter(uint16_t DBType, int DBLength, int DBScale) {
  TCRMapRule* Rule = DataTypeMap()->DetectDBTypeMapRule(DBType, DBLength, DBScale);
  TCRConnection* Connection = GetConnection();
  if (!Rule && Connection)
    Rule = Connection->DataTypeMap()->DetectDBTypeMapRule(DBType, DBLength, DBScale);
  return FetchConverterOf(DataTypeMap(), Rule, DBType, DBLength, DBScale);
}

static bool IsAnsiText(uint16_t DataType) {
  return DataType == dtAStr || DataType == dtExtAStr;
}

static bool IsWideText(uint16_t DataType) {
  return DataType == dtWStr || DataType == dtExtWStr;
}

TOnDemandConverter* TCRRecordSet::GetMapOnDemandConverter(StringView FieldName, uint16_t DataType,
                                                          uint16_t DBType, int DBLength,
                                                          int DBScale, TCRMapRule*& MapRule) {
  MapRule = GetMapRule(FieldName, DBType, DBLength, DBScale);
  if (!MapRule)
    return nullptr;
  const uint16_t Target = MapRule->DataType();
  const bool SameKind = Target == DataType || (IsAnsiText(Target) && IsAnsiText(DataType)) ||
                        (IsWideText(Target) && IsWideText(DataType));
  if (SameKind && (MapRule->FieldLength() == -1 || MapRule->FieldLength() == DBLength) &&
      (MapRule->FieldScale() == -1 || MapRule->FieldScale() == DBScale)) {
    MapRule = nullptr;
    return nullptr;
  }
  return DataTypeMap()->GetConverterManager()->DetectOnDemandConverter(DataType, Target);
}

TOnDemandConverter* TCRRecordSet::GetMapOnDemandConverter(TCRFieldDesc* Field,
                                                          TCRMapRule*& MapRule) {
  return GetMapOnDemandConverter(Field->Name(), Field->DataType(), Field->DBType(),
                                 Field->DBLength(), Field->DBScale(), MapRule);
}

bool TCRRecordSet::IsEqualDataTypes(const TFieldDesc* Field, const TCRMapRule* MapRule) {
  const uint16_t Type = Field->DataType();
  if (Type != MapRule->DataType())
    return false;
  const bool LengthMatches =
      MapRule->FieldLength() == -1 || MapRule->FieldLength() == Field->Length();
  if ((Type >= dtAStr && Type <= dtExtWStr) || (Type >= dtBytes && Type <= dtExtVarBytes))
    return LengthMatches;
  if (Type == dtBCD || Type == dtFMTBCD)
    return LengthMatches &&
           (MapRule->FieldScale() == -1 || MapRule->FieldScale() == Field->Scale());
  return true;
}

static bool IsTextOrBytes(uint16_t DataType) {
  return (DataType >= dtAStr && DataType <= dtExtWStr) ||
         (DataType >= dtBytes && DataType <= dtExtVarBytes);
}

void TCRRecordSet::InternalInitFieldDescs() {
  TMemData::InternalInitFieldDescs();
  if (!FCommand)
    return; // no statement yet: no rules and no connection to map by
  InitMappedFields();
  InitEncryptedFields();
}

void TCRRecordSet::InitMappedFields() {
  TCRMapRules* Own = DataTypeMap();
  TCRConnection* Connection = GetConnection();
  const bool AnyRule = Own->Count() > 0 || (Connection && Connection->DataTypeMap()->Count() > 0);
  // A provider whose command names no rule class of its own has no
  // converter manager: its columns stay as described.
  if (!Own->Enabled() || !AnyRule || Own->ClassType() == TCRMapRules::StaticClass())
    return;
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = static_cast<TCRFieldDesc*>(Fields()->Items(I));
    Field->SetMapRule(nullptr);
    Field->SetOnDemandConverter(nullptr);
    Field->SetMapLength(-1);
    Field->SetMapScale(-1);
    TCRMapRule* Rule = nullptr;
    TOnDemandConverter* Converter = GetMapOnDemandConverter(Field, Rule);
    if (!Rule || IsEqualDataTypes(Field, Rule))
      continue;
    Field->SetMapRule(Rule);
    if (!Converter)
      continue; // the data set refuses the mapping when it defines the field
    Field->SetOnDemandConverter(Converter);
    if (Rule->FieldLength() >= 0)
      Field->SetMapLength(Rule->FieldLength());
    else if (Converter->CalcLength())
      Field->SetMapLength(Converter->CalcLength()(Field->Length()));
    else if (IsTextOrBytes(Converter->DestDataType()))
      Field->SetMapLength(20);
    else
      Field->SetMapLength(Field->Length());
    if (Rule->FieldScale() >= 0)
      Field->SetMapScale(Rule->FieldScale());
    else if (Converter->CalcScale())
      Field->SetMapScale(Converter->CalcScale()(Field->Scale()));
    else
      Field->SetMapScale(Field->Scale());
  }
}

// The native form the converters take a stored date or time in.
static bool NativeDateForm(uint16_t DataType, TDateFormat& Form, int& Size) {
  switch (DataType) {
  case dtDate:
    Form = dfDate;
    Size = 4;
    return true;
  case dtTime:
    Form = dfTime;
    Size = 4;
    return true;
  case dtDateTime:
    Form = dfMSecs;
    Size = 8;
    return true;
  default:
    return false;
  }
}

// Reads (Put False) or writes (Put True) the presented value at Value
// through the field's converter: FConvertInfo, one record for every
// conversion, takes the stored side (a native date buffer for the date
// kinds) and the presented side with the mapped length and scale.
static void ConvertMapped(TCRRecordSet* Rs, TConvertInfo& Info, TCRFieldDesc* Field, void* FieldBuf,
                          void* Value, bool Put) {
  TOnDemandConverter* Converter = Field->OnDemandConverter();
  void* Stored = FieldBuf;
  std::vector<uint8_t> DateBuf;
  TDateFormat Form = dfMSecs;
  int Size = 0;
  const bool IsDate = NativeDateForm(Field->DataType(), Form, Size);
  if (IsDate) {
    DateBuf.assign(static_cast<size_t>(Size), 0);
    if (!Put)
      Rs->DataClass()->GetDateFromBuf(FieldBuf, DateBuf.data(), Field->HasParent(), Form);
    Stored = DateBuf.data();
  }
  const TCRMapRule* Rule = Field->MapRule();
  Info.StringHeap = Rs->StringHeap();
  Info.SourceOffset = 0;
  Info.DestOffset = 0;
  Info.IgnoreConvertErrors = Rule->IgnoreErrors();
  // The record keeps the format between calls: copied only when another
  // rule's differs.
  if (Info.Format != Rule->Format())
    Info.Format = Rule->Format();
  if (Put) {
    Info.Source = Value;
    Info.SourceLen = Field->MapLength();
    Info.SourceScale = Field->MapScale();
    Info.Dest = Stored;
    Info.DestLen = Field->Length();
    Info.DestScale = Field->Scale();
  } else {
    Info.Source = Stored;
    Info.SourceLen = Field->Length();
    Info.SourceScale = Field->Scale();
    Info.Dest = Value;
    Info.DestLen = Field->MapLength();
    Info.DestScale = Field->MapScale();
  }
  const TConvertStatus Status =
      Put ? Converter->PutDataConverter()(Info) : Converter->GetDataConverter()(Info);
  Info.Source = Info.Dest = nullptr;
  if (Status != csSuccess && !Rule->IgnoreErrors()) {
    // The value as stored, for the message.
    Variant Current;
    Rs->GetDataAsVariant(FieldBuf, Field->DataType(), Field->SubDataType(), Field->Length(),
                         Field->HasParent(), Field->Fixed(), Current, false);
    throw EDataMappingError(u"Field: " + Field->Name() + u"\r\n" +
                            ConvertStatusMessage(Status, VarToStr(Current)));
  }
  if (Put && IsDate)
    Rs->DataClass()->PutDateToBuf(FieldBuf, DateBuf.data(), Field->HasParent(), Form);
}

void TCRRecordSet::GetFieldData(TFieldDesc* Field, void* FieldBuf, void* Dest, bool NeedConvert) {
  auto* Desc = static_cast<TCRFieldDesc*>(Field);
  if (!NeedConvert || !Desc->OnDemandConverter()) {
    TMemData::GetFieldData(Field, FieldBuf, Dest, NeedConvert);
    return;
  }
  ConvertMapped(this, FConvertInfo, Desc, FieldBuf, Dest, /*Put=*/false);
}

void TCRRecordSet::PutFieldData(TFieldDesc* Field, void* FieldBuf, void* Source, bool NeedConvert,
                                bool IsDatabaseValue) {
  auto* Desc = static_cast<TCRFieldDesc*>(Field);
  if (!NeedConvert || !Desc->OnDemandConverter()) {
    TMemData::PutFieldData(Field, FieldBuf, Source, NeedConvert, IsDatabaseValue);
    return;
  }
  ConvertMapped(this, FConvertInfo, Desc, FieldBuf, Source, /*Put=*/true);
}

void* TCRRecordSet::GetMappedFieldBuf(void* RecBuf, TFieldDesc* FieldDesc, uint16_t& DataType,
                                      uint16_t& FieldLength, bool& HasParent, bool& IsFixed,
                                      bool& IsBlank, bool& NativeBuffer) {
  auto* Desc = dynamic_cast<TCRFieldDesc*>(FieldDesc);
  if (!Desc || !Desc->OnDemandConverter() || FieldDesc->HasParent())
    return TMemData::GetMappedFieldBuf(RecBuf, FieldDesc, DataType, FieldLength, HasParent, IsFixed,
                                       IsBlank, NativeBuffer);
  DataType = Desc->OnDemandConverter()->DestDataType();
  FieldLength = static_cast<uint16_t>(Desc->MapLength());
  HasParent = false;
  IsFixed = false;
  NativeBuffer = false;
  IsBlank = GetNull(FieldDesc, RecBuf);
  const uint16_t Stored = FieldDesc->DataType();
  if (IsBlank && (!FieldDesc->IsComplex() || Stored == dtExtAStr || Stored == dtExtWStr ||
                  Stored == dtExtVarBytes))
    return nullptr;
  const int Size = DataClass()->GetBufferSize(DataType, Desc->MapLength());
  void* Buf = Marshal::AllocHGlobal(Size);
  auto Free = ScopeExit([&] { Marshal::FreeHGlobal(Buf); });
  std::memset(Buf, 0, static_cast<size_t>(Size));
  GetFieldData(FieldDesc, static_cast<uint8_t*>(RecBuf) + FieldDesc->Offset(), Buf, true);
  Free.Release();
  return Buf;
}

} // namespace renovo

// core/MemDSXml.cpp - the memory data set's rows as an XML rowset: the
// schema part that describes each data field, then one z:row element per
// row whose attributes carry the non-null values.
//
// Every document this writes reads back value for value: attribute names
// are plain ASCII names (any other field name, the empty one and "xmlns"
// get an alias that no field name takes), values are escaped by the XML
// writer, floats without a declared precision are written with as many
// digits as they need to read back the same, and times keep their
// milliseconds when they have any.
#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "core/CRXml.h"
#include "core/MemDS.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/FloatText.h"
#include "rtl/ScopeExit.h"
#include "rtl/SqlTimSt.h"
#include "rtl/Streams.h"

#include <set>
#include <vector>

namespace renovo {

// ---------------------------------------------------------------------------
// Texts

bool IsPlainXMLName(StringView Name) {
  if (Name.empty())
    return false;
  for (size_t I = 0; I < Name.size(); ++I) {
    const Char C = Name[I];
    const bool Letter = (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_';
    const bool Digit = C >= u'0' && C <= u'9';
    if (!Letter && !(Digit && I > 0))
      return false;
  }
  return true;
}

// Value in decimal, zero-padded to Width places.
static String XmlZeroPadded(int Value, size_t Width) {
  String S = IntToStr(Value);
  if (S.size() < Width)
    S.insert(0, Width - S.size(), u'0');
  return S;
}

static String XmlDateText(int Year, int Month, int Day) {
  return XmlZeroPadded(Year, 4) + u"-" + XmlZeroPadded(Month, 2) + u"-" + XmlZeroPadded(Day, 2);
}

static String XmlTimeText(int Hour, int Minute, int Second, int MSec) {
  String S =
      XmlZeroPadded(Hour, 2) + u":" + XmlZeroPadded(Minute, 2) + u":" + XmlZeroPadded(Second, 2);
  if (MSec != 0)
    S += u"." + XmlZeroPadded(MSec, 3);
  return S;
}

String FormatXMLDate(TDateTime Value) {
  Word Year, Month, Day;
  DecodeDate(Value, Year, Month, Day);
  return XmlDateText(Year, Month, Day);
}

String FormatXMLTime(TDateTime Value) {
  Word Hour, Minute, Second, MSec;
  DecodeTime(Value, Hour, Minute, Second, MSec);
  return XmlTimeText(Hour, Minute, Second, MSec);
}

String FormatXMLDateTime(TDateTime Value) {
  return FormatXMLDate(Value) + u"T" + FormatXMLTime(Value);
}

// ---------------------------------------------------------------------------
// Value texts

namespace {

// Numbers are written with "." whatever the process's separator.
const TFormatSettings& XmlNumberSettings() {
  static const TFormatSettings Settings = TFormatSettings::Create();
  return Settings;
}

enum TXmlFloatWidth : uint8_t { xfSingle, xfDouble, xfExtended };

} // namespace

// The shortest general text of Value, from the width's usual digit count up,
// that reads back as the same value of that width.
static String XmlShortestFloat(Extended Value, TXmlFloatWidth Width) {
  const TFormatSettings& Dot = XmlNumberSettings();
  const int First = Width == xfSingle ? 7 : 15;
  const int Last = Width == xfSingle ? 9 : Width == xfDouble ? 17 : 18;
  String Text;
  for (int Digits = First; Digits <= Last; ++Digits) {
    Text = FloatToStrF(Value, ffGeneral, Digits, 0, Dot);
    Extended Back = 0;
    if (!TryStrToFloat(Text, Back, Dot))
      break; // NAN, INF: no digits make them
    const bool Same = Width == xfSingle   ? static_cast<float>(Back) == static_cast<float>(Value)
                      : Width == xfDouble ? static_cast<double>(Back) == static_cast<double>(Value)
                                          : Back == Value;
    if (Same)
      break;
  }
  return Text;
}

// 1 to 18 significant digits; 0 (undeclared) takes 15.
static int XmlPrecision(int Length) {
  if (Length <= 0)
    return 15;
  return Length > 18 ? 18 : Length;
}

String FormatXMLHex(const TBytes& Bytes) {
  static const char16_t Digits[] = u"0123456789ABCDEF";
  String S;
  S.reserve(Bytes.size() * 2);
  for (uint8_t B : Bytes) {
    S += Digits[B >> 4];
    S += Digits[B & 15];
  }
  return S;
}

static Extended XmlFloatValue(TField* Field) {
  if (auto* Float = dynamic_cast<TFloatField*>(Field))
    return Float->AsExtended();
  return Field->AsFloat();
}

String TDataSetService::GetFieldXMLValue(TField* Field, TFieldDesc* FieldDesc) {
  const TFormatSettings& Dot = XmlNumberSettings();
  const uint16_t DataType = FieldDesc->DataType();
  switch (DataType) {
  case dtUInt64: {
    // The field object is a signed large integer: the stored value is read
    // as it is, so that values above the signed range keep their digits.
    TRecordBuffer Buffer;
    if (FDataSet->Data() && FDataSet->GetActiveRecBuf(Buffer)) {
      Variant Value;
      FDataSet->Data()->GetFieldAsVariant(FieldDesc, Buffer, Value);
      return Value.AsString();
    }
    return Field->AsString();
  }
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtInt64:
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
    return Field->AsString();
  case dtSingle:
  case dtExtended:
    if (FieldDesc->Length() == 0 && FieldDesc->Scale() == 0)
      return XmlShortestFloat(XmlFloatValue(Field), DataType == dtSingle ? xfSingle : xfExtended);
    return FloatToStrF(XmlFloatValue(Field), ffGeneral, XmlPrecision(FieldDesc->Length()), 0, Dot);
  case dtFloat:
    if (FieldDesc->Scale() == 0)
      return XmlShortestFloat(XmlFloatValue(Field), xfDouble);
    return FloatToStrF(XmlFloatValue(Field), ffFixed, XmlPrecision(FieldDesc->Length()),
                       FieldDesc->Scale() > 18 ? 18 : FieldDesc->Scale(), Dot);
  case dtCurrency:
  case dtBCD:
    return CurrToStr(Field->AsCurrency(), Dot);
  case dtFMTBCD:
    return BcdToStr(Field->AsBCD(), Dot);
  case dtDate:
    return FormatXMLDate(Field->AsDateTime());
  case dtTime:
    return FormatXMLTime(Field->AsDateTime());
  case dtDateTime:
    return FormatXMLDateTime(Field->AsDateTime());
  case dtSQLTimeStamp: {
    // From the time stamp's own parts: a date-time would round them.
    const TSQLTimeStamp Stamp = Field->AsSQLTimeStamp();
    return XmlDateText(Stamp.Year, Stamp.Month, Stamp.Day) + u"T" +
           XmlTimeText(Stamp.Hour, Stamp.Minute, Stamp.Second, static_cast<int>(Stamp.Fractions));
  }
  case dtBool:
    return BoolToStr(Field->AsBoolean(), /*UseBoolStrs=*/true);
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes:
  case dtBlob:
    return FormatXMLHex(Field->AsBytes());
  default:
    if (dynamic_cast<TWideStringField*>(Field))
      return Field->AsVariant().AsString();
    if (dynamic_cast<TWideMemoField*>(Field))
      return Field->AsWideString();
    return Field->AsString();
  }
}

// ---------------------------------------------------------------------------
// Schema attributes

void TDataSetService::WriteFieldXMLAttributeType(TField* Field, TFieldDesc* FieldDesc,
                                                 XmlTextWriter& XMLWriter,
                                                 const String& FieldAlias) {
  if (!FieldAlias.empty()) {
    XMLWriter.WriteAttributeString(u"name", FieldAlias);
    XMLWriter.WriteAttributeString(u"rs:name", FieldDesc->Name());
  } else {
    XMLWriter.WriteAttributeString(u"name", FieldDesc->Name());
  }
  XMLWriter.WriteAttributeString(u"rs:number", IntToStr(FieldDesc->FieldNo()));
  if (!Field->Required() && !Field->ReadOnly())
    XMLWriter.WriteAttributeString(u"rs:nullable", u"true");
  if (!Field->ReadOnly())
    XMLWriter.WriteAttributeString(u"rs:writeunknown", u"true");
  if (!FieldDesc->ActualName().empty())
    XMLWriter.WriteAttributeString(u"rs:basecolumn", FieldDesc->ActualName());
  if (FieldDesc->IsKey())
    XMLWriter.WriteAttributeString(u"rs:keycolumn", u"true");
  if (FieldDesc->IsAutoIncrement())
    XMLWriter.WriteAttributeString(u"rs:autoincrement", u"true");
}

void TDataSetService::WriteFieldXMLDataType(TField* Field, TFieldDesc* FieldDesc,
                                            XmlTextWriter& XMLWriter, const String&) {
  const uint16_t DataType = FieldDesc->DataType();
  auto Attr = [&](const char16_t* Name, const String& Value) {
    XMLWriter.WriteAttributeString(Name, Value);
  };
  auto Type = [&](const char16_t* Value) { Attr(u"dt:type", Value); };
  auto MaxLength = [&](int Value) { Attr(u"dt:maxLength", IntToStr(Value)); };
  auto Precision = [&](int Value) { Attr(u"rs:precision", IntToStr(Value)); };
  auto Scale = [&] { Attr(u"rs:scale", IntToStr(FieldDesc->Scale())); };
  auto Long = [&] {
    if (Field->IsBlob() && !FieldDesc->Fixed())
      Attr(u"rs:long", u"true");
  };
  constexpr int LongMax = 2147483647;
  switch (DataType) {
  case dtUnknown:
  case dtVariant:
    Type(u"string");
    break;
  case dtAStr:
  case dtExtAStr:
  case dtWStr:
  case dtExtWStr:
  case dtMemo:
  case dtWideMemo:
    Type(u"string");
    MaxLength(DataType == dtMemo || DataType == dtWideMemo ? LongMax : FieldDesc->Length());
    if (DataType == dtAStr || DataType == dtExtAStr || DataType == dtMemo)
      Attr(u"rs:dbtype", u"str");
    Long();
    break;
  case dtInt8:
    Type(u"i1");
    MaxLength(FieldDesc->Size());
    Precision(FieldDesc->Length());
    break;
  case dtInt16:
  case dtInt32:
  case dtInt64:
  case dtUInt64: {
    const bool Wide = DataType == dtInt64 || DataType == dtUInt64;
    Type(DataType == dtInt16   ? u"i2"
         : DataType == dtInt32 ? u"int"
         : DataType == dtInt64 ? u"i8"
                               : u"ui8");
    MaxLength(FieldDesc->Size());
    Precision(DataType == dtInt16 ? 5 : Wide ? 19 : 10);
    break;
  }
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
    Type(DataType == dtUInt8 ? u"ui1" : DataType == dtUInt16 ? u"ui2" : u"ui4");
    MaxLength(FieldDesc->Size());
    Precision(FieldDesc->Length());
    break;
  case dtSingle:
  case dtFloat:
  case dtExtended:
    if (FieldDesc->Length() > 7 || FieldDesc->Size() > 4) {
      Type(u"float");
      MaxLength(FieldDesc->Size());
    } else {
      Type(u"r4");
      MaxLength(4);
    }
    Precision(FieldDesc->Length());
    break;
  case dtCurrency:
  case dtBCD:
    Type(u"number");
    Attr(u"rs:dbtype", u"currency");
    MaxLength(FieldDesc->Size());
    Precision(FieldDesc->Length());
    break;
  case dtFMTBCD:
    Type(u"number");
    Attr(u"rs:dbtype", u"numeric");
    MaxLength(FieldDesc->Size());
    Scale();
    Precision(FieldDesc->Length());
    break;
  case dtDate:
  case dtTime:
  case dtDateTime:
  case dtSQLTimeStamp:
    Type(DataType == dtDate ? u"date" : DataType == dtTime ? u"time" : u"datetime");
    if (DataType == dtDateTime)
      Attr(u"rs:dbtype", u"variantdate");
    else if (DataType == dtSQLTimeStamp)
      Attr(u"rs:dbtype", u"timestamp");
    MaxLength(FieldDesc->Size());
    Scale();
    Precision(FieldDesc->Length());
    break;
  case dtBool:
    Type(u"boolean");
    MaxLength(FieldDesc->Size());
    break;
  case dtBytes:
  case dtVarBytes:
  case dtExtVarBytes:
    Type(u"bin.hex");
    MaxLength(FieldDesc->Length());
    Long();
    break;
  case dtBlob:
    Type(u"bin.hex");
    MaxLength(LongMax);
    Long();
    break;
  case dtGuid:
    Type(u"uuid");
    MaxLength(38);
    break;
  default:
    DatabaseError(LoadResString(SDataTypeNotSupported), FDataSet);
  }
  if (FieldDesc->Fixed() && DataType != dtUnknown && DataType != dtVariant)
    Attr(u"rs:fixedlength", u"true");
  if (Field->Required() && !Field->ReadOnly())
    Attr(u"rs:maybenull", u"false");
}

// ---------------------------------------------------------------------------
// The document

namespace {

// A field the rowset carries, with the attribute name it has there.
struct TXmlRowsetField {
  TField* Field;
  TFieldDesc* Desc;
  String Alias; // empty: the descriptor's name is the attribute name
  const String& Name() const { return Alias.empty() ? Desc->Name() : Alias; }
};

} // namespace

// The data fields with descriptors, in field order. Aliases take the
// running numbers that no plain name of the rowset (nor any field name)
// already uses, so no two attributes of a row share a name.
static std::vector<TXmlRowsetField> XmlRowsetFields(TMemDataSet* DataSet) {
  std::vector<TXmlRowsetField> Result;
  std::set<String> Taken;
  for (int I = 0; I < DataSet->FieldCount(); ++I) {
    TField* Field = DataSet->Fields()->Fields(I);
    if (Field->FieldKind() == fkCalculated || Field->FieldKind() == fkLookup)
      continue;
    Taken.insert(Field->FieldName());
    if (TFieldDesc* Desc = DataSet->GetFieldDesc(Field)) {
      Result.push_back({Field, Desc, String()});
      Taken.insert(Desc->Name());
    }
  }
  int Number = 0;
  for (TXmlRowsetField& F : Result) {
    const String& Name = F.Desc->Name();
    if (IsPlainXMLName(Name) && Name != u"xmlns")
      continue;
    do
      F.Alias = u"c" + IntToStr(++Number);
    while (Taken.count(F.Alias) > 0);
    Taken.insert(F.Alias);
  }
  return Result;
}

void TDataSetService::SaveToXML(TStream& Destination) {
  TMemDataSet* DataSet = FDataSet;
  const bool WasActive = DataSet->Active();
  TBookmark Mark;
  DataSet->DisableControls();
  auto Restore = ScopeFinally([&] {
    TFirstError Errors;
    Errors.Run([&] { DataSet->SetActive(WasActive); });
    if (WasActive && !Mark.empty())
      Errors.Run([&] { DataSet->GotoBookmark(Mark); });
    Errors.Run([&] { DataSet->EnableControls(); });
    Errors.Raise();
  });
  DataSet->Open();
  Mark = DataSet->GetBookmark();

  const std::vector<TXmlRowsetField> Fields = XmlRowsetFields(DataSet);
  StreamWriter Stream(Destination, *Encoding::UTF8());
  XmlTextWriter Xml(Stream);
  Xml.SetQuoteChar(u'\'');
  Xml.SetFormatting(fmtIndented);
  Xml.SetIndentation(2);
  Xml.SetIndentChar(u' ');

  Xml.WriteStartElement(u"xml");
  Xml.WriteAttributeString(u"xmlns:s", u"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  Xml.WriteAttributeString(u"xmlns:dt", u"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
  Xml.WriteAttributeString(u"xmlns:rs", u"urn:schemas-microsoft-com:rowset");
  Xml.WriteAttributeString(u"xmlns:z", u"#RowsetSchema");
  Xml.WriteStartElement(u"s:Schema");
  Xml.WriteAttributeString(u"id", u"RowsetSchema");
  Xml.WriteStartElement(u"s:ElementType");
  Xml.WriteAttributeString(u"name", u"row");
  Xml.WriteAttributeString(u"content", u"eltOnly");
  Xml.WriteAttributeString(u"rs:updatable", u"true");
  for (const TXmlRowsetField& F : Fields) {
    Xml.WriteStartElement(u"s:AttributeType");
    WriteFieldXMLAttributeType(F.Field, F.Desc, Xml, F.Alias);
    Xml.WriteStartElement(u"s:datatype");
    WriteFieldXMLDataType(F.Field, F.Desc, Xml, F.Alias);
    Xml.WriteEndElement();
    Xml.WriteEndElement();
  }
  Xml.WriteStartElement(u"s:extends");
  Xml.WriteAttributeString(u"type", u"rs:rowbase");
  Xml.WriteEndElement();
  Xml.WriteEndElement(); // s:ElementType
  Xml.WriteEndElement(); // s:Schema

  Xml.WriteStartElement(u"rs:data");
  for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
    Xml.WriteStartElement(u"z:row");
    for (const TXmlRowsetField& F : Fields)
      if (!F.Field->IsNull())
        Xml.WriteAttributeString(F.Name(), GetFieldXMLValue(F.Field, F.Desc));
    Xml.WriteEndElement();
  }
  Xml.WriteEndElement(); // rs:data
  Xml.WriteEndElement(); // xml
  Xml.Close();
}

void TMemDataSet::SaveToXML(TStream& Destination) {
  CheckDataSetService();
  DataSetService()->SaveToXML(Destination);
}

void TMemDataSet::SaveToXML(const String& FileName) {
  TFileStream Stream(FileName, fmCreate);
  SaveToXML(Stream);
}

} // namespace renovo

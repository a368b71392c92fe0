// tools/DADump.cpp - the table dump and its processor.
//
// A dump is a script: for each table an empty line, "DELETE FROM t;" (with
// AddDrop) and one "INSERT INTO t[(columns)] VALUES (...);" per row. Values
// are written so that running the script gives them back exactly: numbers
// in their shortest exact form with ".", dates and times with fixed
// separators and milliseconds when there are any, texts quoted with quotes
// doubled. A dump written to a stream is UTF-8 with its byte-order mark,
// which the script splitter recognises, so no character is lost to a code
// page.
#include "tools/DADump.h"

#include "access/CRAccess.h"
#include "access/DAConsts.h"
#include "access/DBAccessUtils.h"
#include "platform/Files.h"
#include "rtl/Dates.h"
#include "rtl/FMTBcd.h"
#include "rtl/FieldClasses.h"
#include "rtl/Fields.h"
#include "rtl/FloatText.h"
#include "rtl/FormatSettings.h"
#include "rtl/RtlConsts.h"
#include "rtl/ScopeExit.h"
#include "rtl/Streams.h"
#include "tools/ToolsConsts.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace renovo {

RENOVO_CLASS_IMPL(EDADumpError, Exception)
RENOVO_CLASS_IMPL(TDADumpOptions, TPersistent)
RENOVO_CLASS_IMPL(TDADumpProcessor, TObject)
RENOVO_CLASS_IMPL(TDADump, TComponent)

// ---------------------------------------------------------------------------
// Value texts

// The shortest text that reads back to the same value.
template <class T>
static String ShortestFloatText(T Value) {
  char Buf[64];
  const auto Result = std::to_chars(Buf, Buf + sizeof Buf, Value);
  return String(Buf, Result.ptr);
}

static String DigitsText(const char* Format, int A, int B, int C) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, Format, A, B, C);
  return String(Buf, Buf + std::char_traits<char>::length(Buf));
}

static String DateText(int Year, int Month, int Day) {
  return DigitsText("%04d-%02d-%02d", Year, Month, Day);
}

// hh:nn:ss, with .zzz when the milliseconds are not 0.
static String TimeText(int Hour, int Minute, int Second, int MSec) {
  String Result = DigitsText("%02d:%02d:%02d", Hour, Minute, Second);
  if (MSec != 0)
    Result += DigitsText(".%03d", MSec, 0, 0);
  return Result;
}

static String Quoted(const String& Text) {
  String Result = u"'";
  for (Char C : Text) {
    Result += C;
    if (C == u'\'')
      Result += C;
  }
  Result += u'\'';
  return Result;
}

static bool IsBinaryFieldType(TFieldType Type) {
  return Type == ftBytes || Type == ftVarBytes || Type == ftBlob || Type == ftGraphic ||
         Type == ftTypedBinary || Type == ftOraBlob;
}

// ---------------------------------------------------------------------------
// TDADumpOptions

TDADumpOptions::TDADumpOptions(TDADump* Owner) : FOwner(Owner) {}

TDADumpOptions::~TDADumpOptions() = default;

void TDADumpOptions::AssignTo(TPersistent* Dest) const {
  auto* Other = dynamic_cast<TDADumpOptions*>(Dest);
  if (!Other) {
    TPersistent::AssignTo(Dest);
    return;
  }
  Other->FGenerateHeader = FGenerateHeader;
  Other->FAddDrop = FAddDrop;
  Other->FQuoteNames = FQuoteNames;
  Other->FCompleteInsert = FCompleteInsert;
}

// ---------------------------------------------------------------------------
// TDADumpProcessor

TDADumpProcessor::TDADumpProcessor(TDADump* Owner) : FOwner(Owner) {}

TDADumpProcessor::~TDADumpProcessor() = default;

void TDADumpProcessor::SetProp(int Prop, const Variant& /*Value*/) {
  const std::string Text = std::to_string(Prop);
  AssertionFailed(Text.c_str(), __FILE__, __LINE__);
}

void TDADumpProcessor::GetProp(int Prop, Variant& /*Value*/) {
  const std::string Text = std::to_string(Prop);
  AssertionFailed(Text.c_str(), __FILE__, __LINE__);
}

TCustomDAConnection* TDADumpProcessor::GetConnection() {
  return FOwner->FConnection;
}

TStrings* TDADumpProcessor::GetSQL() {
  return FOwner->FSQL.get();
}

TStrings* TDADumpProcessor::GetTables() {
  return FOwner->FTables.get();
}

void TDADumpProcessor::DoBackupProgress(const String& ObjectName, int ObjectNum, int ObjectCount,
                                        int Percent) {
  if (FOwner->FOnBackupProgress)
    FOwner->FOnBackupProgress(FOwner, ObjectName, ObjectNum, ObjectCount, Percent);
}

void TDADumpProcessor::AddLine(const String& Text) {
  if (TStream* Stream = FOwner->FStream) {
    const TBytes Bytes = Encoding::UTF8()->GetBytes(StringView(Text + String(sLineBreak)));
    if (!Bytes.empty())
      Stream->WriteBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
    return;
  }
  GetSQL()->Add(Text);
}

void TDADumpProcessor::AddLines(const TStrings* List) {
  for (int I = 0; I < List->Count(); ++I)
    AddLine(List->Strings(I));
}

void TDADumpProcessor::AddText(const String& Text) {
  TStringList Lines;
  Lines.SetText(Text);
  AddLines(&Lines);
}

void TDADumpProcessor::AddHeader() {
  if (FOwner->Options()->GenerateHeader())
    AddText(FOwner->GetHeaderText());
}

void TDADumpProcessor::CheckQuery(const String& Query) {
  if (!Query.empty() && GetTables()->Count() > 1)
    throw EDADumpError(LoadResString(STooManyTablesForQuery));
}

void TDADumpProcessor::Backup(const String& Query) {
  const String Trimmed = Trim(Query);
  CheckQuery(Trimmed);
  TStrings* SQL = GetSQL();
  SQL->BeginUpdate();
  auto EndUpdate = ScopeFinally([SQL] { SQL->EndUpdate(); });
  SQL->Clear();
  AddHeader();
  BeforeBackupData();
  BackupData(Trimmed);
  AfterBackupData();
}

TObjectPtr<TCustomDADataSet> TDADumpProcessor::CreateQuery() {
  TCustomDAConnection* Conn = GetConnection();
  if (!Conn)
    throw EDADumpError(LoadResString(SConnectionNotDefined));
  TObjectPtr<TCustomDADataSet> Result(Conn->CreateDataSet(nullptr));
  Result->CheckIRecordSet();
  if (TCRRecordSet* RecordSet = Result->GetIRecordSet())
    RecordSet->SetProp(prExtendedFieldsInfo, false);
  return Result;
}

TObjectPtr<TCustomDADataSet> TDADumpProcessor::CreateDataQuery() {
  return CreateQuery();
}

TSQLInfo* TDADumpProcessor::GetSQLInfo() {
  RENOVO_ASSERT(FQuery);
  FQuery->CheckIRecordSet();
  RENOVO_ASSERT(FQuery->GetICommand());
  return FQuery->GetICommand()->SQLInfo();
}

String TDADumpProcessor::QuoteName(const String& Name) {
  if (Name.empty())
    return Name;
  TSQLInfo* Info = GetSQLInfo();
  if (FOwner->Options()->QuoteNames() || Info->QuotesNeeded(Name))
    return Info->Quote(Name);
  return Name;
}

void TDADumpProcessor::BackupData(const String& Query) {
  if (!FQuery)
    FQuery = CreateQuery();
  else
    FQuery->SetConnection(GetConnection());
  if (!Query.empty()) {
    BackupTable(String(), Query, 1, 1);
    return;
  }
  std::vector<String> Names;
  TStrings* Tables = GetTables();
  if (Tables->Count() > 0) {
    const bool QuoteNames = FOwner->Options()->QuoteNames();
    for (int I = 0; I < Tables->Count(); ++I)
      Names.push_back(GetSQLInfo()->NormalizeName(Tables->Strings(I), QuoteNames));
  } else {
    TStringList List;
    GetConnection()->GetTableNames(&List, /*AllTables=*/false, /*OnlyTables=*/true);
    for (int I = 0; I < List.Count(); ++I)
      Names.push_back(QuoteName(List.Strings(I)));
  }
  const int Count = static_cast<int>(Names.size());
  for (int I = 0; I < Count; ++I)
    BackupTable(Names[static_cast<size_t>(I)], String(), I + 1, Count);
}

void TDADumpProcessor::BackupTable(const String& TableName, const String& Query, int ObjectNum,
                                   int ObjectCount) {
  TObjectPtr<TCustomDADataSet> Data = CreateDataQuery();
  Data->SetSQLText(Query.empty() ? u"SELECT * FROM " + TableName : Query);
  Data->Open();

  String Name = TableName;
  if (!Query.empty()) {
    TCRTablesInfo Tables;
    GetSQLInfo()->ParseTablesInfo(Query, &Tables);
    if (Tables.Count() != 1)
      throw EDADumpError(LoadResString(SQueryNotOneTable));
    Name =
        GetSQLInfo()->NormalizeName(Tables.Items(0)->TableName(), FOwner->Options()->QuoteNames());
  }
  FCurrentTable = Name;

  AddLine(String());
  if (FOwner->Options()->AddDrop())
    AddLine(u"DELETE FROM " + Name + u";");

  Data->First();
  if (!Data->Eof()) {
    String Prefix = u"INSERT INTO " + Name;
    const int FieldCount = Data->FieldCount();
    if (FOwner->Options()->CompleteInsert() || !Query.empty()) {
      Prefix += u'(';
      for (int I = 0; I < FieldCount; ++I) {
        if (I > 0)
          Prefix += u", ";
        Prefix += QuoteName(Data->Fields()->Fields(I)->FieldName());
      }
      Prefix += u')';
    }
    Prefix += u" VALUES (";
    const int RecordCount = Data->RecordCount();
    while (!Data->Eof()) {
      BackupRow(Prefix, Data.get());
      const int Percent =
          RecordCount > 0 ? static_cast<int>(int64_t(Data->RecNo()) * 100 / RecordCount) : 100;
      DoBackupProgress(Name, ObjectNum, ObjectCount, Percent);
      Data->Next();
    }
  }
  Data->Close();
}

void TDADumpProcessor::BackupRow(const String& Prefix, TCustomDADataSet* Data) {
  String Line = Prefix;
  for (int I = 0; I < Data->FieldCount(); ++I) {
    if (I > 0)
      Line += u", ";
    Line += GetFieldValueForDump(Data->Fields()->Fields(I));
  }
  Line += u");";
  AddLine(Line);
}

String TDADumpProcessor::GetFieldValueForDump(TField* Field) {
  if (Field->IsNull())
    return u"NULL";
  const TFieldType Type = Field->DataType();
  switch (Type) {
  case ftSmallint:
  case ftInteger:
  case ftWord:
  case ftByte:
    return IntToStr(Field->AsInteger());
  case ftLargeint:
    return IntToStr(Field->AsLargeInt());
  case ftBoolean:
    return Field->AsBoolean() ? u"-1" : u"0";
  case ftFloat:
    return ShortestFloatText(Field->AsFloat());
  case ftSingle:
    return ShortestFloatText(static_cast<float>(Field->AsFloat()));
  case ftCurrency:
  case ftBCD: {
    TFormatSettings Settings = FormatSettings;
    Settings.DecimalSeparator = u'.';
    return CurrToStr(Field->AsCurrency(), Settings);
  }
  case ftFMTBcd: {
    String Text = Field->AsString();
    const Char Separator = FormatSettings.DecimalSeparator;
    if (Separator != u'.') {
      const size_t At = Text.find(Separator);
      if (At != String::npos)
        Text[At] = u'.';
    }
    return Text;
  }
  case ftDate:
  case ftTime:
  case ftDateTime: {
    Word Year, Month, Day, Hour, Minute, Second, MSec;
    const TDateTime Value = Field->AsDateTime();
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Minute, Second, MSec);
    if (Type == ftDate)
      return u"'" + DateText(Year, Month, Day) + u"'";
    if (Type == ftTime)
      return u"'" + TimeText(Hour, Minute, Second, MSec) + u"'";
    return u"'" + DateText(Year, Month, Day) + u" " + TimeText(Hour, Minute, Second, MSec) + u"'";
  }
  case ftTimeStamp: {
    const TSQLTimeStamp Value = Field->AsSQLTimeStamp();
    return u"'" + DateText(Value.Year, Value.Month, Value.Day) + u" " +
           TimeText(Value.Hour, Value.Minute, Value.Second, static_cast<int>(Value.Fractions)) +
           u"'";
  }
  default:
    break;
  }
  if (IsBinaryFieldType(Type)) {
    // Bytes go out as the text they spell in the ANSI code page; bytes that
    // spell none would come back as other bytes.
    const TBytes Bytes = Field->AsBytes();
    const String Text = Encoding::Default()->GetString(Bytes);
    const bool HasNul = std::find(Bytes.begin(), Bytes.end(), uint8_t(0)) != Bytes.end();
    if (HasNul || Encoding::Default()->GetBytes(StringView(Text)) != Bytes)
      throw EDADumpError(FormatRes(
          SDumpBinaryValue, {FCurrentTable, Field->FieldName(), static_cast<int>(Bytes.size())}));
    return Quoted(Text);
  }
  return Quoted(VarToStr(Field->AsVariant()));
}

// ---------------------------------------------------------------------------
// TDADump

TDADump::TDADump(TComponent* AOwner)
    : TComponent(AOwner), FSQL(std::make_unique<TStringList>()),
      FTables(std::make_unique<TStringList>()), FTriggers(std::make_unique<TStringList>()),
      FStoredProcs(std::make_unique<TStringList>()) {
  FDesignCreate = ComponentState().Contains(csDesigning);
}

TDADump::~TDADump() = default;

TDADumpOptions* TDADump::Options() {
  if (!FOptions)
    FOptions = CreateOptions();
  return FOptions.get();
}

std::unique_ptr<TDADumpOptions> TDADump::CreateOptions() {
  return std::make_unique<TDADumpOptions>(this);
}

void TDADump::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FConnection)
    FConnection = nullptr;
}

void TDADump::Loaded() {
  TComponent::Loaded();
  FDesignCreate = false;
}

void TDADump::AssignTo(TPersistent* Dest) const {
  auto* Other = dynamic_cast<TDADump*>(Dest);
  if (!Other) {
    TComponent::AssignTo(Dest);
    return;
  }
  auto* Self = const_cast<TDADump*>(this);
  Other->SetTableNames(Self->TableNames());
  Other->SetConnection(FConnection);
  Other->SQL()->SetText(FSQL->Text());
  Other->SetDebug(FDebug);
  Other->SetOptions(Self->Options());
}

void TDADump::SetConnection(TCustomDAConnection* Value) {
  if (Value == FConnection)
    return;
  if (FConnection)
    FConnection->RemoveFreeNotification(this);
  FConnection = Value;
  if (FConnection)
    FConnection->FreeNotification(this);
}

TDADumpProcessorClass TDADump::GetProcessorClass() {
  AssertionFailed("Should be overriden", __FILE__, __LINE__);
}

void TDADump::SetProcessor(std::unique_ptr<TDADumpProcessor> Value) {
  if (Value.get() != FProcessor.get())
    FProcessor = std::move(Value);
}

String TDADump::GetTableNames() {
  AssertionFailed("Should be overriden", __FILE__, __LINE__);
}

void TDADump::SetTableNamesValue(const String& /*Value*/) {
  AssertionFailed("Should be overriden", __FILE__, __LINE__);
}

TObjectPtr<TDAScript> TDADump::CreateScript() {
  return MakeObject<TDAScript>(nullptr);
}

String TDADump::GetHeaderText() {
  throw EAbstractError(LoadResString(SAbstractError));
}

void TDADump::Connect() {
  if (!FConnection)
    throw EDADumpError(LoadResString(SConnectionNotDefined));
  TDBAccessUtils::InternalConnect(FConnection);
}

void TDADump::CheckProcessor() {
  TDADumpProcessorClass Class = GetProcessorClass();
  if (!FProcessor || !FProcessor->ClassType()->InheritsFrom(Class->Class))
    SetProcessor(Class->Create(this));
}

void TDADump::InternalBackup(const String& Query) {
  Connect();
  auto Disconnect = ScopeFinally([this] {
    if (FConnection)
      TDBAccessUtils::InternalDisconnect(FConnection);
  });
  CheckProcessor();
  FProcessor->Backup(Query);
}

void TDADump::Backup() {
  InternalBackup(String());
}

void TDADump::BackupQuery(const String& Query) {
  if (Trim(Query).empty())
    DatabaseError(LoadResString(SNoSQLStatement));
  TStringList Saved;
  Saved.Assign(FTables.get());
  FTables->Clear();
  auto Restore = ScopeFinally([&] { FTables->Assign(&Saved); });
  InternalBackup(Query);
}

void TDADump::BackupToStream(TStream* Stream, const String& Query) {
  static const uint8_t Utf8Mark[] = {0xEF, 0xBB, 0xBF};
  FStream = Stream;
  auto Clear = ScopeExit([this] { FStream = nullptr; });
  Stream->WriteBuffer(Utf8Mark, sizeof Utf8Mark);
  InternalBackup(Query);
}

void TDADump::BackupToFile(const String& FileName, const String& Query) {
  TFileStream Stream(FileName, fmCreate);
  BackupToStream(&Stream, Query);
}

TObjectPtr<TDAScript> TDADump::NewRestoreScript() {
  TObjectPtr<TDAScript> Script = CreateScript();
  Script->SetConnection(FConnection);
  Script->SetDebug(FDebug);
  Script->SetOnError(FOnError);
  return Script;
}

void TDADump::Restore() {
  TObjectPtr<TDAScript> Script = NewRestoreScript();
  Script->SQL()->Assign(FSQL.get());
  const int64_t Length = static_cast<int64_t>(FSQL->Text().size());
  while (Script->ExecuteNext()) {
    if (FOnRestoreProgress && Length > 0)
      FOnRestoreProgress(this, static_cast<int>(Script->StartPos() * 100 / Length));
  }
}

void TDADump::RestoreFromStream(TStream* Stream) {
  TObjectPtr<TDAScript> Script = NewRestoreScript();
  TDAScriptUtils::Open(Script.get(), Stream);
  auto Close = ScopeExit([&] { TDAScriptUtils::Close(Script.get()); });
  TDAScriptProcessor* Processor = TDAScriptUtils::CheckProcessor(Script.get());
  Processor->Init(Stream);
  int64_t Total = Stream->Size() - Stream->Position();
  if (Processor->GetEncoding() == Encoding::Unicode())
    Total /= 2;
  int LastPercent = -1;
  while (Script->ExecuteNext()) {
    if (FOnRestoreProgress && Total > 0) {
      LastPercent = static_cast<int>(std::min<int64_t>(Script->StartPos() * 100 / Total, 100));
      FOnRestoreProgress(this, LastPercent);
    }
  }
  // Positions count characters and Total bytes: a text with multi-byte
  // characters ends below Total, and a restore that ran to the end is 100.
  if (FOnRestoreProgress && Total > 0 && LastPercent != 100)
    FOnRestoreProgress(this, 100);
}

void TDADump::RestoreFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  RestoreFromStream(&Stream);
}

} // namespace renovo

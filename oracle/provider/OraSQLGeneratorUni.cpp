// oracle/provider/OraSQLGeneratorUni.cpp - TCustomOraSQLGenerator.
//
// An INSERT whose key comes from the data set's sequence takes one of two
// forms. Where the connection can return values from DML (OCI80 call style,
// server 8.0 or later) the sequence stands in VALUES and the key comes back
// through RETURNING; otherwise a PL/SQL block selects the next value into
// the key's parameter first and the INSERT uses it. Without temporary LOB
// update a LOB column is written as an empty locator that the statement
// returns, and the command writes the data into it afterwards.
#include "oracle/provider/OraSQLGeneratorUni.h"

#include "access/DAConsts.h"
#include "core/CRParser.h"
#include "oracle/client/OraParserUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "rtl/ResStr.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL(TCustomOraSQLGenerator, TDASQLGenerator)

static constexpr StringView CRLF = u"\r\n";

static bool IsLobField(const TFieldDesc* FieldDesc) {
  const uint16_t DataType = FieldDesc->DataType();
  return DataType == odtBlob || DataType == odtClob || DataType == odtClobWide;
}

// The generic large-object codes, whose values a RETURNING clause cannot
// bring back.
static bool IsGenericLob(const TFieldDesc* FieldDesc) {
  const uint16_t DataType = FieldDesc->DataType();
  return DataType == dtBlob || DataType == dtMemo || DataType == dtWideMemo;
}

static const char16_t* EmptyLob(const TFieldDesc* FieldDesc) {
  return FieldDesc->DataType() == odtBlob ? u"EMPTY_BLOB()" : u"EMPTY_CLOB()";
}

TCustomOraSQLGenerator::TCustomOraSQLGenerator(std::unique_ptr<TSQLGeneratorService> Service)
    : TDASQLGenerator(std::move(Service)) {}

TCustomOraSQLGenerator::~TCustomOraSQLGenerator() = default;

bool TCustomOraSQLGenerator::GetTemporaryLobUpdate() {
  TCRCommand* Command = IRecordSet() ? IRecordSet()->GetCommand() : nullptr;
  RENOVO_ASSERT(Command != nullptr);
  Variant Value;
  Command->GetProp(prTemporaryLobUpdate, Value);
  return Value.AsBoolean();
}

bool TCustomOraSQLGenerator::CanReturnSequence() {
  auto* Connection = ObjectAs<TOCIConnection>(CommandConnection());
  return Connection && Connection->OCICallStyle() == OCI80 &&
         Connection->GetOracleVersion() >= 8000;
}

// ---------------------------------------------------------------------------
// Names and markers

String TCustomOraSQLGenerator::MakeAliasName(int Index) {
  return u"\"_" + IntToStr(Index) + u"\"";
}

bool TCustomOraSQLGenerator::IsFieldValueNull(TFieldDesc* FieldDesc, bool Old, TData* Data,
                                              void* OldBuf, void* NewBuf) {
  if (FSeqFieldDesc && FieldDesc == FSeqFieldDesc)
    return false;
  return TDASQLGenerator::IsFieldValueNull(FieldDesc, Old, Data, OldBuf, NewBuf);
}

TDAParamInfo* TCustomOraSQLGenerator::AppendParamRef(TDAParamsInfo* ParamsInfo,
                                                     WideStringBuilder* SB, TFieldDesc* FieldDesc,
                                                     _TStatementType StatementType,
                                                     TParamDirection ParamType, int Index, bool Old,
                                                     bool AllowDuplicates) {
  if (IRecordSet() && FieldDesc == IRecordSet()->IdentityField())
    Old = true;
  if (IsLobField(FieldDesc))
    ParamType = pdInput;
  return TDASQLGenerator::AppendParamRef(ParamsInfo, SB, FieldDesc, StatementType, ParamType, Index,
                                         Old, AllowDuplicates);
}

// ---------------------------------------------------------------------------
// INSERT and UPDATE

void TCustomOraSQLGenerator::AddInsertField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc,
                                            int Index) {
  const bool EmptyLocator = IsLobField(FieldDesc) && !GetTemporaryLobUpdate();
  const bool Sequence = FSeqReturning && FieldDesc == FSeqFieldDesc;
  if (FSeqFieldDesc && !FSeqReturning && FieldDesc == FSeqFieldDesc) {
    // The key the block selected: the block's in-out parameter again, one
    // parameter for both markers.
    if (FFldSB->Length() > 0)
      FFldSB->Append(u", ");
    FFldSB->Append(ColumnName(FieldDesc));
    if (FFldParamSB->Length() > 0)
      FFldParamSB->Append(u", ");
    AppendParamRef(ParamsInfo, FFldParamSB.get(), FieldDesc, _stInsert, pdInputOutput, Index,
                   /*Old=*/false, /*AllowDuplicates=*/false);
    return;
  }
  if (!EmptyLocator && !Sequence) {
    TDASQLGenerator::AddInsertField(ParamsInfo, FieldDesc, Index);
    return;
  }
  if (FFldSB->Length() > 0)
    FFldSB->Append(u", ");
  FFldSB->Append(ColumnName(FieldDesc));
  if (FFldParamSB->Length() > 0)
    FFldParamSB->Append(u", ");
  if (EmptyLocator) {
    FFldParamSB->Append(EmptyLob(FieldDesc));
  } else {
    FFldParamSB->Append(KeySequence());
    FFldParamSB->Append(u".NEXTVAL");
  }
}

void TCustomOraSQLGenerator::AddReturning(TDAParamsInfo* ParamsInfo, const TFieldDescArray& Fields,
                                          int Index) {
  if (Fields.empty())
    return;
  FFooterSB->Append(CRLF);
  FFooterSB->Append(u"RETURNING");
  FFooterSB->Append(CRLF);
  FFooterSB->Append(u"  ");
  for (size_t I = 0; I < Fields.size(); ++I) {
    if (I > 0)
      FFooterSB->Append(u", ");
    FFooterSB->Append(ColumnName(Fields[I]));
  }
  FFooterSB->Append(CRLF);
  FFooterSB->Append(u"INTO");
  FFooterSB->Append(CRLF);
  FFooterSB->Append(u"  ");
  for (size_t I = 0; I < Fields.size(); ++I) {
    if (I > 0)
      FFooterSB->Append(u", ");
    AppendParamRef(ParamsInfo, FFooterSB.get(), Fields[I], _stInsert, pdInputOutput, Index,
                   /*Old=*/false, /*AllowDuplicates=*/false);
  }
}

void TCustomOraSQLGenerator::GenerateInsertSQL(TDAParamsInfo* ParamsInfo,
                                               const TKeyAndDataFields& KeyAndDataFields,
                                               bool ModifiedFieldsOnly, int Index) {
  auto Clear = ScopeExit([this] {
    FSeqFieldDesc = nullptr;
    FSeqReturning = false;
  });
  TCRFieldDesc* KeyGenerator = IRecordSet() ? IRecordSet()->KeyGeneratorField() : nullptr;
  const bool UseSequence = FSequenceMode == smPost && KeyGenerator && !KeySequence().empty() &&
                           IsCurrentFieldNull(KeyGenerator, false);
  if (UseSequence) {
    FSeqReturning = CanReturnSequence();
    // The field the sequence fills is the key generator itself: a key of
    // several fields need not begin with it.
    FSeqFieldDesc = KeyGenerator;
  }
  const bool NoteLobs = !GetTemporaryLobUpdate();
  bool HasLob = false;
  if (NoteLobs)
    for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs)
      HasLob = HasLob || IsLobField(Field);
  bool ModifiedOnly = ModifiedFieldsOnly;
  for (;;) {
    if (UseSequence && !FSeqReturning) {
      FHeaderSB->Append(u"begin");
      FHeaderSB->Append(CRLF);
      FHeaderSB->Append(u"  SELECT ");
      FHeaderSB->Append(KeySequence());
      FHeaderSB->Append(u".NEXTVAL INTO ");
      AppendParamRef(ParamsInfo, FHeaderSB.get(), FSeqFieldDesc, _stInsert, pdInputOutput, Index,
                     /*Old=*/false, /*AllowDuplicates=*/true);
      FHeaderSB->Append(u" FROM Dual;");
      FHeaderSB->Append(CRLF);
      FHeaderSB->Append(CRLF);
      FHeaderSB->Append(u"  ");
    }
    TDASQLGenerator::GenerateInsertSQL(ParamsInfo, KeyAndDataFields, ModifiedOnly, Index);
    // A record with nothing set is inserted with every column.
    if (FFldSB->Length() > 0 || !ModifiedOnly)
      break;
    ClearBuilders();
    ModifiedOnly = false;
  }
  if (DMLRefresh() || HasLob || UseSequence) {
    TFieldDescArray Returned;
    for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs) {
      const bool Refreshed = DMLRefresh() && !IsGenericLob(Field);
      const bool Locator =
          HasLob && IsLobField(Field) && (!ModifiedOnly || !IsCurrentFieldNull(Field, false));
      const bool Key = FSeqReturning && Field == FSeqFieldDesc;
      if (Refreshed || Locator || Key)
        Returned.push_back(Field);
    }
    // The key may be no data field of the statement (a read-only key).
    if (FSeqReturning &&
        std::find(Returned.begin(), Returned.end(), FSeqFieldDesc) == Returned.end())
      Returned.push_back(FSeqFieldDesc);
    AddReturning(ParamsInfo, Returned, Index);
  }
  if (UseSequence && !FSeqReturning) {
    FFooterSB->Append(u";");
    FFooterSB->Append(CRLF);
    FFooterSB->Append(u"end;");
  }
}

void TCustomOraSQLGenerator::AddUpdateField(TDAParamsInfo* ParamsInfo, TFieldDesc* FieldDesc,
                                            int Index) {
  if (!IsLobField(FieldDesc) || GetTemporaryLobUpdate()) {
    TDASQLGenerator::AddUpdateField(ParamsInfo, FieldDesc, Index);
    return;
  }
  if (FFldSB->Length() > 0)
    FFldSB->Append(u", ");
  FFldSB->Append(ColumnName(FieldDesc));
  FFldSB->Append(u"=");
  if (FUpdateModifiedOnly && IsCurrentFieldNull(FieldDesc, false))
    FFldSB->Append(u"NULL");
  else
    FFldSB->Append(EmptyLob(FieldDesc));
}

void TCustomOraSQLGenerator::GenerateUpdateSQL(TDAParamsInfo* ParamsInfo,
                                               const TKeyAndDataFields& KeyAndDataFields,
                                               bool ModifiedFieldsOnly, int Index) {
  FUpdateModifiedOnly = ModifiedFieldsOnly;
  auto Clear = ScopeExit([this] { FUpdateModifiedOnly = false; });
  TDASQLGenerator::GenerateUpdateSQL(ParamsInfo, KeyAndDataFields, ModifiedFieldsOnly, Index);
  if (FFldSB->Length() == 0)
    return;
  bool HasLob = false;
  if (!GetTemporaryLobUpdate())
    for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs)
      HasLob = HasLob || IsLobField(Field);
  if (!DMLRefresh() && !HasLob)
    return;
  TFieldDescArray Returned;
  for (TFieldDesc* Field : KeyAndDataFields.DataFieldDescs) {
    const bool Refreshed = DMLRefresh() && !IsGenericLob(Field) && !IsLobField(Field);
    // A LOB set to NULL has no locator to write into.
    const bool Locator = HasLob && IsLobField(Field) &&
                         (!ModifiedFieldsOnly ||
                          (IsCurrentFieldModified(Field) && !IsCurrentFieldNull(Field, false)));
    if (Refreshed || Locator)
      Returned.push_back(Field);
  }
  AddReturning(ParamsInfo, Returned, Index);
}

// ---------------------------------------------------------------------------
// Other statements

void TCustomOraSQLGenerator::GenerateLockSQL(TDAParamsInfo* ParamsInfo,
                                             const TKeyAndDataFields& KeyAndDataFields, int Index) {
  AddSelectList(KeyAndDataFields);
  FMiddleSB->Append(u" FROM ");
  FMiddleSB->Append(TableName());
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"WHERE");
  FMiddleSB->Append(CRLF);
  FMiddleSB->Append(u"  ");
  GenerateConditions(ParamsInfo, FCondSB.get(), _stLock, KeyAndDataFields, Index);
  FFooterSB->Append(CRLF);
  FFooterSB->Append(u"FOR UPDATE NOWAIT");
}

String TCustomOraSQLGenerator::GenerateTableSQL(const String& TableName,
                                                const String& OrderFields) {
  const String Table = SQLInfo()->NormalizeName(TableName, QuoteNames(), false);
  String KeyFields;
  bool ReadOnly = false;
  if (TCRRecordSet* RecordSet = IRecordSet()) {
    Variant Value;
    RecordSet->GetProp(prKeyFields, Value);
    KeyFields = Value.AsString();
    RecordSet->GetProp(prReadOnly, Value);
    ReadOnly = Value.AsBoolean();
    if (Trim(KeyFields).empty() && !ReadOnly) {
      const String DBKeys = Service()->GetDBKeyList(TableName, String());
      if (!DBKeys.empty()) {
        KeyFields = DBKeys;
        RecordSet->SetProp(prKeyFields, Variant(KeyFields));
      }
    }
  }
  const String Keys = Trim(KeyFields);
  String Result =
      ReadOnly || (!Keys.empty() && !SameText(Keys, u"ROWID"))
          ? u"SELECT T.*" + String(CRLF) + u"FROM " + Table + u" T" + String(CRLF)
          : u"SELECT T.RowId, T.*" + String(CRLF) + u"FROM " + Table + u" T" + String(CRLF);
  if (!OrderFields.empty())
    Result += u"ORDER BY " + StringReplace(OrderFields, u";", u",", {rfReplaceAll}) + String(CRLF);
  return Result;
}

String TCustomOraSQLGenerator::CutForUpdate(const String& SQL) {
  TOraParser Parser(SQL);
  Parser.SetOmitBlank(true);
  Parser.SetOmitComment(true);
  int Depth = 0;
  String Lexem;
  for (int Code = Parser.GetNext(Lexem); Code != TokenEnd; Code = Parser.GetNext(Lexem)) {
    if (Lexem == u"(") {
      ++Depth;
    } else if (Lexem == u")") {
      --Depth;
    } else if (Depth == 0 && SameText(Lexem, u"FOR")) {
      const size_t At = static_cast<size_t>(Parser.PrevPos());
      String Next;
      if (Parser.GetNext(Next) != TokenEnd && SameText(Next, u"UPDATE"))
        return SQL.substr(0, At);
    }
  }
  return SQL;
}

String TCustomOraSQLGenerator::GenerateRecCountSQL(bool UseBaseSQL) {
  ClearBuilders();
  const String SQL = UseBaseSQL ? Service()->BaseSQL() : Service()->FinalSQL();
  if (Trim(SQL).empty())
    Service()->RaiseError(LoadResString(SNoSQLStatement));
  const String Text = CutForUpdate(SetOrderByInSQL(SQL, String()));
  FHeaderSB->Append(u"SELECT Count(*) FROM (\r");
  FHeaderSB->Append(Text);
  FHeaderSB->Append(u"\r)");
  return FHeaderSB->ToString();
}

String TCustomOraSQLGenerator::GenerateSelectValues(const String& ValuesList) {
  return u"SELECT " + ValuesList + u" FROM Dual";
}

String TCustomOraSQLGenerator::GenerateEmptyTableSQL(const String& TableName) {
  return u"TRUNCATE TABLE " + TableName;
}

String TCustomOraSQLGenerator::GenerateSmartFetchMetaInfoSQL() {
  return OriginalSQL();
}

} // namespace renovo

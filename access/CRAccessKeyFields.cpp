// access/CRAccessKeyFields.cpp - the updating table, key fields, data
// fields, the identity and key-generator fields and field origins of a
// lower record set, worked out from the query's tables and select list, the
// field descriptors and, when the text alone does not tell, the server.
#include "access/CRAccess.h"
#include "access/CRAccessPrivate.h"
#include "access/DAConsts.h"
#include "core/CRConsts.h"
#include "rtl/ScopeExit.h"

namespace renovo {

// ---------------------------------------------------------------------------
// Overridable answers of the base

bool TCRRecordSet::ExtFieldsInfoFromServer() {
  return true;
}

int TCRRecordSet::FindTableIndex(const String& /*TableName*/) {
  return -1;
}

void TCRRecordSet::RequestFieldsInfo(const TSQLObjectsInfo& /*Tables*/,
                                     TCRColumnsInfo* /*Columns*/) {}

bool TCRRecordSet::AllFieldsAsKeyAllowed() {
  return false;
}

bool TCRRecordSet::IdentityFieldIsData() {
  return false;
}

// ---------------------------------------------------------------------------
// The updating table

TCRTableInfo* TCRRecordSet::UpdatingTableInfo() {
  TCRTablesInfo* Tables = TablesInfo();
  if (Tables->Count() == 0 || FUpdatingTableInfoIdx < 0 || FUpdatingTableInfoIdx >= Tables->Count())
    return nullptr;
  return Tables->Items(FUpdatingTableInfoIdx);
}

void TCRRecordSet::InitUpdatingTableIdx() {
  TSQLInfo* Info = GetCommand()->SQLInfo();
  const String Name = Info->NormalizeName(FUpdatingTable, false, false);
  FUpdTableIsArtificial = false;
  TCRTablesInfo* Tables = TablesInfo();
  if (Tables->Count() > 0) {
    if (Name.empty()) {
      FUpdatingTableInfoIdx = 0;
      return;
    }
    int Index = Tables->IndexByName(Name);
    if (Index < 0)
      Index = Tables->IndexByAlias(Name);
    if (Index < 0)
      Index = FindTableIndex(Name);
    if (Index < 0)
      throw EDatabaseError(FormatRes(SWrongUpdatingTable, {Name}));
    FUpdatingTableInfoIdx = Index;
    return;
  }
  if (Name.empty()) {
    FUpdatingTableInfoIdx = -1;
    return;
  }
  Tables->Add()->SetTableName(Name);
  FUpdatingTableInfoIdx = 0;
  FUpdTableIsArtificial = true;
}

void TCRRecordSet::InitExtFieldsInfo() {
  if (FExtFieldsInfoInited)
    return;
  InitUpdatingTableIdx();
  GetExtFieldsInfo([this](const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns) {
    RequestFieldsInfo(Tables, Columns);
  });
  DetectIdentityField();
  FExtFieldsInfoInited = true;
}

// Names compare without regard to case where the dialect keeps the case
// of unquoted names but does not tell them apart.
static bool SameIdent(const TSQLInfo* Info, StringView A, StringView B) {
  return Info->IdentCase() == icMixed ? AnsiSameText(A, B) : A == B;
}

// The first table whose alias (or name, when it has none) is Table, else
// the first table without alias whose split name is Table; -1 for none.
static int ColumnTableIndex(const TSQLInfo* Info, const TCRTablesInfo* Tables,
                            const TSQLObjectsInfo& Objects, const String& Table) {
  const String Wanted = Info->NormalizeName(Table, false, true);
  for (int I = 0; I < Tables->Count(); ++I) {
    const TCRTableInfo* Item = Tables->Items(I);
    const String& Key = Item->TableAlias().empty() ? Item->TableName() : Item->TableAlias();
    if (SameIdent(Info, Info->NormalizeName(Key, false, true), Wanted))
      return I;
  }
  for (int I = 0; I < Tables->Count(); ++I)
    if (Tables->Items(I)->TableAlias().empty() && SameIdent(Info, Objects[I].Name, Wanted))
      return I;
  return -1;
}

void TCRRecordSet::GetExtFieldsInfo(const TRequestFieldsInfoProc& Request) {
  TCRTablesInfo* Tables = TablesInfo();
  if (ExtFieldsInfoFromServer() || Tables->Count() == 0)
    return;
  TSQLInfo* Info = GetCommand()->SQLInfo();

  TSQLObjectsInfo Objects(static_cast<size_t>(Tables->Count()));
  for (int I = 0; I < Tables->Count(); ++I) {
    TSQLObjectInfo& Object = Objects[static_cast<size_t>(I)];
    Info->SplitObjectName(Tables->Items(I)->TableName(), Object);
    Object.Name = Info->NormalizeName(Object.Name, false, true);
    Object.Schema = Info->NormalizeName(Object.Schema, false, true);
    Object.Catalog = Info->NormalizeName(Object.Catalog, false, true);
    Object.DBLink = Info->NormalizeName(Object.DBLink, false, true);
  }

  TCRColumnsInfo Columns;
  Info->ParseColumnsInfo(GetCommand()->SQL(), &Columns);

  std::unique_ptr<TSQLParser> Parser;
  if (Info->ParserClass())
    Parser.reset(static_cast<TSQLParser*>(Info->ParserClass()->Create()));
  bool NeedRequest = FUpdTableIsArtificial;
  int DefaultTable = -1;
  int StarCount = 0;
  int FirstStarTable = -1;
  for (int I = 0; I < Columns.Count(); ++I) {
    TCRColumnInfo* Column = Columns.GetItem(I);
    const bool IsStar = Column->Name == u"*";
    if (!Column->Table.empty() && !FUpdTableIsArtificial)
      Column->TableIndex = ColumnTableIndex(Info, Tables, Objects, Column->Table);
    Column->Expr = AnsiUpperCase(Column->Expr);
    if (Column->Alias.empty() && !IsStar)
      Column->Alias = Column->Name.empty() ? Column->Expr : Column->Name;

    if (IsStar) {
      ++StarCount;
      if (StarCount == 1) {
        FirstStarTable = Column->TableIndex;
        DefaultTable = Column->Table.empty() || FUpdTableIsArtificial ? 0 : Column->TableIndex;
      }
      if (Column->Table.empty() || (StarCount > 1 && Column->TableIndex != FirstStarTable))
        NeedRequest = true;
    } else if (!Column->Name.empty() && Column->Table.empty()) {
      if (Parser && Parser->IsQuasiColumn(AnsiUpperCase(Column->Name)))
        Column->TableIndex = 0;
      else
        NeedRequest = true;
    }
  }

  NeedRequest = NeedRequest && (FExtendedFieldsInfo || FFieldOrigins != 0);
  if ((NeedRequest || FDefaultValues) && Request)
    Request(Objects, &Columns);
  ApplyColumnsInfo(&Columns, NeedRequest, DefaultTable);
}

void TCRRecordSet::ApplyColumnsInfo(TCRColumnsInfo* Columns, bool NeedRequest, int DefaultTable) {
  TSQLInfo* Info = GetCommand()->SQLInfo();
  TCRTablesInfo* Tables = TablesInfo();
  auto TableAt = [&](int Index) {
    return Index >= 0 && Index < Tables->Count() ? Tables->Items(Index) : nullptr;
  };
  for (int F = 0; F < Fields()->Count(); ++F) {
    auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(F));
    if (!Field || Field->FieldDescKind() != fdkData)
      continue;
    bool Matched = false;
    for (int I = 0; I < Columns->Count(); ++I) {
      TCRColumnInfo* Column = Columns->GetItem(I);
      if (Column->Used || !SameIdent(Info, Column->Alias, Field->ActualName()) ||
          (NeedRequest && Column->TableIndex < 0))
        continue;
      Matched = true;
      if (!Column->Name.empty()) {
        Column->Used = true;
        if (TCRTableInfo* Table = TableAt(Column->TableIndex))
          Field->SetTableInfo(Table);
        else if (Column->Table.empty() && !NeedRequest && !Field->TableInfo())
          Field->SetTableInfo(TableAt(0));
        Field->SetActualName(Column->Name);
        Field->SetDefaultExpr(Column->Expr);
      }
      break;
    }
    if (!Matched && !NeedRequest && DefaultTable >= 0 && !Field->TableInfo())
      Field->SetTableInfo(TableAt(DefaultTable));
  }
}

// ---------------------------------------------------------------------------
// Identity, key-generator, key and data fields

void TCRRecordSet::DetectIdentityField() {
  FIdentityField = nullptr;
  FIdentityIsPartOfComplexPK = false;
  TCRTableInfo* Table = UpdatingTableInfo();
  if (!Table)
    return;
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I));
    if (Field && IsDataField(Field) && Field->IsAutoIncrement() && Field->TableInfo() == Table) {
      FIdentityField = Field;
      return;
    }
  }
}

void TCRRecordSet::FieldsByNames(const String& Names, bool MustExist, TFieldDescArray& List) {
  TSQLInfo* Info = GetCommand()->SQLInfo();
  size_t Start = 0;
  while (Start <= Names.size()) {
    size_t End = Names.find(u';', Start);
    if (End == String::npos)
      End = Names.size();
    const String Piece = Trim(StringView(Names).substr(Start, End - Start));
    Start = End + 1;
    if (Piece.empty())
      continue;
    const String Name = Info->NormalizeName(Piece, false, true);
    if (TFieldDesc* Field = Fields()->FindField(Name))
      List.push_back(Field);
    else if (MustExist)
      throw EDatabaseError(FormatRes(SFieldDescNotFound, {Name}));
  }
}

void TCRRecordSet::DetectKeyGeneratorField() {
  FKeyGeneratorField = nullptr;
  if (FKeyFields.empty())
    return;
  // The first entry of the list names the generator's field.
  TFieldDescArray First;
  const size_t Semicolon = FKeyFields.find(u';');
  FieldsByNames(Semicolon == String::npos ? FKeyFields : FKeyFields.substr(0, Semicolon),
                /*MustExist=*/false, First);
  if (!First.empty())
    FKeyGeneratorField = dynamic_cast<TCRFieldDesc*>(First.front());
}

void TCRRecordSet::GetKeyFieldDescs(TFieldDescArray& KeyFieldDescs, bool ForceUseAllFields) {
  const int Slot = ForceUseAllFields && AllFieldsAsKeyAllowed() ? 1 : 0;
  if (!FKeyFieldDescsIsCached[Slot]) {
    TFieldDescArray List;
    if (!FKeyFields.empty())
      FieldsByNames(FKeyFields, /*MustExist=*/true, List);
    else if (!FIdentityField || FIdentityIsPartOfComplexPK)
      DetectKeyFieldDescs(List, ForceUseAllFields);
    else
      List.push_back(FIdentityField);
    FCachedKeyFieldDescs[Slot] = std::move(List);
    FKeyFieldDescsIsCached[Slot] = true;
  }
  KeyFieldDescs = FCachedKeyFieldDescs[Slot];
}

void TCRRecordSet::DetectKeyFieldDescs(TFieldDescArray& KeyFieldDescs, bool /*ForceUseAllFields*/) {
  KeyFieldDescs.clear();
  TCRTableInfo* Table = UpdatingTableInfo();
  if (!Table)
    return;
  RENOVO_ASSERT(FGetDBKeyList);
  FieldsByNames(FGetDBKeyList(Table->TableName(), String()), /*MustExist=*/false, KeyFieldDescs);
}

void TCRRecordSet::GetDataFieldDescs(TFieldDescArray& DataFieldDescs, bool ForceUseAllFields) {
  const int Slot = ForceUseAllFields ? 1 : 0;
  if (!FDataFieldDescsIsCached[Slot]) {
    TFieldDescArray List;
    DetectDataFieldDescs(List, ForceUseAllFields);
    FCachedDataFieldDescs[Slot] = std::move(List);
    FDataFieldDescsIsCached[Slot] = true;
  }
  DataFieldDescs = FCachedDataFieldDescs[Slot];
}

void TCRRecordSet::DetectDataFieldDescs(TFieldDescArray& DataFieldDescs, bool ForceUseAllFields) {
  DataFieldDescs.clear();
  TCRTableInfo* Table = UpdatingTableInfo();
  const bool IdentityIsData = IdentityFieldIsData();
  auto PassesDataTest = [&](TFieldDesc* Field) {
    if (!IsDataField(Field) || Field->HasParent())
      return false;
    if (Field == FIdentityField && !IdentityIsData)
      return false;
    if (!ForceUseAllFields) {
      auto* CrField = dynamic_cast<TCRFieldDesc*>(Field);
      if (!CrField || !Table || CrField->TableInfo() != Table)
        return false;
    }
    return !Field->ReadOnly();
  };
  auto Qualifies = [&](TFieldDesc* Field) {
    return (Field->Updateable() || Field->DataType() == dtTable) && PassesDataTest(Field);
  };
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (Field->HasParent() && IsDataField(Field)) {
      // An attribute of an object field stands for its top-level object.
      TFieldDesc* Top = Field;
      while (Top->ParentField())
        Top = Top->ParentField();
      if (Field->Updateable() && Qualifies(Top) &&
          (DataFieldDescs.empty() || DataFieldDescs.back() != Top))
        DataFieldDescs.push_back(Top);
    } else if (Qualifies(Field)) {
      DataFieldDescs.push_back(Field);
    }
  }
}

void TCRRecordSet::GetKeyAndDataFields(TKeyAndDataFields& KeyAndDataFields,
                                       bool ForceUseAllFields) {
  GetKeyFieldDescs(KeyAndDataFields.KeyFieldDescs, ForceUseAllFields);
  GetDataFieldDescs(KeyAndDataFields.DataFieldDescs, ForceUseAllFields);
}

void TCRRecordSet::ClearCachedFieldDescs() {
  FExtFieldsInfoInited = false;
  for (int Slot = 0; Slot < 2; ++Slot) {
    FCachedKeyFieldDescs[Slot].clear();
    FCachedDataFieldDescs[Slot].clear();
    FKeyFieldDescsIsCached[Slot] = false;
    FDataFieldDescsIsCached[Slot] = false;
  }
  FUpdatingTableInfoIdx = -1;
  FIdentityField = nullptr;
  FIdentityIsPartOfComplexPK = false;
}

void TCRRecordSet::SetFieldsReadOnly() {
  TCRTableInfo* Table = UpdatingTableInfo();
  for (int I = 0; I < Fields()->Count(); ++I) {
    auto* Field = dynamic_cast<TCRFieldDesc*>(Fields()->Items(I));
    if (!Field || !IsDataField(Field))
      continue;
    const bool OfUpdatingTable = Table && Field->TableInfo() == Table;
    if (FSetFieldsReadOnly) {
      if (!OfUpdatingTable)
        Field->SetReadOnly(true);
    } else {
      Field->SetReadOnly(false);
      if (!OfUpdatingTable)
        Field->SetRequired(false);
    }
  }
}

} // namespace renovo

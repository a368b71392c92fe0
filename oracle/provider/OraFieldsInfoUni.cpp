// oracle/provider/OraFieldsInfoUni.cpp - extended field information of the
// Oracle record set: the tables of the select list's columns, the columns a
// "*" stands for and their defaults, from the data dictionary (the column
// query over ALL_TAB_COLUMNS, the synonym query over ALL_SYNONYMS and the
// link query over ALL_DB_LINKS), run through an auxiliary record set of the
// same connection.
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraDictionaryRowsPrivate.h"
#include "rtl/ScopeExit.h"
#include "rtl/Variants.h"

#include <set>
#include <tuple>

namespace renovo {

void TDictionaryRows::Read(TOCIRecordSet& RecordSet, const String& SQL) {
  FRows.clear();
  // The last query's fields go with its statement.
  RecordSet.UnPrepare();
  RecordSet.SetSQL(SQL);
  RecordSet.Open();
  auto Close = ScopeExit([&] { RecordSet.Close(); });
  void* Rec = nullptr;
  RecordSet.AllocRecBuf(Rec);
  auto Free = ScopeExit([&] { RecordSet.FreeRecBuf(Rec); });
  const int Count = RecordSet.Fields()->Count();
  RecordSet.SetToBegin();
  for (;;) {
    RecordSet.GetNextRecord(Rec);
    if (RecordSet.Eof())
      break;
    std::vector<String> Row;
    for (int I = 0; I < Count; ++I) {
      Variant Value;
      RecordSet.GetFieldAsVariant(RecordSet.Fields()->Items(I), Rec, Value);
      Row.push_back(VarIsNull(Value) ? String() : VarToStr(Value));
    }
    FRows.push_back(std::move(Row));
  }
}

int TDictionaryRows::Find(std::initializer_list<size_t> Columns,
                          std::initializer_list<String> Values) const {
  for (size_t R = 0; R < FRows.size(); ++R) {
    bool Equal = true;
    auto V = Values.begin();
    for (size_t C : Columns)
      Equal = Equal && AnsiSameText(FRows[R][C], *V++);
    if (Equal)
      return static_cast<int>(R);
  }
  return -1;
}

namespace {

// Flag bits of a table entry.
constexpr uint8_t flPending = 1; // the table still needs its columns
constexpr uint8_t flQueried = 2; // taken into the current pass
constexpr uint8_t flSynonym = 8; // reached through a synonym: its schema is exact

// A name from the user's SQL as the inside of a literal: quoted
// identifiers may hold a quote, which must neither end the literal nor add
// to the statement.
String Literal(const String& Text) {
  const String Quoted = QuotedStr(Text);
  return Quoted.substr(1, Quoted.size() - 2);
}

String AppendDbLink(const String& Link) {
  return Link.empty() ? String() : u"@" + Link;
}

bool Same(const String& A, const String& B) {
  return AnsiSameText(A, B);
}

// Column-query columns.
enum : size_t { cqOwner, cqTable, cqColumn, cqDefault };
// Synonym-query columns.
enum : size_t { sqName, sqTableOwner, sqTableName, sqLink };

// One request: the table entries (a working copy: the flags and the
// redirections through synonyms are this request's own) and the auxiliary
// record set.
class TFieldsInfoRequest {
public:
  TFieldsInfoRequest(TOCIRecordSet& Owner, const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns)
      : FOwner(Owner), FTables(Tables), FColumns(Columns), FAux(MakeObject<TOCIRecordSet>()),
        FUpdating(Owner.UpdatingTableInfoIdx()), FDefaults(Owner.DefaultValues()),
        FOrigins(Owner.FieldOrigins() != 0) {
    FAux->SetConnection(Owner.OCIConnection());
    FAux->SetTransaction(Owner.GetCommand()->GetTransaction());
    FAux->SetProp(prFetchAll, Variant(true));
    FVisited.resize(FTables.size());
  }

  void Run() {
    bool NeedLinkQuery = false;
    for (size_t I = 0; I < FTables.size(); ++I) {
      TSQLObjectInfo& T = FTables[I];
      T.Flag = FOrigins || static_cast<int>(I) == FUpdating ? flPending : 0;
      if (T.Schema.empty()) {
        if (T.DBLink.empty())
          T.Schema = CurrentSchema();
        else
          NeedLinkQuery = true;
      }
    }
    if (NeedLinkQuery)
      LinkQuery();
    while (ColumnQuery())
      SynonymQuery();
  }

private:
  String CurrentSchema() { return Unquoted(FOwner.OCIConnection()->GetCachedSchema()); }
  String Unquoted(const String& Name) {
    return FOwner.GetCommand()->SQLInfo()->NormalizeName(Name, false, true);
  }
  static bool IsPending(const TSQLObjectInfo& T) {
    return (T.Flag & flPending) != 0 && (T.Flag & flQueried) == 0;
  }
  void ClearQueried() {
    for (TSQLObjectInfo& T : FTables)
      T.Flag &= static_cast<uint8_t>(~flQueried);
  }
  // Takes the pending entries of the first pending entry's link into a
  // pass (flQueried); False when none is pending.
  bool StartPass(String& Link, std::vector<size_t>& Entries, bool& Left) {
    Entries.clear();
    Left = false;
    bool Found = false;
    for (size_t I = 0; I < FTables.size(); ++I) {
      TSQLObjectInfo& T = FTables[I];
      if (!IsPending(T))
        continue;
      if (!Found) {
        Found = true;
        Link = T.DBLink;
      }
      if (!Same(T.DBLink, Link)) {
        Left = true;
        continue;
      }
      T.Flag |= flQueried;
      Entries.push_back(I);
    }
    return Found;
  }
  int TableOf(const String& Owner, const String& Name) const {
    for (size_t I = 0; I < FTables.size(); ++I)
      if (Same(FTables[I].Schema, Owner) && Same(FTables[I].Name, Name))
        return static_cast<int>(I);
    return -1;
  }

  // One column query per link of the pending entries; True when a table
  // stays unresolved while some column is still not described.
  bool ColumnQuery() {
    ClearQueried();
    bool Unresolved = false;
    String Link;
    std::vector<size_t> Entries;
    bool Left = true;
    while (Left && StartPass(Link, Entries, Left)) {
      String Conditions;
      for (size_t I : Entries) {
        const TSQLObjectInfo& T = FTables[I];
        FVisited[I].insert({UpperCase(T.Schema), UpperCase(T.Name), UpperCase(T.DBLink)});
        if (!Conditions.empty())
          Conditions += u" OR";
        Conditions +=
            u" (table_name = '" + Literal(T.Name) + u"' and owner = '" + Literal(T.Schema) + u"')";
      }
      String SQL = u"SELECT owner, table_name, column_name";
      if (FDefaults)
        SQL += u", data_default, data_type";
      SQL += u" FROM sys.all_tab_columns" + AppendDbLink(Link) + u" WHERE " + Conditions +
             u" ORDER BY owner, table_name, column_id";
      try {
        FRows.Read(*FAux, SQL);
      } catch (const EOraError& E) {
        // The statement failed (a link or view that cannot be read): its
        // columns stay undescribed. A lost session is the caller's error.
        if (E.IsFatalError())
          throw;
        FRows.Clear();
      }
      DescribeColumns();
      for (size_t I : Entries) {
        TSQLObjectInfo& T = FTables[I];
        if ((T.Flag & flPending) == 0)
          continue;
        if (FRows.Find({cqOwner, cqTable}, {T.Schema, T.Name}) >= 0)
          T.Flag = 0;
        else
          Unresolved = true;
      }
    }
    if (!Unresolved)
      return false;
    for (int I = 0; I < FColumns->Count(); ++I)
      if (!FColumns->GetItem(I)->Described)
        return true;
    return false;
  }

  void DescribeColumns() {
    for (int I = 0; I < FColumns->Count(); ++I) {
      TCRColumnInfo* C = FColumns->GetItem(I);
      if (C->Described)
        continue;
      if (C->TableIndex < 0 && !C->Table.empty() && !FOwner.UpdTableIsArtificial()) {
        C->Described = true;
        continue;
      }
      if (!FOrigins && C->TableIndex >= 0 && C->TableIndex != FUpdating) {
        C->Described = true;
        continue;
      }
      if (C->Name.empty()) {
        C->Described = true;
      } else if (C->Name == u"*") {
        I = ExpandStar(I);
      } else if (Same(C->Name, u"ROWID")) {
        C->Described = true;
      } else {
        DescribeColumn(C);
      }
    }
  }

  void DescribeColumn(TCRColumnInfo* C) {
    int Row = -1;
    if (C->TableIndex < 0) {
      Row = FRows.Find({cqColumn}, {C->Name});
    } else if (FDefaults && C->TableIndex == FUpdating) {
      const TSQLObjectInfo& T = FTables[static_cast<size_t>(C->TableIndex)];
      Row = FRows.Find({cqOwner, cqTable, cqColumn}, {T.Schema, T.Name, C->Name});
    } else {
      C->Described = true;
      return;
    }
    if (Row < 0)
      return;
    const auto R = static_cast<size_t>(Row);
    C->Described = true;
    if (FDefaults)
      C->Expr = FRows.At(R, cqDefault);
    if (C->TableIndex < 0)
      C->TableIndex = TableOf(FRows.At(R, cqOwner), FRows.At(R, cqTable));
    if (C->TableIndex >= 0)
      FTables[static_cast<size_t>(C->TableIndex)].Flag = 0;
  }

  // Inserts the columns a "*" at Index stands for after it; returns the
  // index of the last one inserted (Index when none).
  int ExpandStar(int Index) {
    TCRColumnInfo* Star = FColumns->GetItem(Index);
    const bool AnyTable = Star->TableIndex < 0;
    int At = Index;
    bool Matched = false;
    for (size_t R = 0; R < FRows.Count(); ++R) {
      int Table = Star->TableIndex;
      if (AnyTable) {
        Table = TableOf(FRows.At(R, cqOwner), FRows.At(R, cqTable));
      } else {
        const TSQLObjectInfo& T = FTables[static_cast<size_t>(Table)];
        if (!Same(FRows.At(R, cqOwner), T.Schema) || !Same(FRows.At(R, cqTable), T.Name)) {
          if (Matched)
            break;
          continue;
        }
      }
      Matched = true;
      auto* Column = new TCRColumnInfo();
      Column->Described = true;
      Column->Table = Star->Table;
      Column->TableIndex = Table;
      Column->Name = FRows.At(R, cqColumn);
      Column->Alias = Column->Name;
      if (FDefaults && Table >= 0 && Table == FUpdating)
        Column->Expr = FRows.At(R, cqDefault);
      FColumns->Insert(++At, static_cast<TObject*>(Column));
      if (Table >= 0)
        FTables[static_cast<size_t>(Table)].Flag = 0;
    }
    if (!AnyTable && At > Index)
      Star->Described = true;
    return At;
  }

  // Follows the synonyms of the unresolved entries, one query per link.
  void SynonymQuery() {
    ClearQueried();
    String Link;
    std::vector<size_t> Entries;
    bool Left = true;
    bool Linked = false;
    while (Left && StartPass(Link, Entries, Left)) {
      String Conditions;
      for (size_t I : Entries) {
        const TSQLObjectInfo& T = FTables[I];
        if (!Conditions.empty())
          Conditions += u" OR";
        Conditions += u" (synonym_name = '" + Literal(T.Name) + u"'";
        if (T.Flag & flSynonym)
          Conditions += u" AND owner = '" + Literal(T.Schema) + u"')";
        else
          Conditions += u" AND owner IN ('" + Literal(T.Schema) + u"','PUBLIC') )";
      }
      TDictionaryRows Rows;
      Rows.Read(*FAux, u"SELECT synonym_name, table_owner, table_name, db_link FROM "
                       u"sys.all_synonyms" +
                           AppendDbLink(Link) + u" WHERE " + Conditions +
                           u" ORDER BY decode(owner, 'PUBLIC', 1, 0)");
      for (size_t I : Entries) {
        TSQLObjectInfo& T = FTables[I];
        const int Row = Rows.Find({sqName}, {T.Name});
        if (Row < 0 || (!Link.empty() && !Rows.At(static_cast<size_t>(Row), sqLink).empty())) {
          T.Flag = 0;
          continue;
        }
        const auto R = static_cast<size_t>(Row);
        // A synonym of a remote database naming a table without a link
        // names a table of that database: the entry keeps its link.
        if (Link.empty())
          T.DBLink = Rows.At(R, sqLink);
        T.Synonym = T.Name;
        T.Schema = Rows.At(R, sqTableOwner);
        T.Name = Rows.At(R, sqTableName);
        T.Flag |= flSynonym;
        // A chain of synonyms that leads back to a table it passed ends
        // here, its columns undescribed.
        if (FVisited[I].count({UpperCase(T.Schema), UpperCase(T.Name), UpperCase(T.DBLink)}))
          T.Flag = 0;
        if (!T.DBLink.empty())
          Linked = true;
      }
    }
    if (Linked)
      LinkQuery();
  }

  // The schemas of pending entries of a link: the link's user, private
  // links first; the session's user for a link without one.
  void LinkQuery() {
    std::vector<String> Links;
    for (const TSQLObjectInfo& T : FTables) {
      if (T.DBLink.empty() || !T.Schema.empty())
        continue;
      bool Known = false;
      for (const String& L : Links)
        Known = Known || Same(L, T.DBLink);
      if (!Known)
        Links.push_back(T.DBLink);
    }
    if (!Links.empty()) {
      String Condition;
      if (Links.size() == 1) {
        Condition = u" AND db_link = '" + Literal(Links[0]) + u"'";
      } else {
        Condition = u" AND db_link IN (";
        for (size_t I = 0; I < Links.size(); ++I)
          Condition += (I ? u", '" : u"'") + Literal(Links[I]) + u"'";
        Condition += u")";
      }
      TDictionaryRows Rows;
      Rows.Read(*FAux, u"SELECT username, db_link FROM sys.all_db_links WHERE owner IN ('" +
                           Literal(CurrentSchema()) + u"', 'PUBLIC') " + Condition +
                           u" ORDER BY decode(owner, 'PUBLIC', 1, 0)");
      for (TSQLObjectInfo& T : FTables) {
        if (T.DBLink.empty() || !T.Schema.empty())
          continue;
        const int Row = Rows.Find({1}, {T.DBLink});
        if (Row >= 0)
          T.Schema = Rows.At(static_cast<size_t>(Row), 0);
      }
    }
    for (TSQLObjectInfo& T : FTables)
      if ((T.Flag & flPending) && !T.DBLink.empty() &&
          (T.Schema.empty() || Same(T.Schema, u"CURRENT_USER")))
        T.Schema = Unquoted(FOwner.OCIConnection()->GetCachedUser());
  }

  TOCIRecordSet& FOwner;
  TSQLObjectsInfo FTables;
  TCRColumnsInfo* FColumns;
  TObjectPtr<TOCIRecordSet> FAux;
  TDictionaryRows FRows;
  // Per entry: the (owner, name, link) triples it has been looked up as.
  std::vector<std::set<std::tuple<String, String, String>>> FVisited;
  int FUpdating;
  bool FDefaults;
  bool FOrigins;
};

} // namespace

void TOCIRecordSet::RequestFieldsInfo(const TSQLObjectsInfo& Tables, TCRColumnsInfo* Columns) {
  TFieldsInfoRequest(*this, Tables, Columns).Run();
}

} // namespace renovo

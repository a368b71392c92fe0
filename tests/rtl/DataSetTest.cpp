// Tests of TDataSet through the in-memory TArrayDataSet: the window of
// buffers, navigation, bookmarks, the editing cycle, calculated and lookup
// fields, filters, searching, field access in each state, nested fields,
// blobs and the order of events.
#include "rtl/DB.h"
#include "rtl/DataLinks.h"
#include "rtl/FieldClasses.h"
#include "rtl/FieldDefs.h"
#include "rtl/Fields.h"
#include "rtl/ObjectFields.h"
#include "rtl/Params.h"
#include "rtl/Streams.h"
#include "testing/ArrayDataSet.h"
#include "testing/TestUtils.h"

#include <memory>
#include <string>

namespace renovo {
namespace {

// A data set of ID (integer, required) and NAME (text), with Rows records
// 1 "N1", 2 "N2", ...
TObjectPtr<TArrayDataSet> MakeNumbers(int Rows, const String& Name = u"Numbers") {
  auto DS = MakeObject<TArrayDataSet>(nullptr);
  DS->SetName(Name);
  DS->FieldDefs()->Add(u"ID", ftInteger, 0, /*Required=*/true);
  DS->FieldDefs()->Add(u"NAME", ftString, 10);
  DS->Open();
  for (int I = 1; I <= Rows; ++I)
    DS->AppendRecord({I, String(u"N") + IntToStr(I)});
  DS->First();
  return DS;
}

int Id(TDataSet& DS) {
  return DS.FieldByName(u"ID")->AsInteger();
}

// Records every event of a data set as its name followed by a blank.
struct TEventLog {
  std::string Text;
  explicit TEventLog(TDataSet& DS) {
    auto Log = [this](const char* Name) {
      return [this, Name](TDataSet*) { Text += std::string(Name) + " "; };
    };
    DS.SetBeforeOpen(Log("BeforeOpen"));
    DS.SetAfterOpen(Log("AfterOpen"));
    DS.SetBeforeClose(Log("BeforeClose"));
    DS.SetAfterClose(Log("AfterClose"));
    DS.SetBeforeInsert(Log("BeforeInsert"));
    DS.SetAfterInsert(Log("AfterInsert"));
    DS.SetBeforeEdit(Log("BeforeEdit"));
    DS.SetAfterEdit(Log("AfterEdit"));
    DS.SetBeforePost(Log("BeforePost"));
    DS.SetAfterPost(Log("AfterPost"));
    DS.SetBeforeCancel(Log("BeforeCancel"));
    DS.SetAfterCancel(Log("AfterCancel"));
    DS.SetBeforeDelete(Log("BeforeDelete"));
    DS.SetAfterDelete(Log("AfterDelete"));
    DS.SetBeforeScroll(Log("BeforeScroll"));
    DS.SetAfterScroll(Log("AfterScroll"));
    DS.SetBeforeRefresh(Log("BeforeRefresh"));
    DS.SetAfterRefresh(Log("AfterRefresh"));
    DS.SetOnNewRecord(Log("OnNewRecord"));
  }
  std::string Take() { return std::exchange(Text, std::string()); }
};

// A data link that shows BufferCount records and logs what it is told.
class TWindowLink : public TDataLink {
public:
  std::string Log;
  // The ID of each record the link shows, with "*" after the active one.
  std::string Visible() {
    std::string R;
    const int Active = ActiveRecord();
    for (int I = 0; I < RecordCount(); ++I) {
      SetActiveRecord(I);
      R += std::to_string(DataSet()->FieldByName(u"ID")->AsInteger()) + (I == Active ? "* " : " ");
    }
    SetActiveRecord(Active);
    return R;
  }

protected:
  void ActiveChanged() override { Log += Active() ? "active " : "inactive "; }
  void EditingChanged() override { Log += Editing() ? "editing " : "browsing "; }
  void DataSetChanged() override { Log += "changed "; }
  void DataSetScrolled(int Distance) override {
    Log += "scrolled" + std::to_string(Distance) + " ";
  }
  void RecordChanged(TField* Field) override {
    Log += "record" + (Field ? ":" + StringToUtf8(Field->FieldName()) : std::string()) + " ";
  }
  void UpdateData() override { Log += "update "; }
};

// A window link of BufferCount records attached to DS through a data source.
struct TLinked {
  TObjectPtr<TDataSource> SourceHolder = MakeObject<TDataSource>(nullptr);
  TDataSource& Source = *SourceHolder;
  TWindowLink Link;
  TLinked(TDataSet& DS, int BufferCount) {
    Link.SetBufferCount(BufferCount);
    Link.SetDataSource(&Source);
    Source.SetDataSet(&DS);
  }
};

TEST(DataSetTest, OpenFillsTheWindowAndCloseEmptiesIt) {
  auto DS = MakeNumbers(3);
  EXPECT_TRUE(DS->Active());
  EXPECT_EQ(DS->State(), dsBrowse);
  EXPECT_TRUE(DS->Bof());
  EXPECT_FALSE(DS->Eof());
  EXPECT_EQ(DS->RecordCount(), 3);
  EXPECT_EQ(DS->RecNo(), 1);
  EXPECT_EQ(DS->FieldCount(), 2);
  EXPECT_TRUE(DS->DefaultFields());
  DS->Close();
  EXPECT_EQ(DS->State(), dsInactive);
  EXPECT_EQ(DS->FieldCount(), 0);
  EXPECT_TRUE(DS->FieldDefs()->Count() == 2);
  // The rows stay with the definitions.
  DS->Open();
  DS->Last();
  EXPECT_EQ(Id(*DS), 3);
  EXPECT_TRUE(DS->Eof());
}

TEST(DataSetTest, EmptyDataSetIsBothBofAndEof) {
  auto DS = MakeNumbers(0);
  EXPECT_TRUE(DS->IsEmpty());
  EXPECT_TRUE(DS->Bof());
  EXPECT_TRUE(DS->Eof());
  EXPECT_EQ(DS->MoveBy(5), 0);
  EXPECT_EQ(DS->RecNo(), 0);
  EXPECT_TRUE(DS->FieldByName(u"ID")->IsNull());
  EXPECT_EQ(DS->FieldByName(u"NAME")->AsString(), u"");
}

TEST(DataSetTest, BrowsesAcrossTheEdgeOfTheWindow) {
  auto DS = MakeNumbers(10);
  TLinked Linked(*DS, 3);
  TWindowLink& Link = Linked.Link;
  EXPECT_EQ(Link.Visible(), "1* 2 3 ");

  // Forwards one by one: the window moves once the active record is its last.
  std::string Seen;
  for (int Step = 0; Step < 5; ++Step) {
    DS->Next();
    Seen += Link.Visible() + "| ";
  }
  EXPECT_EQ(Seen, "1 2* 3 | 1 2 3* | 2 3 4* | 3 4 5* | 4 5 6* | ");
  EXPECT_EQ(DS->RecNo(), 6);

  // Backwards past the front of the window.
  Seen.clear();
  for (int Step = 0; Step < 4; ++Step) {
    DS->Prior();
    Seen += Link.Visible() + "| ";
  }
  EXPECT_EQ(Seen, "4 5* 6 | 4* 5 6 | 3* 4 5 | 2* 3 4 | ");

  // A record inserted inside a full window pushes the last one out, and
  // comes out again when cancelled.
  DS->Next();
  DS->Insert();
  EXPECT_EQ(Link.Visible(), "2 0* 3 ");
  DS->Cancel();
  EXPECT_EQ(Link.Visible(), "2 3* 4 ");

  // Long moves stop at the ends.
  EXPECT_EQ(DS->MoveBy(100), 7);
  EXPECT_TRUE(DS->Eof());
  EXPECT_EQ(Link.Visible(), "8 9 10* ");
  EXPECT_EQ(DS->MoveBy(-100), -9);
  EXPECT_TRUE(DS->Bof());
  EXPECT_EQ(Link.Visible(), "1* 2 3 ");
  DS->Last();
  EXPECT_EQ(Link.Visible(), "8 9 10* ");
  EXPECT_EQ(DS->RecNo(), 10);
  DS->SetRecNo(5);
  EXPECT_EQ(Id(*DS), 5);
  // A search puts the record found in the middle of the window.
  DS->First();
  ASSERT_TRUE(DS->Locate(u"ID", Variant(7), TLocateOptions()));
  EXPECT_EQ(Link.Visible(), "6 7* 8 ");

  // A walk to the end visits every record once.
  DS->First();
  std::string Ids;
  while (!DS->Eof()) {
    Ids += std::to_string(Id(*DS)) + " ";
    DS->Next();
  }
  EXPECT_EQ(Ids, "1 2 3 4 5 6 7 8 9 10 ");
}

TEST(DataSetTest, LinkHearsScrollsStateChangesAndFieldChanges) {
  auto DS = MakeNumbers(5);
  TLinked Linked(*DS, 2);
  TWindowLink& Link = Linked.Link;
  EXPECT_EQ(Link.Log, "active ");
  Link.Log.clear();

  DS->Next();
  DS->Next();
  EXPECT_EQ(Link.Log, "scrolled0 scrolled1 ");
  Link.Log.clear();

  DS->Edit();
  DS->FieldByName(u"NAME")->SetAsString(u"x");
  DS->Post();
  EXPECT_EQ(Link.Log, "editing record record:NAME update browsing changed ");
  Link.Log.clear();

  // While controls are disabled the link hears nothing; then one change.
  DS->DisableControls();
  DS->Next();
  DS->Prior();
  DS->EnableControls();
  EXPECT_EQ(Link.Log, "changed ");
  Link.Log.clear();

  // Reading ahead in blocks: moves tell the link nothing until it ends.
  DS->SetBlockReadSize(10);
  EXPECT_EQ(DS->State(), dsBlockRead);
  DS->Next();
  EXPECT_EQ(Id(*DS), 4);
  DS->SetBlockReadSize(0);
  EXPECT_EQ(DS->State(), dsBrowse);
  EXPECT_EQ(Link.Log, "changed ");
  Link.Log.clear();

  DS->Close();
  EXPECT_EQ(Link.Log, "inactive ");
}

// A link that refuses every change of the field list.
class TRefusingLink : public TDataLink {
public:
  int Refused = 0;

protected:
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    TDataLink::DataEvent(Event, Info);
    if (Event == deFieldListChange) {
      ++Refused;
      throw EDatabaseError(u"field list change refused");
    }
  }
};

TEST(DataSetTest, FreeingAFieldRaisesTheLinksErrorToTheCaller) {
  // Once this ended the process: the field's destructor told the links, and
  // their error left a destructor.
  auto DS = MakeNumbers(2);
  auto Source = MakeObject<TDataSource>(nullptr);
  auto Link = MakeObject<TRefusingLink>();
  Link->SetDataSource(Source.get());
  Source->SetDataSet(DS.get());
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->FieldByName(u"NAME")->Free(); },
                                          u"field list change refused");
  EXPECT_EQ(Link->Refused, 1);
  EXPECT_EQ(DS->FieldCount(), 1); // freed all the same
  EXPECT_EQ(DS->FindField(u"NAME"), nullptr);
  EXPECT_EQ(DS->ComponentCount(), 1);
  DS->Next();
  EXPECT_EQ(Id(*DS), 2);
  // Deleted without Free: out of the list, and no link is told.
  delete DS->FieldByName(u"ID");
  EXPECT_EQ(DS->FieldCount(), 0);
  EXPECT_EQ(Link->Refused, 1);
  // The data set's own teardown tells no one of its fields going.
  DS.reset();
  EXPECT_EQ(Source->DataSet(), nullptr);
  EXPECT_FALSE(Link->Active());
}

TEST(DataSetTest, EventsFireInOrder) {
  auto DS = MakeObject<TArrayDataSet>(nullptr);
  DS->FieldDefs()->Add(u"ID", ftInteger);
  TEventLog Log(*DS);
  DS->Open();
  EXPECT_EQ(Log.Take(), "BeforeOpen AfterOpen ");
  DS->AppendRecord({1});
  DS->AppendRecord({2});
  Log.Take();
  DS->First();
  EXPECT_EQ(Log.Take(), "BeforeScroll AfterScroll ");
  DS->Next();
  EXPECT_EQ(Log.Take(), "BeforeScroll AfterScroll ");
  DS->Next(); // finds the end: Eof, still a scroll attempt
  EXPECT_EQ(Log.Take(), "BeforeScroll AfterScroll ");
  DS->Next(); // at the end already: nothing
  EXPECT_EQ(Log.Take(), "");

  struct Case {
    std::function<void(TDataSet&)> Act;
    const char* Events;
  };
  const Case Cases[] = {
      {[](TDataSet& D) { D.Insert(); },
       "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll "},
      {[](TDataSet& D) {
         D.FieldByName(u"ID")->SetAsInteger(3);
         D.Post();
       },
       "BeforePost AfterPost "},
      {[](TDataSet& D) { D.Append(); },
       "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll "},
      {[](TDataSet& D) { D.Cancel(); }, "BeforeCancel AfterCancel "},
      {[](TDataSet& D) { D.Edit(); }, "BeforeEdit AfterEdit "},
      {[](TDataSet& D) { D.Next(); }, "BeforeCancel AfterCancel BeforeScroll AfterScroll "},
      {[](TDataSet& D) {
         D.Edit();
         D.FieldByName(u"ID")->SetAsInteger(9);
         D.Next();
       },
       "BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll "},
      {[](TDataSet& D) { D.Delete(); }, "BeforeDelete BeforeScroll AfterDelete AfterScroll "},
      {[](TDataSet& D) { D.Refresh(); }, "BeforeRefresh AfterRefresh "},
      {[](TDataSet& D) { D.AppendRecord({7}); },
       "BeforeInsert BeforeScroll OnNewRecord AfterInsert BeforePost AfterPost "},
      {[](TDataSet& D) { D.Close(); }, "BeforeClose AfterClose "},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Events);
    C.Act(*DS);
    EXPECT_EQ(Log.Take(), C.Events);
  }
  DS->Open();
  EXPECT_EQ(Log.Take(), "BeforeOpen AfterOpen AfterScroll ");
}

TEST(DataSetTest, BookmarksSurviveInsertsAndDeletes) {
  auto DS = MakeNumbers(6);
  DS->MoveBy(3); // ID 4
  const TBookmark Four = DS->GetBookmark();
  ASSERT_EQ(static_cast<int>(Four.size()), DS->BookmarkSize());
  DS->First();
  const TBookmark One = DS->Bookmark();

  DS->Insert(); // before ID 1
  DS->FieldByName(u"ID")->SetAsInteger(0);
  EXPECT_TRUE(DS->GetBookmark().empty()) << "a record being inserted has no bookmark";
  DS->Post();
  DS->Last();
  DS->Delete(); // ID 6
  DS->GotoBookmark(Four);
  EXPECT_EQ(Id(*DS), 4);
  EXPECT_EQ(DS->RecNo(), 5);
  EXPECT_LT(DS->CompareBookmarks(One, Four), 0);
  EXPECT_GT(DS->CompareBookmarks(Four, One), 0);
  EXPECT_EQ(DS->CompareBookmarks(Four, DS->Bookmark()), 0);

  DS->Delete();
  EXPECT_FALSE(DS->BookmarkValid(Four));
  EXPECT_TRUE(DS->BookmarkValid(One));
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->GotoBookmark(Four); },
                                          u"Numbers: Record not found");
  DS->SetBookmark(One);
  EXPECT_EQ(Id(*DS), 1);
  EXPECT_EQ(DS->RecordCount(), 5);
}

TEST(DataSetTest, InsertAppendEditPostCancelDelete) {
  auto DS = MakeNumbers(3);
  TField* IdField = DS->FieldByName(u"ID");
  TField* Name = DS->FieldByName(u"NAME");
  auto Ids = [&] {
    std::string R;
    const TBookmark Here = DS->Bookmark();
    DS->DisableControls();
    for (DS->First(); !DS->Eof(); DS->Next())
      R += std::to_string(Id(*DS)) + " ";
    DS->GotoBookmark(Here);
    DS->EnableControls();
    return R;
  };

  DS->Next(); // ID 2
  DS->Insert();
  EXPECT_EQ(DS->State(), dsInsert);
  EXPECT_TRUE(IdField->IsNull());
  EXPECT_EQ(DS->RecNo(), -1);
  IdField->SetAsInteger(15);
  DS->Post();
  EXPECT_EQ(Id(*DS), 15) << "the posted record is current";
  EXPECT_EQ(Ids(), "1 15 2 3 ");

  DS->Append();
  IdField->SetAsInteger(4);
  Name->SetAsString(u"four");
  DS->Post();
  EXPECT_EQ(Ids(), "1 15 2 3 4 ");
  EXPECT_EQ(Id(*DS), 4);

  DS->Insert();
  IdField->SetAsInteger(99);
  DS->Cancel();
  EXPECT_EQ(Id(*DS), 4) << "cancel returns to the record the insert started from";
  DS->Insert();
  DS->Delete();
  EXPECT_EQ(DS->State(), dsBrowse) << "deleting a record being inserted cancels it";
  DS->Cancel();
  DS->Edit();
  DS->Edit();
  EXPECT_EQ(DS->State(), dsEdit);
  DS->Cancel();
  EXPECT_EQ(Ids(), "1 15 2 3 4 ");

  DS->Edit();
  Name->SetAsString(u"changed");
  EXPECT_TRUE(DS->Modified());
  DS->Cancel();
  EXPECT_EQ(Name->AsString(), u"four");
  DS->Edit();
  Name->SetAsString(u"kept");
  DS->Post();
  EXPECT_EQ(Name->AsString(), u"kept");

  DS->First();
  DS->Delete();
  EXPECT_EQ(Id(*DS), 15) << "the next record becomes current";
  DS->Last();
  DS->Delete();
  EXPECT_EQ(Id(*DS), 3) << "after the last record, the one before it";
  EXPECT_EQ(Ids(), "15 2 3 ");

  // Insert on an empty data set and Edit, which inserts there.
  auto Empty = MakeNumbers(0, u"Empty");
  Empty->Edit();
  EXPECT_EQ(Empty->State(), dsInsert);
  Empty->FieldByName(u"ID")->SetAsInteger(1);
  Empty->Post();
  Empty->Insert();
  Empty->FieldByName(u"ID")->SetAsInteger(0);
  Empty->Post();
  Empty->First();
  EXPECT_EQ(Id(*Empty), 0);
  EXPECT_EQ(Empty->RecordCount(), 2);
}

// Every editing operation from every state it can meet: a pending edit or
// insert is posted when modified and dropped when not, before the operation
// runs; a record without its required ID cannot be posted.
TEST(DataSetTest, EditingOperationsFromEveryState) {
  using TAct = std::function<void(TDataSet&)>;
  struct TStart {
    const char* Name;
    TAct Enter;
  };
  const TStart Starts[] = {
      {"browse", [](TDataSet&) {}},
      {"edit",
       [](TDataSet& D) {
         D.Edit();
         D.FieldByName(u"NAME")->SetAsString(u"e");
       }},
      {"unmodified edit", [](TDataSet& D) { D.Edit(); }},
      {"insert",
       [](TDataSet& D) {
         D.Insert();
         D.FieldByName(u"ID")->SetAsInteger(9);
       }},
      {"unmodified insert", [](TDataSet& D) { D.Insert(); }},
      {"insert without ID",
       [](TDataSet& D) {
         D.Insert();
         D.FieldByName(u"NAME")->SetAsString(u"x");
       }},
  };
  struct TOp {
    const char* Name;
    TAct Run;
  };
  const TOp Ops[] = {
      {"Insert", [](TDataSet& D) { D.Insert(); }}, {"Append", [](TDataSet& D) { D.Append(); }},
      {"Edit", [](TDataSet& D) { D.Edit(); }},     {"Post", [](TDataSet& D) { D.Post(); }},
      {"Cancel", [](TDataSet& D) { D.Cancel(); }}, {"Delete", [](TDataSet& D) { D.Delete(); }},
  };
  // Per start (rows) and operation (columns): the state afterwards, then the
  // stored records once a pending edit is cancelled, or the error.
  const char* const Original = "1:N1 2:N2 3:N3";
  const char* const Edited = "1:N1 2:e 3:N3";
  const char* const Inserted = "1:N1 9: 2:N2 3:N3";
  const char* const Deleted = "1:N1 3:N3";
  const char* const Required = "Field 'ID' must have a value";
  const char* const NotEditing = "Numbers: Dataset not in edit or insert mode";
  struct TOutcome {
    TDataSetState State;
    const char* Rows; // or the error's message
  };
  // clang-format off
  const TOutcome Outcomes[6][6] = {
      // Insert, Append, Edit, Post, Cancel, Delete
      {{dsInsert, Original}, {dsInsert, Original}, {dsEdit, Original},
       {dsBrowse, NotEditing}, {dsBrowse, Original}, {dsBrowse, Deleted}},
      {{dsInsert, Edited}, {dsInsert, Edited}, {dsEdit, Original},
       {dsBrowse, Edited}, {dsBrowse, Original}, {dsBrowse, Deleted}},
      {{dsInsert, Original}, {dsInsert, Original}, {dsEdit, Original},
       {dsBrowse, Original}, {dsBrowse, Original}, {dsBrowse, Deleted}},
      {{dsInsert, Inserted}, {dsInsert, Inserted}, {dsInsert, Original},
       {dsBrowse, Inserted}, {dsBrowse, Original}, {dsBrowse, Original}},
      {{dsInsert, Original}, {dsInsert, Original}, {dsInsert, Original},
       {dsInsert, Required}, {dsBrowse, Original}, {dsBrowse, Original}},
      {{dsInsert, Required}, {dsInsert, Required}, {dsInsert, Original},
       {dsInsert, Required}, {dsBrowse, Original}, {dsBrowse, Original}},
  };
  // clang-format on
  for (int S = 0; S < 6; ++S)
    for (int O = 0; O < 6; ++O) {
      SCOPED_TRACE(std::string(Starts[S].Name) + ", then " + Ops[O].Name);
      auto DS = MakeNumbers(3);
      DS->Next(); // ID 2
      Starts[S].Enter(*DS);
      std::string Result;
      try {
        Ops[O].Run(*DS);
      } catch (const EDatabaseError& E) {
        Result = StringToUtf8(E.Message());
      }
      EXPECT_EQ(DS->State(), Outcomes[S][O].State);
      if (Result.empty()) {
        DS->Cancel();
        for (DS->First(); !DS->Eof(); DS->Next())
          Result += (Result.empty() ? "" : " ") + std::to_string(Id(*DS)) + ":" +
                    StringToUtf8(DS->FieldByName(u"NAME")->AsString());
      }
      EXPECT_EQ(Result, Outcomes[S][O].Rows);
    }
}

TEST(DataSetTest, OperationsInTheWrongStateRaiseTheRuntimesErrors) {
  struct Case {
    const char* Name;
    std::function<void(TArrayDataSet&)> Prepare;
    std::function<void(TArrayDataSet&)> Act;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {"post in browse", nullptr, [](TArrayDataSet& D) { D.Post(); },
       u"Numbers: Dataset not in edit or insert mode"},
      {"write in browse", nullptr,
       [](TArrayDataSet& D) { D.FieldByName(u"NAME")->SetAsString(u"x"); },
       u"Numbers: Dataset not in edit or insert mode"},
      {"insert closed", [](TArrayDataSet& D) { D.Close(); }, [](TArrayDataSet& D) { D.Insert(); },
       u"Numbers: Cannot perform this operation on a closed dataset"},
      {"edit read-only", [](TArrayDataSet& D) { D.SetReadOnly(true); },
       [](TArrayDataSet& D) { D.Edit(); }, u"Numbers: Cannot modify a read-only dataset"},
      {"append read-only", [](TArrayDataSet& D) { D.SetReadOnly(true); },
       [](TArrayDataSet& D) { D.Append(); }, u"Numbers: Cannot modify a read-only dataset"},
      {"delete read-only", [](TArrayDataSet& D) { D.SetReadOnly(true); },
       [](TArrayDataSet& D) { D.Delete(); }, u"Numbers: Cannot modify a read-only dataset"},
      {"delete empty",
       [](TArrayDataSet& D) {
         D.Delete();
         D.Delete();
       },
       [](TArrayDataSet& D) { D.Delete(); },
       u"Numbers: Cannot perform this operation on an empty dataset"},
      {"required field", [](TArrayDataSet& D) { D.Append(); }, [](TArrayDataSet& D) { D.Post(); },
       u"Field 'ID' must have a value"},
      {"read-only field",
       [](TArrayDataSet& D) {
         D.FieldByName(u"ID")->SetReadOnly(true);
         D.Edit();
       },
       [](TArrayDataSet& D) { D.FieldByName(u"ID")->SetAsInteger(5); },
       u"Field 'ID' cannot be modified"},
      {"unknown field", nullptr, [](TArrayDataSet& D) { D.FieldByName(u"NOPE"); },
       u"Numbers: Field 'NOPE' not found"},
      {"definitions while open", nullptr,
       [](TArrayDataSet& D) { D.FieldByName(u"ID")->SetSize(3); },
       u"Numbers: Cannot perform this operation on an open dataset"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto DS = MakeNumbers(2);
    if (C.Prepare)
      C.Prepare(*DS);
    ExpectThrowsWithMessage<EDatabaseError>([&] { C.Act(*DS); }, C.Message);
  }
}

TEST(DataSetTest, FailedPostKeepsTheEditAndErrorHandlersDecide) {
  auto DS = MakeNumbers(2);
  DS->Append();
  DS->FieldByName(u"NAME")->SetAsString(u"new");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS->Post(); }, u"Field 'ID' must have a value");
  EXPECT_EQ(DS->State(), dsInsert);
  EXPECT_EQ(DS->FieldByName(u"NAME")->AsString(), u"new");
  DS->FieldByName(u"ID")->SetAsInteger(3);
  DS->Post();
  EXPECT_EQ(DS->RecordCount(), 3);

  // The error handler fixes the record and retries, or aborts silently.
  DS->Append();
  int Calls = 0;
  DS->SetOnPostError([&](TDataSet* D, EDatabaseError&, TDataAction& Action) {
    ++Calls;
    D->FieldByName(u"ID")->SetAsInteger(4);
    Action = daRetry;
  });
  DS->Post();
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Id(*DS), 4);
  DS->Append();
  DS->SetOnPostError([](TDataSet*, EDatabaseError&, TDataAction& Action) { Action = daAbort; });
  EXPECT_THROW(DS->Post(), EAbort);
  EXPECT_EQ(DS->State(), dsInsert);
  DS->Cancel();
  EXPECT_EQ(DS->RecordCount(), 4);
}

TEST(DataSetTest, FieldValuesInEachState) {
  auto DS = MakeNumbers(2);
  TField* Name = DS->FieldByName(u"NAME");
  EXPECT_EQ(Name->OldValue().AsString(), u"N1");

  DS->Edit();
  Name->SetAsString(u"edited");
  EXPECT_EQ(Name->Value().AsString(), u"edited");
  EXPECT_EQ(Name->NewValue().AsString(), u"edited");
  EXPECT_EQ(Name->OldValue().AsString(), u"N1");
  EXPECT_EQ(Name->CurValue().AsString(), u"N1");
  Name->SetNewValue(Variant(u"via new"));
  EXPECT_EQ(Name->AsString(), u"via new");
  DS->Post();
  EXPECT_EQ(Name->OldValue().AsString(), u"via new");

  DS->Insert();
  EXPECT_TRUE(Name->OldValue().IsNull());
  EXPECT_TRUE(Name->Value().IsNull());
  Name->SetAsString(u"n");
  EXPECT_EQ(Name->NewValue().AsString(), u"n");
  DS->Cancel();

  // Validation sees the new value before it is stored and can refuse it.
  std::string Seen;
  Name->SetOnValidate([&](TField* F) {
    Seen += StringToUtf8(F->AsString()) + " ";
    if (F->AsString() == u"bad")
      throw EDatabaseError(u"refused");
  });
  Name->SetOnChange([&](TField* F) { Seen += "changed:" + StringToUtf8(F->AsString()) + " "; });
  DS->Edit();
  Name->SetAsString(u"good");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Name->SetAsString(u"bad"); }, u"refused");
  EXPECT_EQ(Name->AsString(), u"good");
  EXPECT_EQ(Seen, "good changed:good bad ");
  DS->Cancel();

  DS->Close();
  EXPECT_TRUE(DS->FieldDefs()->Find(u"NAME") != nullptr);
  auto LooseHolder = MakeObject<TStringField>(nullptr);
  TStringField& Loose = *LooseHolder;
  Loose.SetFieldName(u"LOOSE");
  ExpectThrowsWithMessage<EDatabaseError>([&] { Loose.AsString(); },
                                          u"Field 'LOOSE' has no dataset");
}

TEST(DataSetTest, CalculatedAndLookupFields) {
  auto Depts = MakeObject<TArrayDataSet>(nullptr);
  Depts->FieldDefs()->Add(u"DEPT", ftInteger);
  Depts->FieldDefs()->Add(u"TITLE", ftString, 10);
  Depts->Open();
  Depts->AppendRecord({10, u"Sales"});
  Depts->AppendRecord({20, u"Research"});

  auto PeopleHolder = MakeObject<TArrayDataSet>(nullptr);

  TArrayDataSet& People = *PeopleHolder;
  People.SetName(u"People");
  People.FieldDefs()->Add(u"NAME", ftString, 10);
  People.FieldDefs()->Add(u"DEPT", ftInteger);
  // Persistent fields: the two data fields, a calculated and a lookup field.
  auto* Name = new TStringField(&People);
  Name->SetFieldName(u"NAME");
  Name->SetSize(10);
  Name->SetDataSet(&People);
  auto* Dept = new TIntegerField(&People);
  Dept->SetFieldName(u"DEPT");
  Dept->SetDataSet(&People);
  auto* Upper = new TStringField(&People);
  Upper->SetFieldName(u"UPPER");
  Upper->SetFieldKind(fkCalculated);
  Upper->SetDataSet(&People);
  auto* Title = new TStringField(&People);
  Title->SetFieldName(u"TITLE");
  Title->SetFieldKind(fkLookup);
  Title->SetLookupDataSet(Depts.get());
  Title->SetKeyFields(u"DEPT");
  Title->SetLookupKeyFields(u"DEPT");
  Title->SetLookupResultField(u"TITLE");
  Title->SetDataSet(&People);
  int Calculations = 0;
  People.SetOnCalcFields([&](TDataSet* D) {
    ++Calculations;
    EXPECT_EQ(D->State(), dsCalcFields);
    D->FieldByName(u"UPPER")->SetAsString(AnsiUpperCase(D->FieldByName(u"NAME")->AsString()));
  });
  People.Open();
  EXPECT_FALSE(People.DefaultFields());
  EXPECT_EQ(People.CalcFieldsSize(), (Upper->DataSize() + 1) + (Title->DataSize() + 1));
  EXPECT_LT(Upper->FieldNo(), 1);
  People.AppendRecord({u"ann", 10});
  People.AppendRecord({u"bob", 30});
  People.First();
  EXPECT_EQ(Upper->AsString(), u"ANN");
  EXPECT_EQ(Title->AsString(), u"Sales");
  People.Next();
  EXPECT_EQ(Upper->AsString(), u"BOB");
  EXPECT_TRUE(Title->IsNull()) << "no department 30";

  // Calculated fields follow edits, read while inserting, and refuse
  // writes of data fields while calculating.
  People.Edit();
  Dept->SetAsInteger(20);
  EXPECT_EQ(Title->AsString(), u"Research");
  Name->SetAsString(u"rob");
  EXPECT_EQ(Upper->AsString(), u"ROB");
  People.Post();
  People.Insert();
  Name->SetAsString(u"cy");
  EXPECT_EQ(Upper->AsString(), u"CY");
  EXPECT_TRUE(Upper->OldValue().IsNull());
  People.Cancel();
  People.SetOnCalcFields([](TDataSet* D) { D->FieldByName(u"NAME")->SetAsString(u"x"); });
  ExpectThrowsWithMessage<EDatabaseError>([&] { People.Refresh(); },
                                          u"People: Dataset not in edit or insert mode");
  EXPECT_GT(Calculations, 0);
  People.Close();
  EXPECT_TRUE(Name->IsNull()) << "a persistent field of a closed data set reads null";
  EXPECT_EQ(Name->AsString(), u"");

  // A lookup field without its definition cannot open.
  Title->SetLookupResultField(String());
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { People.Open(); }, u"People: Lookup information for field 'TITLE' is incomplete");
  EXPECT_FALSE(People.Active());
}

TEST(DataSetTest, FiltersAndFind) {
  auto DS = MakeNumbers(10);
  DS->SetOnFilterRecord([](TDataSet* D, bool& Accept) {
    EXPECT_EQ(D->State(), dsFilter);
    Accept = D->FieldByName(u"ID")->AsInteger() % 3 == 0;
  });
  EXPECT_EQ(DS->RecordCount(), 10) << "not filtered yet";
  DS->SetFiltered(true);
  std::string Ids;
  for (DS->First(); !DS->Eof(); DS->Next())
    Ids += std::to_string(Id(*DS)) + "@" + std::to_string(DS->RecNo()) + " ";
  EXPECT_EQ(Ids, "3@1 6@2 9@3 ");
  EXPECT_EQ(DS->RecordCount(), 3);

  // The filter text must accept as well.
  DS->SetFilterText(u"NAME = 'n6'");
  DS->SetFilterOptions({foCaseInsensitive});
  DS->First();
  EXPECT_EQ(Id(*DS), 6);
  EXPECT_EQ(DS->RecordCount(), 1);

  // Find applies the filter to an unfiltered data set for the search only.
  DS->SetOnFilterRecord(nullptr);
  DS->SetFiltered(false);
  DS->SetFilterText(u"NAME = 'N2'");
  EXPECT_EQ(DS->RecordCount(), 10);
  EXPECT_TRUE(DS->FindFirst());
  EXPECT_EQ(Id(*DS), 2);
  EXPECT_FALSE(DS->FindNext());
  EXPECT_EQ(Id(*DS), 2);
  DS->SetOnFilterRecord(
      [](TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"ID")->AsInteger() > 6; });
  DS->SetFilterText(String());
  EXPECT_TRUE(DS->FindLast());
  EXPECT_EQ(Id(*DS), 10);
  EXPECT_TRUE(DS->FindPrior());
  EXPECT_EQ(Id(*DS), 9);
  EXPECT_TRUE(DS->Found());
  DS->Next();
  EXPECT_EQ(Id(*DS), 10);
  DS->Prior();
  DS->Prior();
  EXPECT_EQ(Id(*DS), 8) << "an unfiltered data set shows every record";
}

TEST(DataSetTest, LocateAndLookup) {
  auto DS = MakeNumbers(5);
  DS->Last();
  struct Case {
    const char16_t* Fields;
    Variant Values;
    TLocateOptions Options;
    int Expected; // 0: not found
  };
  const Case Cases[] = {
      {u"ID", Variant(3), {}, 3},
      {u"NAME", Variant(u"N4"), {}, 4},
      {u"NAME", Variant(u"n4"), {}, 0},
      {u"NAME", Variant(u"n4"), {loCaseInsensitive}, 4},
      {u"NAME", Variant(u"N"), {loPartialKey}, 1},
      {u"ID;NAME", VarArrayOf({2, u"N2"}), {}, 2},
      {u"ID;NAME", VarArrayOf({2, u"N3"}), {}, 0},
      {u"ID", Null(), {}, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Fields));
    DS->Last();
    EXPECT_EQ(DS->Locate(C.Fields, C.Values, C.Options), C.Expected != 0);
    EXPECT_EQ(Id(*DS), C.Expected != 0 ? C.Expected : 5) << "a failed locate stays put";
  }

  DS->First();
  EXPECT_EQ(DS->Lookup(u"ID", Variant(4), u"NAME").AsString(), u"N4");
  const Variant Both = DS->Lookup(u"NAME", Variant(u"N5"), u"ID;NAME");
  EXPECT_EQ(VarArrayGet(Both, 0).AsInteger(), 5);
  EXPECT_EQ(VarArrayGet(Both, 1).AsString(), u"N5");
  EXPECT_TRUE(DS->Lookup(u"ID", Variant(42), u"NAME").IsNull());
  EXPECT_EQ(Id(*DS), 1) << "lookup does not move";
  EXPECT_EQ(VarArrayGet(DS->FieldValues(u"ID; NAME"), 1).AsString(), u"N1");
}

TEST(DataSetTest, NestedAdtFields) {
  auto DSHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& DS = *DSHolder;
  DS.SetName(u"Places");
  DS.FieldDefs()->Add(u"ID", ftInteger);
  TFieldDef* Addr = DS.FieldDefs()->AddFieldDef();
  Addr->SetName(u"ADDR");
  Addr->SetDataType(ftADT);
  Addr->ChildDefs()->Add(u"CITY", ftString, 12);
  Addr->ChildDefs()->Add(u"ZIP", ftInteger);
  DS.FieldDefs()->Add(u"NOTE", ftString, 5);

  TFieldDefList* Flat = DS.FieldDefList();
  std::string Names;
  for (int I = 0; I < Flat->Count(); ++I)
    Names += StringToUtf8(Flat->FullNames(I)) + "#" +
             std::to_string(Flat->FieldDefs(I)->FieldNo()) + " ";
  EXPECT_EQ(Names, "ID#1 ADDR#2 ADDR.CITY#3 ADDR.ZIP#4 NOTE#5 ");

  DS.Open();
  EXPECT_EQ(DS.FieldCount(), 3) << "children belong to their parent";
  EXPECT_EQ(DS.FieldList()->Count(), 5);
  auto* AddrField = dynamic_cast<TADTField*>(DS.FieldByName(u"ADDR"));
  ASSERT_NE(AddrField, nullptr);
  TField* City = DS.FieldByName(u"ADDR.CITY");
  EXPECT_EQ(City->ParentField(), AddrField);
  EXPECT_EQ(City->FullName(), u"ADDR.CITY");
  EXPECT_EQ(City->FieldNo(), 3);
  EXPECT_EQ(DS.FieldByNumber(4)->FullName(), u"ADDR.ZIP");

  DS.Append();
  EXPECT_TRUE(AddrField->IsNull());
  AddrField->SetValue(VarArrayOf({u"Paris", 75001}));
  DS.FieldByName(u"ID")->SetAsInteger(1);
  DS.Post();
  DS.AppendRecord({2});
  DS.First();
  EXPECT_EQ(AddrField->AsString(), u"(Paris, 75001)");
  EXPECT_EQ(DS.FieldByName(u"ADDR.ZIP")->AsInteger(), 75001);
  EXPECT_FALSE(AddrField->IsNull());
  DS.Next();
  EXPECT_TRUE(AddrField->IsNull());
  EXPECT_TRUE(AddrField->Value().IsNull());
  DS.Edit();
  AddrField->SetFieldValues(0, Variant(u"Lyon"));
  DS.Post();
  EXPECT_EQ(AddrField->AsString(), u"(Lyon, )");
  DS.Close();
  EXPECT_EQ(DS.FieldList()->Count(), 0);
}

TEST(DataSetTest, NestedDataSetsFollowTheirParentsScrolls) {
  // A nested data set that counts the parent's scrolls it hears.
  class TNested : public TArrayDataSet {
  public:
    using TArrayDataSet::TArrayDataSet;
    int ParentScrolls = 0;
    void DataEvent(TDataEvent Event, NativeInt Info) override {
      ParentScrolls += Event == deParentScroll;
      TArrayDataSet::DataEvent(Event, Info);
    }
  };
  auto Parent = MakeObject<TArrayDataSet>(nullptr);
  Parent->FieldDefs()->Add(u"ID", ftInteger);
  Parent->FieldDefs()->Add(u"LINES", ftDataSet);
  Parent->Open();
  Parent->AppendRecord({1});
  Parent->AppendRecord({2});
  auto* Lines = dynamic_cast<TDataSetField*>(Parent->FieldByName(u"LINES"));
  ASSERT_NE(Lines, nullptr);

  auto NestedHolder = MakeObject<TNested>(nullptr);

  TNested& Nested = *NestedHolder;
  Nested.FieldDefs()->Add(u"QTY", ftInteger);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Parent->SetDataSetField(Lines); },
                                          u"Circular datalinks are not allowed");
  Nested.SetDataSetField(Lines);
  EXPECT_EQ(Lines->NestedDataSet(), &Nested);
  ASSERT_EQ(Parent->NestedDataSets().size(), 1u);
  Nested.Open();
  Parent->First();
  Parent->Next();
  EXPECT_EQ(Nested.ParentScrolls, 2);

  // Whichever goes first, the other forgets it.
  Nested.Close();
  Parent.reset();
  EXPECT_EQ(Nested.DataSetField(), nullptr);
}

TEST(DataSetTest, BlobFieldsGoThroughStreams) {
  auto DSHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& DS = *DSHolder;
  DS.SetName(u"Files");
  DS.FieldDefs()->Add(u"ID", ftInteger);
  DS.FieldDefs()->Add(u"DATA", ftBlob);
  DS.FieldDefs()->Add(u"TEXT", ftMemo);
  DS.Open();
  auto* Data = dynamic_cast<TBlobField*>(DS.FieldByName(u"DATA"));
  ASSERT_NE(Data, nullptr);
  EXPECT_TRUE(Data->IsBlob());
  DS.Append();
  DS.FieldByName(u"ID")->SetAsInteger(1);
  EXPECT_TRUE(Data->IsNull());
  Data->SetAsBytes({1, 2, 0, 3});
  EXPECT_TRUE(Data->Modified());
  DS.FieldByName(u"TEXT")->SetAsString(u"line");
  DS.Post();
  Data->SetModified(false);
  EXPECT_EQ(Data->AsBytes(), (TBytes{1, 2, 0, 3}));
  EXPECT_EQ(Data->BlobSize(), 4);
  EXPECT_EQ(DS.FieldByName(u"TEXT")->AsString(), u"line");
  EXPECT_EQ(VarType(DS.FieldByName(u"TEXT")->Value()), varString);

  TMemoryStream Out;
  Data->SaveToStream(Out);
  EXPECT_EQ(Out.Size(), 4);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DS.CreateBlobStream(Data, bmWrite); },
                                          u"Files: Dataset not in edit or insert mode");

  DS.Edit();
  {
    std::unique_ptr<TStream> Stream = DS.CreateBlobStream(Data, bmReadWrite);
    Stream->Seek(int64_t(0), soEnd);
    const uint8_t More[] = {9, 9};
    Stream->WriteBuffer(More, 2);
  }
  EXPECT_EQ(Data->AsBytes(), (TBytes{1, 2, 0, 3, 9, 9}));
  DS.Cancel();
  EXPECT_EQ(Data->AsBytes(), (TBytes{1, 2, 0, 3})) << "cancel keeps the stored value";
  DS.Edit();
  Data->Clear();
  EXPECT_TRUE(Data->IsNull());
  DS.Post();
  EXPECT_TRUE(Data->AsBytes().empty());
}

TEST(DataSetTest, RecordChecksAndProviderAnswersOfAPlainDataSet) {
  auto DS = MakeNumbers(2);
  TCheckConstraint* Check = DS->Constraints()->Add();
  Check->SetCustomConstraint(u"ID > 0");
  Check->SetErrorMessage(u"ID must be positive");
  auto CopyHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& Copy = *CopyHolder;
  Copy.SetConstraints(DS->Constraints());
  ASSERT_EQ(Copy.Constraints()->Count(), 1);
  EXPECT_EQ(Copy.Constraints()->Items(0)->CustomConstraint(), u"ID > 0");
  EXPECT_EQ(Copy.Constraints()->Items(0)->ErrorMessage(), u"ID must be positive");
  EXPECT_EQ(Copy.Constraints()->Items(0)->DisplayName(), u"ID > 0");

  // A data set that runs no SQL refuses what needs SQL and answers nothing.
  EXPECT_EQ(DS->ProviderGetKeyFields(), u"");
  DS->FieldByName(u"ID")->SetProviderFlags({pfInWhere, pfInKey});
  DS->FieldByName(u"NAME")->SetProviderFlags({pfInKey});
  EXPECT_EQ(DS->ProviderGetKeyFields(), u"ID;NAME");
  EXPECT_FALSE(DS->ProviderUpdateRecord(ukModify, &Copy)) << "left to the provider";
  DS->ProviderSetCommandText(String());
  TParams None;
  DS->ProviderSetParams(&None);
  TParams One;
  One.CreateParam(ftInteger, u"P", ptInput);
  TObjectPtr<TDataSet> Rows;
  const std::function<void()> Refused[] = {
      [&] { DS->ProviderExecuteStatement(u"select 1", &None); },
      [&] { DS->ProviderExecuteStatement(u"select 1", &None, Rows); },
      [&] { DS->ProviderExecuteStatement(u"select 1", &None, nullptr); },
      [&] { DS->ProviderExecute(); },
      [&] { DS->ProviderSetCommandText(u"select 1"); },
      [&] { DS->ProviderSetParams(&One); },
  };
  for (const auto& Act : Refused)
    ExpectThrowsWithMessage<EDatabaseError>(Act, u"Numbers: SQL is not supported by this dataset");
}

TEST(DataSetTest, DataSourcesRefuseCircularLinks) {
  auto AHolder = MakeObject<TArrayDataSet>(nullptr);
  TArrayDataSet& A = *AHolder;
  A.SetName(u"A");
  auto SourceHolder = MakeObject<TDataSource>(nullptr);
  TDataSource& Source = *SourceHolder;
  Source.SetDataSet(&A);
  EXPECT_TRUE(A.IsLinkedTo(&Source));
  EXPECT_FALSE(Source.IsLinkedTo(&A)) << "A follows no master";

  // A detail that follows Source may not become Source's data set.
  class TDetail : public TArrayDataSet {
  public:
    using TArrayDataSet::TArrayDataSet;
    TDataSource* Master = nullptr;

  protected:
    TDataSource* GetDataSource() override { return Master; }
  };
  auto DetailHolder = MakeObject<TDetail>(nullptr);
  TDetail& Detail = *DetailHolder;
  Detail.Master = &Source;
  EXPECT_TRUE(Source.IsLinkedTo(&Detail));
  ExpectThrowsWithMessage<EDatabaseError>([&] { Source.SetDataSet(&Detail); },
                                          u"Circular datalinks are not allowed");
  EXPECT_EQ(Source.DataSet(), &A);
}

} // namespace
} // namespace renovo

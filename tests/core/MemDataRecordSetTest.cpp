// Tests of the record-set contract through the test provider: the order of
// the prepare, open and close steps, descriptor set-up with unique names, the
// clean-up of an open that fails at any step, editing, posting and
// cancelling, and the base answers of navigation, bookmarks and cached
// updates.
#include "core/Blobs.h"
#include "core/MemData.h"
#include "rtl/RtlConsts.h"
#include "testing/TestRecordSet.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace renovo {
namespace {

using TCalls = std::vector<std::string>;

std::vector<std::string> FieldNames(const TData& Data) {
  std::vector<std::string> Names;
  for (int I = 0; I < Data.Fields()->Count(); ++I)
    Names.push_back(StringToUtf8(Data.Fields()->Items(I)->Name()));
  return Names;
}

// Logs the events that report descriptor changes into the provider's calls.
void LogEvents(TTestRecordSet& Data) {
  Data.SetOnFieldsChanged([&Data] { Data.Log("OnFieldsChanged"); });
  Data.SetOnGetCachedFields([&Data] { Data.Log("OnGetCachedFields"); });
}

TEST(MemDataRecordSetTest, PrepareOpenAndCloseRunTheContractInOrder) {
  TTestRecordSet Data;
  Data.SetColumns({{u"ID", dtInt32}, {u"NAME", dtAStr, 10}});
  Data.AddRow({Variant(1), Variant(u"one")});
  Data.AddRow({Variant(2), Variant(u"two")});
  LogEvents(Data);

  Data.Prepare();
  EXPECT_TRUE(Data.Prepared());
  EXPECT_FALSE(Data.Active());
  Data.Open();
  // Clearing the old descriptors before the provider describes is not
  // reported: OnFieldsChanged comes once, with the new ones in place.
  EXPECT_EQ(Data.Calls(),
            (TCalls{"InternalPrepare", "InitData", "InternalOpen", "CreateFieldDescs",
                    "OnGetCachedFields", "InitRecordSize", "OnFieldsChanged", "Fetch"}));
  EXPECT_TRUE(Data.Active());
  EXPECT_EQ(Data.RecordCount(), 2);
  EXPECT_EQ(FieldNames(Data), (std::vector<std::string>{"ID", "NAME"}));
  EXPECT_EQ(Data.RecordSize(), 4 + 11 + 2 + 1);
  EXPECT_TRUE(Data.CursorOpen());

  Data.ClearCalls();
  Data.Open(); // already active: nothing
  EXPECT_TRUE(Data.Calls().empty());

  // Prepared: the descriptors outlive the close.
  Data.Close();
  EXPECT_EQ(Data.Calls(), (TCalls{"InternalClose", "FreeData"}));
  EXPECT_FALSE(Data.Active());
  EXPECT_FALSE(Data.CursorOpen());
  EXPECT_EQ(Data.RecordCount(), 0);
  EXPECT_EQ(Data.RowsHeld(), 0);
  EXPECT_EQ(Data.Fields()->Count(), 2);

  Data.ClearCalls();
  Data.UnPrepare();
  EXPECT_EQ(Data.Calls(), (TCalls{"OnFieldsChanged", "InternalUnPrepare"}));
  EXPECT_FALSE(Data.Prepared());
  EXPECT_EQ(Data.Fields()->Count(), 0);
  Data.ClearCalls();
  Data.UnPrepare(); // not prepared: nothing
  EXPECT_TRUE(Data.Calls().empty());

  // Open needs no Prepare; unprepared, Close drops the descriptors.
  Data.Open();
  Data.ClearCalls();
  Data.Reopen();
  EXPECT_EQ(Data.Calls(), (TCalls{"InternalClose", "FreeData", "OnFieldsChanged", "InitData",
                                  "InternalOpen", "CreateFieldDescs", "OnGetCachedFields",
                                  "InitRecordSize", "OnFieldsChanged", "Fetch"}));
  Data.Close();
  EXPECT_EQ(Data.Fields()->Count(), 0);
  EXPECT_EQ(Data.RecordSize(), 0);
}

TEST(MemDataRecordSetTest, WithoutAutoInitFieldsTheOwnerKeepsTheDescriptors) {
  TTestRecordSet Data;
  Data.SetColumns({{u"ID", dtInt32}});
  Data.AddRow({Variant(7)});
  Data.SetAutoInitFields(false);
  std::unique_ptr<TFieldDesc> Desc = Data.CreateFieldDesc();
  Desc->SetName(u"OWN");
  Desc->SetDataType(dtInt32);
  Desc->SetSize(4);
  Desc->SetFieldNo(1);
  Data.Fields()->Add(std::move(Desc));
  Data.ExplicitInitFields();
  EXPECT_EQ(Data.RecordSize(), 6);

  Data.Open();
  EXPECT_EQ(Data.Calls(),
            (TCalls{"InitRecordSize", "InitData", "InternalOpen", "InitRecordSize", "Fetch"}));
  EXPECT_EQ(FieldNames(Data), (std::vector<std::string>{"OWN"}));
  Variant Value;
  Data.GetFieldAsVariant(Data.FieldByName(u"OWN"), Data.Row(0), Value);
  EXPECT_EQ(Value.AsInteger(), 7);
  Data.Close();
  EXPECT_EQ(FieldNames(Data), (std::vector<std::string>{"OWN"}));
}

TEST(MemDataRecordSetTest, DuplicateNamesAreMadeUnique) {
  struct Case {
    std::vector<const char16_t*> Names;
    std::vector<std::string> Expected;
  };
  const Case Cases[] = {
      {{u"ID", u"Id", u"NAME"}, {"ID", "Id_1", "NAME"}},
      {{u"ID", u"ID", u"ID_1"}, {"ID", "ID_2", "ID_1"}},
      {{u"ID_1", u"ID", u"ID"}, {"ID_1", "ID", "ID_2"}},
      {{u"", u""}, {"_0", "_1"}},
      {{u"ID", u"ID", u"ID"}, {"ID", "ID_1", "ID_2"}},
      {{u"A", u"B", u"a", u"b"}, {"A", "B", "a_1", "b_1"}},
      {{u"NAME_1", u"NAME", u"NAME", u"NAME_2", u"NAME"},
       {"NAME_1", "NAME", "NAME_3", "NAME_2", "NAME_4"}},
      // A lone empty name does not start the run of the names after it.
      {{u"", u"ID", u"ID"}, {"_0", "ID", "ID_1"}},
      {{u"X", u"Y"}, {"X", "Y"}},
  };
  for (const Case& C : Cases) {
    std::string Trace;
    for (const char16_t* Name : C.Names)
      Trace += "[" + StringToUtf8(Name) + "]";
    SCOPED_TRACE(Trace);
    TTestRecordSet Data;
    std::vector<TTestColumn> Columns;
    for (const char16_t* Name : C.Names)
      Columns.push_back({Name, dtInt32});
    Data.SetColumns(Columns);
    Data.Open();
    EXPECT_EQ(FieldNames(Data), C.Expected);
    for (int I = 0; I < Data.Fields()->Count(); ++I)
      EXPECT_FALSE(Data.Fields()->Items(I)->Reserved());
  }
}

TEST(MemDataRecordSetTest, ChildFieldsKeepTheirAttributeNames) {
  TSharedRef<TTestObjectType> Type(new TTestObjectType(u"T", dtObject));
  Type->Add(u"NAME", dtAStr);
  TTestRecordSet Data;
  Data.SetColumns({{u"NAME", dtAStr, 10}, {u"P", dtObject, 0, 0, false, Type.Get()}});
  Data.Open();
  EXPECT_EQ(FieldNames(Data), (std::vector<std::string>{"NAME", "P", "NAME"}));
  EXPECT_FALSE(Data.FindField(u"NAME")->HasParent());
  EXPECT_TRUE(Data.FindField(u"P.NAME")->HasParent());
}

// A result set with a value of every kind of storage: in the record, in the
// string heap, a blob, a Variant object and a provider object, plus a cached
// field the owner adds.
class TFullResult {
public:
  TFullResult() : FType(new TTestObjectType(u"PERSON_T", dtObject)) {
    FType->Add(u"NAME", dtAStr);
    FType->Add(u"AGE", dtInt32);
    FObject = TSharedRef<TTestDBObject>(new TTestDBObject(FType.Get()));
  }

  void Setup(TTestRecordSet& Data) {
    Data.SetColumns({{u"ID", dtInt32},
                     {u"NAME", dtExtAStr, 20},
                     {u"MEMO", dtMemo},
                     {u"V", dtVariant},
                     {u"P", dtObject, 0, 0, false, FType.Get()},
                     {u"ID", dtInt32}});
    Variant Obj;
    FObject->ToVariant(Obj);
    for (int I = 1; I <= 3; ++I)
      Data.AddRow(
          {Variant(I), Variant(u"name"), Variant(u"memo text"), Variant(2.5), Obj, Variant(I)});
    Data.SetOnGetCachedFields([&Data] {
      std::unique_ptr<TFieldDesc> Desc = Data.CreateFieldDesc();
      Desc->SetName(u"CACHED");
      Desc->SetDataType(dtExtWStr);
      Desc->SetSize(SizeOfHandle);
      Desc->SetFieldNo(static_cast<uint16_t>(Data.Fields()->Count() + 1));
      Desc->SetFieldDescKind(fdkCached);
      Data.Fields()->Add(std::move(Desc));
    });
  }

  int TypeRefs() const { return FType->RefCount(); }
  int ObjectRefs() const { return FObject->RefCount(); }

private:
  TSharedRef<TTestObjectType> FType;
  TSharedRef<TTestDBObject> FObject;
};

TEST(MemDataRecordSetTest, OpenFailingAtAnyStepLeavesNothingBehind) {
  for (const bool Prepared : {false, true}) {
    SCOPED_TRACE(Prepared ? "prepared" : "not prepared");
    TFullResult Result;
    const int TypeRefs = Result.TypeRefs();
    const int ObjectRefs = Result.ObjectRefs();
    int FullFieldCount = 0;
    for (int FailAt = 1;; ++FailAt) {
      SCOPED_TRACE("fault at step " + std::to_string(FailAt));
      TTestRecordSet Data;
      Result.Setup(Data);
      if (Prepared)
        Data.Prepare();
      Data.ResetSteps();
      Data.SetFailAt(FailAt);
      bool Opened = false;
      try {
        Data.Open();
        Opened = true;
      } catch (const EDatabaseError& E) {
        EXPECT_EQ(StringToUtf8(E.Message()), "fault at step " + std::to_string(FailAt));
      }
      if (Opened) {
        FullFieldCount = Data.Fields()->Count();
        EXPECT_EQ(FullFieldCount, 9); // six columns, two attributes, the cached field
        EXPECT_EQ(Data.RowsHeld(), 3);
        EXPECT_EQ(Result.ObjectRefs(), ObjectRefs + 3);
        EXPECT_GE(FailAt, 12);
        break;
      }
      EXPECT_FALSE(Data.Active());
      EXPECT_FALSE(Data.CursorOpen());
      EXPECT_EQ(Data.RowsHeld(), 0);
      EXPECT_EQ(Data.RecordCount(), 0);
      EXPECT_TRUE(Data.Bof());
      EXPECT_TRUE(Data.Eof());
      // Descriptors are all there (kept by a prepared record set) or none.
      if (Prepared && Data.Fields()->Count() != 0)
        EXPECT_EQ(Data.Fields()->Count(), 9);
      else
        EXPECT_EQ(Data.Fields()->Count(), 0);
      if (Data.Fields()->Count() == 0) {
        EXPECT_EQ(Data.RecordSize(), 0);
        EXPECT_EQ(Result.TypeRefs(), TypeRefs); // no descriptor holds the type
      }
      EXPECT_EQ(Result.ObjectRefs(), ObjectRefs); // no record holds the object

      // The record set opens afterwards as if nothing had happened.
      Data.SetFailAt(0);
      Data.Open();
      EXPECT_EQ(Data.Fields()->Count(), 9);
      EXPECT_EQ(Data.RecordCount(), 3);
      Variant Name;
      Data.GetFieldAsVariant(Data.FieldByName(u"NAME"), Data.Row(2), Name);
      EXPECT_EQ(StringToUtf8(Name.AsString()), "name");
    }
    EXPECT_EQ(Result.ObjectRefs(), ObjectRefs);
  }
}

TEST(MemDataRecordSetTest, CloseEndsInactiveWhenTheProviderFails) {
  TFullResult Result;
  TTestRecordSet Data;
  Result.Setup(Data);
  LogEvents(Data);
  Data.Open();
  Data.ClearCalls();
  Data.SetFailAt(Data.Steps() + 1);
  ExpectThrowsWithMessage<EDatabaseError>([&] { Data.Close(); },
                                          u"fault at step " + IntToStr(Data.Steps() + 1));
  // The clean-up ran before the provider's error reached the caller.
  EXPECT_EQ(Data.Calls(), (TCalls{"InternalClose", "FreeData", "OnFieldsChanged"}));
  EXPECT_FALSE(Data.Active());
  EXPECT_EQ(Data.RowsHeld(), 0);
  EXPECT_EQ(Data.Fields()->Count(), 0);
  Data.Open();
  EXPECT_TRUE(Data.Active());
}

TEST(MemDataRecordSetTest, AFailingEventDuringCleanUpDoesNotHideTheProviderError) {
  TTestRecordSet Data;
  Data.SetColumns({{u"ID", dtInt32}});
  Data.AddRow({Variant(1)});
  Data.Open();
  Data.SetOnFieldsChanged([] { throw EDatabaseError(u"from the event"); });
  Data.SetFailAt(Data.Steps() + 1); // InternalClose
  ExpectThrowsWithMessage<EDatabaseError>([&] { Data.Close(); },
                                          u"fault at step " + IntToStr(Data.Steps() + 1));
  EXPECT_EQ(Data.Fields()->Count(), 0);
  // Without a provider error the event's own error reaches the caller.
  Data.SetOnFieldsChanged(nullptr);
  Data.Open();
  Data.SetOnFieldsChanged([] { throw EDatabaseError(u"from the event"); });
  ExpectThrowsWithMessage<EDatabaseError>([&] { Data.Close(); }, u"from the event");
  EXPECT_FALSE(Data.Active());
}

TEST(MemDataRecordSetTest, DestroyingAnOpenRecordSetClosesWithoutEvents) {
  TFullResult Result;
  const int ObjectRefs = Result.ObjectRefs();
  {
    TTestRecordSet Data;
    Result.Setup(Data);
    Data.Open();
    Data.SetOnFieldsChanged([] { ADD_FAILURE() << "no event while destroyed"; });
    Data.SetFailAt(Data.Steps() + 1); // the provider's close fails too
  }
  EXPECT_EQ(Result.ObjectRefs(), ObjectRefs);
}

// ---------------------------------------------------------------------------
// Editing

class MemDataEditTest : public testing::Test {
protected:
  void SetUp() override {
    Data.SetColumns({{u"NAME", dtExtAStr, 20}, {u"MEMO", dtMemo}, {u"V", dtVariant}});
    Data.AddRow({Variant(u"one"), Variant(u"memo"), Variant(5)});
    Data.Open();
    Name = Data.FieldByName(u"NAME");
    Memo = Data.FieldByName(u"MEMO");
    V = Data.FieldByName(u"V");
    Data.AllocRecBuf(Buf);
    Data.SetRecordNo(1);
    Data.GetRecord(Buf);
  }
  void TearDown() override { Data.FreeRecBuf(Buf); }

  std::string Text(TFieldDesc* Field, void* RecBuf, bool UseRollback = false) {
    Variant Value;
    Data.GetFieldAsVariant(Field, RecBuf, Value, UseRollback);
    return StringToUtf8(Value.AsString());
  }
  void* Stored() { return Data.Row(0); }

  TTestRecordSet Data;
  TFieldDesc* Name = nullptr;
  TFieldDesc* Memo = nullptr;
  TFieldDesc* V = nullptr;
  void* Buf = nullptr;
};

TEST_F(MemDataEditTest, EditGivesTheStoredRecordCopiesAndPostStoresTheEdit) {
  Data.EditRecord(Buf);
  const int NameSlot = Name->Offset();
  EXPECT_NE(Marshal::ReadIntPtr(static_cast<uint8_t*>(Stored()) + NameSlot),
            Marshal::ReadIntPtr(static_cast<uint8_t*>(Buf) + NameSlot));
  // The blob is shared; a change keeps the old value in its rollback copy.
  EXPECT_EQ(Data.GetBlob(Memo, Stored()), Data.GetBlob(Memo, Buf));

  Data.PutFieldAsVariant(Name, Buf, Variant(u"two"));
  Data.PutFieldAsVariant(Memo, Buf, Variant(u"new memo"));
  Data.PutFieldAsVariant(V, Buf, Variant(6));
  EXPECT_EQ(Text(Name, Stored()), "one");
  EXPECT_EQ(Text(V, Stored()), "5");
  EXPECT_EQ(Text(Memo, Stored(), /*UseRollback=*/true), "memo");

  bool RollbackDuringUpdate = false;
  Data.SetOnUpdate([&] { RollbackDuringUpdate = Data.FilterUseRollBack(); });
  Data.PostRecord(Buf);
  EXPECT_TRUE(RollbackDuringUpdate);
  EXPECT_FALSE(Data.FilterUseRollBack());
  EXPECT_EQ(Text(Name, Stored()), "two");
  EXPECT_EQ(Text(V, Stored()), "6");
  EXPECT_EQ(Text(Memo, Stored()), "new memo");
  EXPECT_FALSE(Data.GetBlob(Memo, Stored())->CanRollback());
}

TEST_F(MemDataEditTest, CancelRestoresTheBlobAndReleasesTheEdit) {
  Data.EditRecord(Buf);
  Data.PutFieldAsVariant(Name, Buf, Variant(u"changed"));
  Data.WriteBlob(Memo, Buf, 0, 3, "new", /*TrueUnicode=*/false);
  Data.CancelRecord(Buf);
  EXPECT_EQ(Text(Name, Stored()), "one");
  EXPECT_EQ(Text(Memo, Stored()), "memo");
  EXPECT_FALSE(Data.GetBlob(Memo, Stored())->CanRollback());
  // The edit buffer's own values are gone: nothing is left for it to free.
  EXPECT_EQ(Marshal::ReadIntPtr(static_cast<uint8_t*>(Buf) + Name->Offset()), nullptr);
}

TEST_F(MemDataEditTest, AFailedUpdateReleasesNothing) {
  Data.EditRecord(Buf);
  Data.PutFieldAsVariant(Name, Buf, Variant(u"two"));
  Data.SetOnUpdate([] { throw EDatabaseError(u"refused"); });
  ExpectThrowsWithMessage<EDatabaseError>([&] { Data.PostRecord(Buf); }, u"refused");
  EXPECT_FALSE(Data.FilterUseRollBack());
  // The stored record still owns its values (the sanitizers see any misuse).
  EXPECT_EQ(Text(Name, Stored()), "one");
  EXPECT_EQ(Text(V, Stored()), "5");
  Data.CancelRecord(Buf);
}

TEST_F(MemDataEditTest, AppendBlankRecordAddsANullRecord) {
  Data.AppendBlankRecord();
  ASSERT_EQ(Data.RowsHeld(), 2);
  EXPECT_EQ(Data.RecordCount(), 2);
  for (TFieldDesc* Field : {Name, Memo, V})
    EXPECT_TRUE(Data.GetNull(Field, Data.Row(1)));
  Data.DeleteRecord();
  EXPECT_EQ(Data.RowsHeld(), 1);
}

// ---------------------------------------------------------------------------
// Base answers

TEST(MemDataRecordSetTest, BaseRecordOperationsAreAbstract) {
  TData Data;
  void* Buf = nullptr;
  const std::function<void()> Calls[] = {
      [&] { Data.GetRecord(Buf); },      [&] { Data.GetNextRecord(Buf); },
      [&] { Data.GetPriorRecord(Buf); }, [&] { Data.PutRecord(Buf); },
      [&] { Data.AppendRecord(Buf); },   [&] { Data.InsertRecord(Buf); },
      [&] { Data.UpdateRecord(Buf); },   [&] { Data.DeleteRecord(); },
  };
  for (const auto& Call : Calls)
    ExpectThrowsWithMessage<EAbstractError>(Call, u"Abstract Error");
}

TEST(MemDataRecordSetTest, BaseNavigationAndBookmarks) {
  TData Data;
  EXPECT_TRUE(Data.Bof());
  EXPECT_TRUE(Data.Eof());
  EXPECT_EQ(Data.RecordNo(), -1);
  Data.SetToEnd();
  EXPECT_TRUE(Data.Eof());
  EXPECT_FALSE(Data.Bof());
  Data.SetToBegin();
  EXPECT_TRUE(Data.Bof());
  EXPECT_FALSE(Data.Eof());

  TRecBookmark B3;
  B3.Order = 3;
  TRecBookmark B7;
  B7.Order = 7;
  TRecBookmark None;
  EXPECT_EQ(Data.CompareBookmarks(nullptr, &B3), 1);
  EXPECT_EQ(Data.CompareBookmarks(&B3, nullptr), -1);
  EXPECT_EQ(Data.CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_EQ(Data.CompareBookmarks(&B3, &B7), -1);
  EXPECT_EQ(Data.CompareBookmarks(&B7, &B3), 1);
  EXPECT_EQ(Data.CompareBookmarks(&B7, &B7), 0);
  EXPECT_TRUE(Data.BookmarkValid(&B3));
  EXPECT_FALSE(Data.BookmarkValid(&None));
  EXPECT_FALSE(Data.BookmarkValid(nullptr));
  Data.GetBookmark(&B3);
  EXPECT_EQ(B3.Order, -1);

  // A provider's numbering carries the bookmark.
  TTestRecordSet Rows;
  Rows.SetColumns({{u"ID", dtInt32}});
  for (int I = 1; I <= 3; ++I)
    Rows.AddRow({Variant(I)});
  Rows.Open();
  Rows.SetToBookmark(&B7); // no seventh record: stays
  Rows.SetToBookmark(&None);
  EXPECT_EQ(Rows.RecordNo(), 0);
  TRecBookmark Second;
  Second.Order = 2;
  Rows.SetToBookmark(&Second);
  EXPECT_EQ(Rows.RecordNo(), 2);
  TRecBookmark Taken;
  Rows.GetBookmark(&Taken);
  EXPECT_EQ(Taken.Order, 2);
  EXPECT_EQ(sizeof(TRecBookmark), 8u + sizeof(void*));
}

// Counts the cached-update operations the base calls.
class TCachingData : public TData {
public:
  void CancelUpdates() override { ++Cancelled; }
  int Cancelled = 0;
};

TEST(MemDataRecordSetTest, CachedUpdatesAndEvents) {
  TCachingData Data;
  EXPECT_FALSE(Data.IsFiltered());
  Data.SetCachedUpdates(true);
  EXPECT_EQ(Data.Cancelled, 0);
  EXPECT_TRUE(Data.IsFiltered());
  const TItemTypes Shown{isUnmodified, isUpdated, isAppended};
  EXPECT_EQ(Data.FilterItemTypes(), Shown);
  // Switching the mode off discards what is pending.
  Data.SetCachedUpdates(false);
  EXPECT_EQ(Data.Cancelled, 1);
  Data.SetCachedUpdates(false);
  EXPECT_EQ(Data.Cancelled, 1);
  EXPECT_FALSE(Data.IsFiltered());
  Data.SetFilterMDFunc([](void*) { return true; });
  EXPECT_TRUE(Data.IsFiltered());

  std::vector<std::string> Fired;
  Data.SetOnApplyRecord([&](TUpdateRecKind Kind, TUpdateRecAction& Action, bool LastItem) {
    Fired.push_back("apply " + std::to_string(Kind) + (LastItem ? " last" : ""));
    Action = urApplied;
  });
  Data.SetAfterApplyUpdates([&] { Fired.push_back("after"); });
  Data.SetOnAppend([&] { Fired.push_back("append"); });
  Data.SetOnCacheCanceled([&] { Fired.push_back("canceled"); });
  TUpdateRecAction Action = urNone;
  Data.ApplyRecord(ukDelete, Action, /*LastItem=*/true);
  EXPECT_EQ(Action, urApplied);
  Data.DoAfterApplyUpdates();
  Data.DoOnAppend();
  Data.DoOnDelete(); // not assigned: nothing
  Data.DoOnCacheCanceled();
  EXPECT_EQ(Fired, (std::vector<std::string>{"apply 2 last", "after", "append", "canceled"}));
  EXPECT_FALSE(Data.UpdatesPending());
  EXPECT_EQ(Data.GetUpdateStatus(), isUnmodified);
  EXPECT_EQ(Data.GetUpdateResult(), urNone);
}

std::vector<std::string> HookCalls;

TEST(MemDataRecordSetTest, HostHooksAndRaiseException) {
  String Name = u"x";
  GetHostApplicationName(Name);
  EXPECT_TRUE(Name.empty());
  NotifyWaitStart(); // no hooks: nothing
  NotifyWaitStop();
  StartWaitProc = [] { HookCalls.push_back("start"); };
  StopWaitProc = [] { HookCalls.push_back("stop"); };
  HostApplicationNameFunc = []() -> String { return u"host"; };
  NotifyWaitStart();
  NotifyWaitStop();
  GetHostApplicationName(Name);
  InitializeMemData();
  NotifyWaitStart();
  EXPECT_EQ(HookCalls, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(StringToUtf8(Name), "host");
  ExpectThrowsWithMessage<EDatabaseError>([] { RaiseException(u"plain message"); },
                                          u"plain message");
}

} // namespace
} // namespace renovo

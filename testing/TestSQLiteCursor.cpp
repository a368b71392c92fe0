// testing/TestSQLiteCursor.cpp - the test provider's cursors: the cursor
// object, the command's cursor statement and given cursor, the record set's
// CURSOR columns, and the universal parameter's cursor object.
#include "core/CLRClasses.h"
#include "rtl/Params.h"
#include "rtl/ScopeExit.h"
#include "testing/TestSQLiteProvider.h"

#include <sqlite3.h>

#include <cctype>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(TSQLiteCursor, TCRCursor)

// ---------------------------------------------------------------------------
// TSQLiteCursor

TSQLiteCursor::TSQLiteCursor() = default;

TSQLiteCursor::~TSQLiteCursor() {
  sqlite3_finalize(FStmt);
}

void TSQLiteCursor::Open(sqlite3* Handle, sqlite3_stmt* Stmt) {
  sqlite3_finalize(std::exchange(FStmt, Stmt));
  FHandle = Handle;
  FState = csExecuted;
}

bool TSQLiteCursor::CanFetch() {
  return FState == csExecuted || FState == csFetching;
}

void TSQLiteCursor::Disconnect() {
  sqlite3_finalize(std::exchange(FStmt, nullptr));
  FHandle = nullptr;
  FState = csInactive;
}

void TSQLiteCursor::Finish() {
  if (FStmt)
    sqlite3_reset(FStmt);
  if (FState != csInactive)
    FState = csFetched;
}

// ---------------------------------------------------------------------------
// Cursor statements

// A new statement over Text on Conn's database, which must be one statement
// that returns rows (What names the text in the error); nullptr when the
// error hook kept SQLite's error.
static sqlite3_stmt* PrepareCursorStatement(TSQLiteConnection* Conn, const char* Text,
                                            const String& What) {
  sqlite3_stmt* Stmt = nullptr;
  const char* Tail = nullptr;
  const int Code = sqlite3_prepare_v2(Conn->Handle(), Text, -1, &Stmt, &Tail);
  auto Discard = ScopeExit([&] { sqlite3_finalize(Stmt); });
  if (Conn->Check(Code) != SQLITE_OK)
    return nullptr;
  while (Tail && (std::isspace(static_cast<unsigned char>(*Tail)) || *Tail == ';'))
    ++Tail;
  if (!Stmt || sqlite3_column_count(Stmt) == 0 || (Tail && *Tail))
    throw ESQLiteError(SQLITE_MISUSE, What + u" is not one statement that returns rows");
  Discard.Release();
  return Stmt;
}

// The cursor of a cursor descriptor: the one it holds, or a new one it then
// holds. Raises when it is no cursor descriptor or holds another object.
static TSQLiteCursor* CursorOf(TParamDesc* Param) {
  if (Param->GetDataType() != dtCursor)
    throw ESQLiteError(SQLITE_MISUSE, u"parameter " + Param->GetName() + u" is not a cursor");
  TSharedObject* Held = Param->GetObject();
  auto* Cursor = dynamic_cast<TSQLiteCursor*>(Held);
  if (Held && !Cursor)
    throw ESQLiteError(SQLITE_MISUSE, u"parameter " + Param->GetName() + u" holds no cursor");
  if (!Cursor) {
    Cursor = new TSQLiteCursor();
    Param->SetItemObject(0, Cursor); // the descriptor's reference
    Cursor->Release();
  }
  return Cursor;
}

// ---------------------------------------------------------------------------
// TSQLiteCommand: cursors

TCRCursor* TSQLiteCommand::GetCursor() {
  return FGivenCursor;
}

void TSQLiteCommand::SetCursor(TCRCursor* Value) {
  if (Value == FGivenCursor)
    return;
  auto* Cursor = dynamic_cast<TSQLiteCursor*>(Value);
  if (Value && !Cursor) {
    TCRCommand::SetCursor(Value); // refused as the base refuses any cursor
    return;
  }
  // The statement fetched from so far is let go (a given cursor ends).
  CloseCursor();
  if (Cursor)
    Cursor->AddRef();
  ReleaseShared(std::exchange(FGivenCursor, Cursor));
}

sqlite3_stmt* TSQLiteCommand::GivenCursorStatement() const {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  if (FGivenCursor->State() == csInactive || !FGivenCursor->Statement())
    throw ESQLiteError(SQLITE_MISUSE, u"the cursor is not open");
  if (!Conn || FGivenCursor->Handle() != Conn->Handle())
    throw ESQLiteError(SQLITE_MISUSE, u"the cursor belongs to another database connection");
  return FGivenCursor->Statement();
}

sqlite3_stmt* TSQLiteCommand::LastStatement() const {
  if (FGivenCursor)
    return GivenCursorStatement();
  return FStatements.empty() ? nullptr : FStatements.back();
}

void TSQLiteCommand::ExecuteGivenCursor() {
  sqlite3_stmt* Stmt = GivenCursorStatement();
  CloseCursor();
  // Only a record set's command reads rows, and a cursor is read once.
  if (!FOpenCursor || FGivenCursor->State() != csExecuted)
    return;
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  auto Ended = ScopeExit([&] { FGivenCursor->Finish(); });
  FCursorRow = Conn->Check(sqlite3_step(Stmt)) == SQLITE_ROW;
  if (!FCursorRow)
    return;
  Ended.Release();
  FGivenCursor->SetState(csFetching);
  FCursor = Stmt;
}

void TSQLiteCommand::ExecuteOpenCursor(const char* Select) {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  TParamDesc* Param = MarkerParam(0);
  if (!Param)
    throw ESQLiteError(SQLITE_MISUSE, u"OPEN ? FOR has no cursor parameter");
  TSQLiteCursor* Cursor = CursorOf(Param);
  sqlite3_stmt* Stmt = PrepareCursorStatement(Conn, Select, u"the text after OPEN ? FOR");
  if (!Stmt)
    return;
  auto Discard = ScopeExit([&] { sqlite3_finalize(Stmt); });
  const int Count = sqlite3_bind_parameter_count(Stmt);
  for (int Index = 1; Index <= Count; ++Index)
    Bind(Stmt, Index, MarkerParam(Index), FBatchOffset);
  Discard.Release();
  Cursor->Open(Conn->Handle(), Stmt);
  Param->SetNull(false);
  FHasOutParamValues = true;
}

void TSQLiteCommand::ReadCursorOutput(TParamDesc* Param, const char* Text) {
  auto* Conn = static_cast<TSQLiteConnection*>(FConnection);
  TSQLiteCursor* Cursor = CursorOf(Param);
  Param->SetNull(!Text);
  if (!Text)
    return;
  if (sqlite3_stmt* Stmt =
          PrepareCursorStatement(Conn, Text, u"the value of output " + Param->GetName()))
    Cursor->Open(Conn->Handle(), Stmt);
}

// ---------------------------------------------------------------------------
// TSQLiteRecordSet: CURSOR columns

bool TSQLiteRecordSet::IsSharedObjectDataType(TRecordSetClass Cls, uint16_t DataType) {
  return DataType == dtCursor || TData::IsSharedObjectDataType(Cls, DataType);
}

bool TSQLiteRecordSet::PutCursorValue(TFieldDesc* Field, void* Buf, const char* Text) {
  auto* Conn = static_cast<TSQLiteConnection*>(GetCommand()->GetConnection());
  sqlite3_stmt* Stmt = PrepareCursorStatement(Conn, Text, u"the value of " + Field->Name());
  if (!Stmt)
    return false; // the error hook kept the error
  auto* Cursor = new TSQLiteCursor();
  Cursor->Open(Conn->Handle(), Stmt);
  Marshal::WriteIntPtr(Buf, Cursor->GCHandle()); // the record's reference
  return true;
}

void TSQLiteRecordSet::FreeComplexField(void* RecBuf, TFieldDesc* Field) {
  if (Field->DataType() != dtCursor) {
    TCRRecordSet::FreeComplexField(RecBuf, Field);
    return;
  }
  void* Slot = static_cast<uint8_t*>(RecBuf) + Field->Offset();
  if (TSharedObject* Cursor = GetObjectFromBuf(Slot)) {
    Marshal::WriteIntPtr(Slot, nullptr);
    Cursor->Free(); // this record's reference
  }
}

// ---------------------------------------------------------------------------
// TSQLiteUniProvider: the parameter's cursor

TClass TSQLiteUniProvider::GetParamObjectClass(const TParam* Param) const {
  if (Param->DataType() == ftCursor)
    return TSQLiteCursor::StaticClass();
  return TUniProvider::GetParamObjectClass(Param);
}

TSharedObject* TSQLiteUniProvider::CreateParamObject(const TParam* Param, bool IsUnicode) const {
  if (Param->DataType() == ftCursor)
    return new TSQLiteCursor();
  return TUniProvider::CreateParamObject(Param, IsUnicode);
}

} // namespace renovo

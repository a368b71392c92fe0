// oracle/provider/OraCursorUni.h - the server-side statement of an Oracle
// command: an OCI statement handle (OCI 8 call style) or a cursor data area
// (OCI 7.3), shared by the command, its cursor parameters and its record set.
#pragma once

#include "access/CRAccess.h"
#include "oracle/client/OraCallUni.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace renovo {

// The OCI 7.3 cursor data area: 64 bytes the library fills.
struct TCDA {
  uint8_t Bytes[64];
};

// One server cursor. The statement handle lives in a cell whose address
// stays the same for the cursor's whole life: the statement-cache prepare
// writes the handle through it. A cursor holds a counted reference to its
// service context while it has one; freeing the handle lets it go, so a
// cursor used again must be given a context again (SetOCI). Reference
// counted (TSharedObject); no lock of its own: its command serialises use.
class TOraCursor : public TCRCursor {
  RENOVO_CLASS(TOraCursor)
public:
  TOraCursor();

  // Frees the handle or data area; the object stays.
  void Disconnect() override;
  // csExecuted, csFetching and csFetchingAll.
  bool CanFetch() override;

  // Nothing when both equal the current ones; otherwise the cursor frees
  // what it holds first, then takes the context and the call style.
  void SetOCI(TOCISvcCtx* AOCISvcCtx, TOCICallStyle ACallStyle);
  void SetOCISvcCtx(TOCISvcCtx* Value);
  TOCISvcCtx* OCISvcCtx() const { return FOCISvcCtx; }
  TOCICallStyle OCICallStyle() const { return FOCICallStyle; }

  // A cursor of the OCI 8 style with a statement cache gets its handle from
  // the cache's prepare, which writes it through GetOCIStmtPtr: nothing is
  // allocated here. Raises SOCINotInited without a usable call style.
  void AllocCursor(bool AStatementCache = false);
  // The statement goes back to the cache (OCIStmtRelease) or is freed
  // (OCIHandleFree: on the Direct home also after the session ended, on a
  // client home only while the context still has its handle); then the
  // context reference goes, also when the call failed.
  void FreeCursor();

  // Allocating on demand. SNeedOCI73 / SNeedOCI80 for the other call style.
  TCDA* GetCDA();
  OCIStmt* GetOCIStmt();
  OCIStmt** GetOCIStmtPtr();
  // Writes the handle into the cell, then applies the prefetch rows: the
  // stored count from client version 9000 on, 0 below.
  void SetOCIStmt(OCIStmt* Value);
  // The handle in the cell, without allocating.
  OCIStmt* StmtHandle() const { return *FphOCIStmt; }

  TCursorState State() const { return FState.load(); }
  void SetState(TCursorState Value) { FState.store(Value); }
  bool Scrollable() const { return FScrollable; }
  void SetScrollable(bool Value) { FScrollable = Value; }
  bool StatementCache() const { return FStatementCache; }
  int PrefetchRows() const { return FPrefetchRows; }
  // The command's count, applied to the next handle (SetOCIStmt).
  void StorePrefetchRows(int Value) { FPrefetchRows = Value; }
  // Applies Value to the current handle; stores nothing. Only in the OCI 8
  // style, with a handle and a client that is not 8.1.6; 0 also clears the
  // prefetch memory.
  void SetPrefetchRows(int Value);

protected:
  ~TOraCursor() override;

private:
  void CheckStatus(sword Status) const;
  void CheckOCI() const;
  void CheckOCI73() const;
  void CheckOCI80() const;
  // The home's client version; 0 without a context.
  int OCIVersion() const;

  std::unique_ptr<TCDA> FCDA;
  // The cell of the statement handle; allocated once, its address fixed.
  std::unique_ptr<OCIStmt*> FphOCIStmt;
  TOCISvcCtx* FOCISvcCtx = nullptr; // counted: AddRef when set, ReleaseRef when left
  TOCI8API* FOCI8 = nullptr;        // the context's table; cleared with it
  TOCICallStyle FOCICallStyle = OCINone;
  bool FScrollable = false;
  bool FStatementCache = false;
  int FPrefetchRows = 0;
  // Read by the main thread while a background execution moves it.
  std::atomic<TCursorState> FState{csInactive};
};

} // namespace renovo

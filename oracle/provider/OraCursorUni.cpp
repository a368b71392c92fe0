// oracle/provider/OraCursorUni.cpp - the Oracle cursor.
//
// A cursor moves between: no handle; a handle of its own (OCIHandleAlloc);
// a handle of the statement cache (written through the cell by the cache's
// prepare, given back with OCIStmtRelease); and, in the OCI 7.3 style, a
// cursor data area. FreeCursor returns to "no handle" and lets the service
// context go in every case.
#include "oracle/provider/OraCursorUni.h"

#include "oracle/client/OraConsts.h"
#include "rtl/ScopeExit.h"

namespace renovo {

RENOVO_CLASS_IMPL(TOraCursor, TCRCursor)

// Clients 8.1.6.x take no prefetch attribute.
constexpr int NoPrefetchVersion = 816;
// From this client version on the stored prefetch count is applied.
constexpr int PrefetchRowsVersion = 9000;

TOraCursor::TOraCursor() : FphOCIStmt(std::make_unique<OCIStmt*>(nullptr)) {}

TOraCursor::~TOraCursor() {
  try {
    FreeCursor();
  } catch (const Exception&) {
    // Released as far as it went; the context reference is gone.
  }
}

void TOraCursor::Disconnect() {
  FreeCursor();
}

bool TOraCursor::CanFetch() {
  return FState == csExecuted || FState == csFetching || FState == csFetchingAll;
}

void TOraCursor::SetOCISvcCtx(TOCISvcCtx* Value) {
  if (Value == FOCISvcCtx)
    return;
  if (FOCISvcCtx) {
    TOCISvcCtx* Old = std::exchange(FOCISvcCtx, nullptr);
    FOCI8 = nullptr;
    Old->ReleaseRef();
  }
  FOCISvcCtx = Value;
  if (Value) {
    Value->AddRef();
    FOCI8 = Value->OCI8();
  }
}

void TOraCursor::SetOCI(TOCISvcCtx* AOCISvcCtx, TOCICallStyle ACallStyle) {
  if (AOCISvcCtx == FOCISvcCtx && ACallStyle == FOCICallStyle)
    return;
  FreeCursor();
  SetOCISvcCtx(AOCISvcCtx);
  FOCICallStyle = ACallStyle;
}

int TOraCursor::OCIVersion() const {
  return FOCISvcCtx && FOCISvcCtx->Home() ? FOCISvcCtx->Home()->OCIVersion() : 0;
}

void TOraCursor::CheckStatus(sword Status) const {
  if (Status != OCI_SUCCESS)
    FOCI8->DoOraError(Status, FOCISvcCtx);
}

void TOraCursor::CheckOCI() const {
  if (FOCICallStyle != OCI73 && FOCICallStyle != OCI80)
    RaiseError(LoadResString(SOCINotInited));
}

void TOraCursor::CheckOCI73() const {
  if (FOCICallStyle != OCI73)
    RaiseError(LoadResString(SNeedOCI73));
}

void TOraCursor::CheckOCI80() const {
  if (FOCICallStyle != OCI80)
    RaiseError(LoadResString(SNeedOCI80));
}

void TOraCursor::AllocCursor(bool AStatementCache) {
  if (FOCICallStyle == OCINone && FOCISvcCtx && FOCISvcCtx->Home())
    FOCICallStyle = FOCISvcCtx->Home()->OCICallStyle();
  switch (FOCICallStyle) {
  case OCI73:
    if (!FCDA)
      FCDA = std::make_unique<TCDA>(TCDA{});
    return;
  case OCI80: {
    if (*FphOCIStmt)
      return;
    FStatementCache = AStatementCache;
    if (AStatementCache)
      return;
    if (!FOCISvcCtx)
      RaiseError(LoadResString(SOCINotInited));
    void* Handle = nullptr;
    CheckStatus(FOCI8->OCIHandleAlloc(FOCISvcCtx->hOCIEnv(), &Handle, OCI_HTYPE_STMT, 0, nullptr));
    SetOCIStmt(Handle);
    return;
  }
  default:
    CheckOCI();
  }
}

void TOraCursor::FreeCursor() {
  // The context goes in every case, also when a call below raises.
  auto Leave = ScopeExit([&] { SetOCISvcCtx(nullptr); });
  if (FCDA) {
    CheckOCI73();
    FCDA.reset();
  }
  if (OCIStmt* Handle = *FphOCIStmt) {
    CheckOCI80();
    sword Status = OCI_SUCCESS;
    if (FOCISvcCtx) {
      if (FStatementCache)
        Status = FOCI8->OCIStmtRelease(Handle, FOCISvcCtx->hOCIError(), nullptr, 0, OCI_DEFAULT);
      else if (FOCISvcCtx->hOCISvcCtx() || FOCISvcCtx->Home()->Direct())
        // A client library frees a session's statements with the session;
        // the Direct home keeps them until they are freed one by one.
        Status = FOCI8->OCIHandleFree(Handle, OCI_HTYPE_STMT);
    }
    // The handle is the library's no longer, whatever the call answered.
    *FphOCIStmt = nullptr;
    FStatementCache = false;
    CheckStatus(Status);
  }
}

TCDA* TOraCursor::GetCDA() {
  CheckOCI73();
  if (!FCDA)
    AllocCursor();
  return FCDA.get();
}

OCIStmt* TOraCursor::GetOCIStmt() {
  CheckOCI80();
  if (!*FphOCIStmt)
    AllocCursor();
  return *FphOCIStmt;
}

OCIStmt** TOraCursor::GetOCIStmtPtr() {
  CheckOCI80();
  if (!*FphOCIStmt)
    AllocCursor(FStatementCache);
  return FphOCIStmt.get();
}

void TOraCursor::SetOCIStmt(OCIStmt* Value) {
  *FphOCIStmt = Value;
  SetPrefetchRows(FPrefetchRows != 0 && OCIVersion() >= PrefetchRowsVersion ? FPrefetchRows : 0);
}

void TOraCursor::SetPrefetchRows(int Value) {
  if (FOCICallStyle != OCI80 || !*FphOCIStmt || !FOCISvcCtx ||
      OCIVersion() / 10 == NoPrefetchVersion)
    return;
  ub4 Rows = static_cast<ub4>(Value);
  CheckStatus(FOCI8->OCIAttrSet2(*FphOCIStmt, OCI_HTYPE_STMT, &Rows, 0, OCI_ATTR_PREFETCH_ROWS,
                                 FOCISvcCtx->hOCIError()));
  if (Value == 0)
    CheckStatus(FOCI8->OCIAttrSet2(*FphOCIStmt, OCI_HTYPE_STMT, &Rows, 0, OCI_ATTR_PREFETCH_MEMORY,
                                   FOCISvcCtx->hOCIError()));
}

} // namespace renovo

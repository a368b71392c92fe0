// oracle/provider/OraNotifyUni.cpp - database change notification.
#include "oracle/provider/OraNotifyUni.h"

#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraCallUni.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraPropsUni.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <iterator>

namespace renovo {

RENOVO_CLASS_IMPL(TOCIChangeNotification, TObject)

namespace {

// Serialises the library's callback against the freeing of a subscription
// object: the callback finds and uses the object under it, the object's
// handle is freed under it.
std::mutex CallbackLock;

void CheckStatus(TOCISvcCtx* Svc, sword Status) {
  if (Status != OCI_SUCCESS)
    TOraError::Check(Svc->OCI8()->OCIErrorGet, Status, Svc->UnicodeEnv(), Svc->hOCIError());
}

ub4 GetUb4(TOCISvcCtx* Svc, void* Descriptor, ub4 Type, ub4 Attr) {
  ub4 Value = 0;
  CheckStatus(Svc,
              Svc->OCI8()->OCIAttrGet1(Descriptor, Type, &Value, nullptr, Attr, Svc->hOCIError()));
  return Value;
}

void* GetPointer(TOCISvcCtx* Svc, void* Descriptor, ub4 Type, ub4 Attr) {
  void* Value = nullptr;
  CheckStatus(Svc,
              Svc->OCI8()->OCIAttrGet1(Descriptor, Type, &Value, nullptr, Attr, Svc->hOCIError()));
  return Value;
}

// A text attribute in the environment's encoding.
String GetText(TOCISvcCtx* Svc, void* Descriptor, ub4 Type, ub4 Attr) {
  void* Text = nullptr;
  ub4 Size = 0;
  CheckStatus(Svc,
              Svc->OCI8()->OCIAttrGet1(Descriptor, Type, &Text, &Size, Attr, Svc->hOCIError()));
  return Text ? OCIBufferToStringLen(Text, Size, Svc->UnicodeEnv()) : String();
}

} // namespace

TChangeNotifyOperations ChangeNotifyOperations(ub4 Flags) {
  static constexpr struct {
    ub4 Flag;
    TChangeNotifyOperation Operation;
  } Map[] = {{2, cnoInsert},  {4, cnoUpdate}, {8, cnoDelete},
             {1, cnoAllRows}, {16, cnoAlter}, {32, cnoDrop}};
  TChangeNotifyOperations Result;
  for (const auto& M : Map)
    if (Flags & M.Flag)
      Result.Include(M.Operation);
  return Result;
}

// ---------------------------------------------------------------------------
// The notification tree

template <typename TItem>
TCustomNotifyChanges<TItem>::TCustomNotifyChanges(TOCISvcCtx* SvcCtx, OCIColl* Collection) {
  TOCI8API& API = *SvcCtx->OCI8();
  sb4 Size = 0;
  CheckStatus(SvcCtx, API.OCICollSize(SvcCtx->hOCIEnv(), SvcCtx->hOCIError(), Collection, &Size));
  for (sb4 I = 0; I < Size; ++I) {
    oraboolean Exists = 0;
    void* Element = nullptr;
    CheckStatus(SvcCtx, API.OCICollGetElem(SvcCtx->hOCIEnv(), SvcCtx->hOCIError(), Collection, I,
                                           &Exists, &Element, nullptr));
    // The element of a collection of descriptors is the descriptor's address.
    if (Exists && Element)
      FItems.push_back(std::make_unique<TItem>(SvcCtx, *static_cast<void**>(Element)));
  }
}

template class TCustomNotifyChanges<TNotifyRowChange>;
template class TCustomNotifyChanges<TNotifyTableChange>;

TNotifyRowChange::TNotifyRowChange(TOCISvcCtx* SvcCtx, void* Descriptor)
    : FRowId(GetText(SvcCtx, Descriptor, OCI_DTYPE_ROW_CHDES, OCI_ATTR_CHDES_ROW_ROWID)),
      FOperations(ChangeNotifyOperations(
                      GetUb4(SvcCtx, Descriptor, OCI_DTYPE_ROW_CHDES, OCI_ATTR_CHDES_ROW_OPFLAGS)) *
                  TChangeNotifyOperations{cnoInsert, cnoUpdate, cnoDelete}) {}

TNotifyTableChange::TNotifyTableChange(TOCISvcCtx* SvcCtx, void* Descriptor)
    : FTableName(GetText(SvcCtx, Descriptor, OCI_DTYPE_TABLE_CHDES, OCI_ATTR_CHDES_TABLE_NAME)),
      FOperations(ChangeNotifyOperations(
          GetUb4(SvcCtx, Descriptor, OCI_DTYPE_TABLE_CHDES, OCI_ATTR_CHDES_TABLE_OPFLAGS))) {
  if (FOperations.Contains(cnoAllRows))
    return;
  if (void* Rows =
          GetPointer(SvcCtx, Descriptor, OCI_DTYPE_TABLE_CHDES, OCI_ATTR_CHDES_TABLE_ROW_CHANGES))
    FRowChanges = std::make_unique<TNotifyRowChanges>(SvcCtx, static_cast<OCIColl*>(Rows));
}

TNotifyChange::TNotifyChange(TOCISvcCtx* SvcCtx, void* Descriptor) {
  const ub4 Type = GetUb4(SvcCtx, Descriptor, OCI_DTYPE_CHDES, OCI_ATTR_CHDES_NFYTYPE);
  RENOVO_ASSERT_MSG(Type <= cneQueryChange, "change notification type");
  FNotifyType = static_cast<TChangeNotifyEventType>(Type <= cneQueryChange ? Type : 0);
  if (FNotifyType != cneObjChange && FNotifyType != cneQueryChange)
    return;
  if (void* Tables = GetPointer(SvcCtx, Descriptor, OCI_DTYPE_CHDES, OCI_ATTR_CHDES_TABLE_CHANGES))
    FTableChanges = std::make_unique<TNotifyTableChanges>(SvcCtx, static_cast<OCIColl*>(Tables));
}

// ---------------------------------------------------------------------------
// TOCIChangeNotification

TOCIChangeNotification::TOCIChangeNotification() {
  FGCHandle.store(AllocUtilHandle(this));
}

TOCIChangeNotification::~TOCIChangeNotification() = default;

void TOCIChangeNotification::BeforeDestruction() {
  {
    // After this no callback finds the object, and a queued message finds
    // nothing.
    const std::lock_guard<std::mutex> Guard(CallbackLock);
    FreeUtilHandle(FGCHandle.exchange(0));
  }
  if (hOCISubscription && FOCISvcCtx) {
    TOCI8API& API = *FOCISvcCtx->OCI8();
    API.OCISubscriptionUnRegister(FOCISvcCtx->hOCISvcCtx(), hOCISubscription,
                                  FOCISvcCtx->hOCIError(), OCI_DEFAULT);
    API.OCIHandleFree(hOCISubscription, OCI_HTYPE_SUBSCRIPTION);
    hOCISubscription = nullptr;
  }
  ReleaseSvcCtx();
  TObject::BeforeDestruction();
}

constinit const TPropInfo TOCIChangeNotification::PropInfos[] = {
    PropSetter(prChangeNotification,
               [](TObject* Obj, const Variant& V) {
                 static_cast<TOCIChangeNotification*>(Obj)->SetEnabled(V.AsBoolean());
               }),
    PropMember<&TOCIChangeNotification::FTimeOut>(prChangeNotificationTimeOut, paSet),
    PropMember<&TOCIChangeNotification::FPersistent>(prChangeNotificationPersistent, paSet),
    PropSetter(prChangeNotificationOperations,
               [](TObject* Obj, const Variant& V) {
                 const int Bits = V.AsInteger();
                 auto& Operations = static_cast<TOCIChangeNotification*>(Obj)->FOperations;
                 Operations = TChangeNotifyDMLOperations();
                 for (const auto Op : {cnDMLInsert, cnDMLUpdate, cnDMLDelete})
                   if (Bits & (1 << Op))
                     Operations.Include(Op);
               }),
    PropMember<&TOCIChangeNotification::FQueryResultOnly>(prChangeNotificationQueryResultOnly,
                                                          paSet),
};
constinit const TPropTable TOCIChangeNotification::PropTable = {nullptr, PropInfos,
                                                                std::size(PropInfos)};

bool TOCIChangeNotification::SetProp(int Prop, const Variant& Value) {
  return SetTableProp(GetPropTable(), this, Prop, Value);
}

bool TOCIChangeNotification::GetProp(int Prop, Variant& Value) {
  return GetTableProp(GetPropTable(), this, Prop, Value);
}

void TOCIChangeNotification::SetOnChange(TChangeNotifyCallback Value) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FOnChange = std::move(Value);
}

bool TOCIChangeNotification::IsActive() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return hOCISubscription != nullptr;
}

void TOCIChangeNotification::ReleaseSvcCtx() noexcept {
  const std::lock_guard<std::mutex> Guard(CallbackLock); // a callback may read it
  if (FOCISvcCtx) {
    FOCISvcCtx->ReleaseRef();
    FOCISvcCtx = nullptr;
  }
}

void TOCIChangeNotification::SetEnabled(bool Value) {
  OCISubscription* Handle = nullptr;
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    Handle = hOCISubscription;
  }
  if (Handle && FOCISvcCtx && Value != FEnabled) {
    TOCI8API& API = *FOCISvcCtx->OCI8();
    CheckStatus(FOCISvcCtx,
                Value ? API.OCISubscriptionEnable(Handle, FOCISvcCtx->hOCIError(), OCI_DEFAULT)
                      : API.OCISubscriptionDisable(Handle, FOCISvcCtx->hOCIError(), OCI_DEFAULT));
  }
  FEnabled = Value;
}

void TOCIChangeNotification::Register(TOCIConnection* Connection) {
  TOCISvcCtx* Svc = Connection->GetOCISvcCtx();
  // Nothing is asked of the library before the mode and version tests.
  if (Connection->Direct() || (Svc && Svc->Home() && Svc->Home()->Direct()))
    RaiseError(LoadResString(SChangeNotifyDirect));
  RENOVO_ASSERT(Svc != nullptr);
  if (Svc != FOCISvcCtx) {
    Svc->AddRef();
    ReleaseSvcCtx();
    const std::lock_guard<std::mutex> Guard(CallbackLock);
    FOCISvcCtx = Svc;
  }
  auto Release = ScopeExit([&] { ReleaseSvcCtx(); });
  if (Svc->Home()->OCIVersion() < 10200)
    RaiseError(LoadResString(SChangeNotifyNeedsOCI102));
  if (Connection->GetOracleVersion() < 10200)
    RaiseError(LoadResString(SChangeNotifyNeedsServer102));
  if (FOperations.Empty())
    RaiseError(LoadResString(SChangeNotifyNoOperations));

  TOCI8API& API = *Svc->OCI8();
  OCIError* Err = Svc->hOCIError();
  void* Handle = nullptr;
  CheckStatus(Svc, API.OCIHandleAlloc(Svc->hOCIEnv(), &Handle, OCI_HTYPE_SUBSCRIPTION, 0, nullptr));
  auto FreeHandle = ScopeExit([&] { API.OCIHandleFree(Handle, OCI_HTYPE_SUBSCRIPTION); });
  auto SetUb4 = [&](ub4 Attr, ub4 Value) {
    CheckStatus(Svc,
                API.OCIAttrSet1(Handle, OCI_HTYPE_SUBSCRIPTION, &Value, sizeof Value, Attr, Err));
  };
  SetUb4(OCI_ATTR_SUBSCR_NAMESPACE, OCI_SUBSCR_NAMESPACE_DBCHANGE);
  CheckStatus(Svc, API.OCIAttrSet1(Handle, OCI_HTYPE_SUBSCRIPTION,
                                   reinterpret_cast<void*>(&NotifyCallback), 0,
                                   OCI_ATTR_SUBSCR_CALLBACK, Err));
  SetUb4(OCI_ATTR_CHNF_ROWIDS, 1);
  ub4 Operations = 0; // all
  if (!TChangeNotifyDMLOperations{cnDMLInsert, cnDMLUpdate, cnDMLDelete}.SubsetOf(FOperations))
    Operations = (FOperations.Contains(cnDMLInsert) ? 2 : 0) +
                 (FOperations.Contains(cnDMLUpdate) ? 4 : 0) +
                 (FOperations.Contains(cnDMLDelete) ? 8 : 0);
  SetUb4(OCI_ATTR_CHNF_OPERATIONS, Operations);
  CheckStatus(Svc, API.OCIAttrSet1(Handle, OCI_HTYPE_SUBSCRIPTION,
                                   reinterpret_cast<void*>(FGCHandle.load()), 0,
                                   OCI_ATTR_SUBSCR_CTX, Err));
  SetUb4(OCI_ATTR_SUBSCR_TIMEOUT, static_cast<ub4>(FTimeOut));
  SetUb4(OCI_ATTR_SUBSCR_CQ_QOSFLAGS, FQueryResultOnly ? 1 : 0);
  SetUb4(OCI_ATTR_SUBSCR_QOSFLAGS, FPersistent ? 1 : 0);
  AllocVRODWnd();
  CheckStatus(Svc, API.OCISubscriptionRegister(Svc->hOCISvcCtx(), &Handle, 1, Err, OCI_DEFAULT));
  FreeHandle.Release();
  Release.Release();
  const std::lock_guard<std::mutex> Guard(FLock);
  hOCISubscription = Handle;
}

void TOCIChangeNotification::Unregister(TOCIConnection*) {
  auto Release = ScopeExit([&] { ReleaseSvcCtx(); });
  OCISubscription* Handle = nullptr;
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    std::swap(Handle, hOCISubscription);
  }
  if (!Handle || !FOCISvcCtx)
    return;
  TOCI8API& API = *FOCISvcCtx->OCI8();
  auto FreeHandle = ScopeExit([&] { API.OCIHandleFree(Handle, OCI_HTYPE_SUBSCRIPTION); });
  CheckStatus(FOCISvcCtx, API.OCISubscriptionUnRegister(FOCISvcCtx->hOCISvcCtx(), Handle,
                                                        FOCISvcCtx->hOCIError(), OCI_DEFAULT));
}

OCISubscription* TOCIChangeNotification::GetSubscriptionHandle(TOCIConnection* Connection) {
  if (!IsActive())
    Register(Connection);
  const std::lock_guard<std::mutex> Guard(FLock);
  return hOCISubscription;
}

ub4 RENOVO_OCI_CALL TOCIChangeNotification::NotifyCallback(void* Context, OCISubscription*, void*,
                                                           ub4, void* Descriptor, ub4) {
  const std::lock_guard<std::mutex> Guard(CallbackLock);
  auto* Target =
      dynamic_cast<TOCIChangeNotification*>(UtilHandleTarget(reinterpret_cast<uintptr_t>(Context)));
  if (!Target)
    return 0; // freed: nothing to deliver to
  try {
    Target->Notified(Descriptor);
  } catch (...) {
    // Nobody waits on this thread: a notification that cannot be read is
    // dropped.
  }
  return 0;
}

void TOCIChangeNotification::Notified(void* Descriptor) {
  TOCISvcCtx* Svc = FOCISvcCtx;
  if (!Svc)
    return;
  auto Change = std::make_unique<TNotifyChange>(Svc, Descriptor);
  std::unique_lock<std::mutex> Guard(FLock);
  if (Change->NotifyType() == cneDereg && hOCISubscription) {
    // The server dropped the subscription (its time-out): the next command
    // registers again.
    Svc->OCI8()->OCIHandleFree(hOCISubscription, OCI_HTYPE_SUBSCRIPTION);
    hOCISubscription = nullptr;
  }
  if (!FOnChange)
    return;
  FQueue.push_back(std::move(Change));
  Guard.unlock();
  PostUtilMessage(UtilMsgChangeNotify, FGCHandle.load());
}

void TOCIChangeNotification::UtilMessage(uint32_t Msg) {
  if (Msg != UtilMsgChangeNotify)
    return;
  std::unique_ptr<TNotifyChange> Change;
  TChangeNotifyCallback Handler;
  {
    const std::lock_guard<std::mutex> Guard(FLock);
    if (FQueue.empty())
      return;
    Change = std::move(FQueue.front());
    FQueue.pop_front();
    Handler = FOnChange;
  }
  if (Handler)
    Handler(Change->NotifyType(), Change->TableChanges());
}

} // namespace renovo

namespace renovo {

void TOCICommand::AttachChangeNotification() {
  if (!FChangeNotification || !FChangeNotification->Enabled())
    return;
  OCISubscription* Subscription = FChangeNotification->GetSubscriptionHandle(OCIConnection());
  Check(FOCISvcCtx->OCI8()->OCIAttrSet1(FCursorRef->GetOCIStmt(), OCI_HTYPE_STMT, Subscription, 0,
                                        OCI_ATTR_CHNF_REGHANDLE, FOCISvcCtx->hOCIError()));
}

} // namespace renovo

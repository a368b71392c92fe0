// oracle/provider/OraAlerterUni.cpp - the Oracle alerter and its listen
// thread.
//
// The listen thread and the main thread meet only through the utility
// window's messages and three events: the thread keeps what a message is
// about in the alerter (FPendingEvent, FPendingError, FContinue), posts
// the message with the alerter's handle, and waits on FResponseEvent until
// the main thread's handler has run; Stop sets the events so that no wait
// stays blocked, and FThreadDone tells Stop that the thread has left.
#include "oracle/provider/OraAlerterUni.h"

#include "access/DAConsts.h"
#include "core/CRDataTypes.h"
#include "oracle/client/OraConsts.h"
#include "oracle/client/OraErrorUni.h"
#include "oracle/provider/OraClassesUni.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

namespace renovo {

RENOVO_CLASS_IMPL(TOCIAlerterListenThread, TThread)
RENOVO_CLASS_IMPL_CREATABLE(TOCIAlerter, TCRAlerter)

const char16_t* const TOCIAlerter::BlankMessage = u"__VROD_Blank_Message__";
const char16_t* const TOCIAlerter::TerminateEvent = u"__VROD_Terminate_Event__";

// DBMS_ALERT's longest wait, sent for a time-out of -1.
static constexpr int MaxAlertWait = 86400000;

// ---------------------------------------------------------------------------
// TOCIAlerterListenThread

TOCIAlerterListenThread::TOCIAlerterListenThread(TOCIAlerter* Alerter) : FAlerter(Alerter) {}
TOCIAlerterListenThread::~TOCIAlerterListenThread() = default;

void TOCIAlerterListenThread::Execute() {
  FAlerter->Listen(this);
}

void TOCIAlerterListenThread::DoTerminate() {
  // Also when a Stop came before Execute began.
  FAlerter->FThreadDone.SetEvent();
  TThread::DoTerminate();
}

// ---------------------------------------------------------------------------
// TOCIAlerter

constinit const TPropInfo TOCIAlerter::PropInfos[] = {
    PropMember<&TOCIAlerter::FAutoCommit>(prAutoCommit),
    PropMember<&TOCIAlerter::FTimeOut>(prAlerterTimeOut),
    PropMember<&TOCIAlerter::FInterval>(prAlerterInterval),
    PropMember<&TOCIAlerter::FEventType>(prAlerterEventType),
    PropMember<&TOCIAlerter::FSelfEvents>(prAlerterSelfEvents),
};
constinit const TPropTable TOCIAlerter::PropTable = {&TCRAlerter::PropTable, PropInfos,
                                                     std::size(PropInfos)};

TOCIAlerter::TOCIAlerter()
    : FListenConnection(new TOCIConnection()), FWaitCommand(new TOCICommand()),
      FSelfMessage(BlankMessage) {
  FWaitCommand->SetConnection(FListenConnection.get());
  FWaitCommand->SetProp(prAutoCommit, Variant(false));
}

TOCIAlerter::~TOCIAlerter() = default;

void TOCIAlerter::BeforeDestruction() {
  // A message still queued for this alerter finds nothing from here on.
  FreeUtilHandle(FGCHandle.exchange(0));
  Stop();
  TCRAlerter::BeforeDestruction();
}

TOCIConnection* TOCIAlerter::MainConnection() const {
  RENOVO_ASSERT(FConnection != nullptr);
  return static_cast<TOCIConnection*>(FConnection);
}

bool TOCIAlerter::UseUnicode() const {
  return MainConnection()->UseUnicode();
}

String TOCIAlerter::FirstEventName() const {
  RENOVO_ASSERT(FEventNames->Count() > 0);
  return FEventNames->Strings(0);
}

// Text parameters follow the main connection's Unicode setting.
static void SetTextParam(TParamDesc* P, bool Unicode, TParamDirection Direction, int Size) {
  P->SetDataType(Unicode ? dtWStr : dtAStr);
  P->SetParamType(Direction);
  P->SetSize(std::max(Size, 1));
}

static void SetIntegerParam(TParamDesc* P, TParamDirection Direction) {
  P->SetDataType(dtInt32);
  P->SetParamType(Direction);
}

void TOCIAlerter::RunBlock(TOCIConnection* Connection, const String& SQL,
                           const std::function<void(TCRCommand*)>& Setup,
                           const std::function<void(TCRCommand*)>& Done) {
  TCRCommand* Command = Connection->GetCommand();
  auto Back = ScopeFinally([&] { Connection->ReleaseCommand(Command); });
  Command->SetSQL(SQL);
  if (Setup)
    Setup(Command);
  Command->Execute();
  if (Done)
    Done(Command);
}

String TOCIAlerter::EventBlock(const char16_t* Call) const {
  String SQL = u"begin\r";
  for (int I = 0; I < FEventNames->Count(); ++I)
    SQL += u"  " + String(Call) + QuotedStr(Trim(FEventNames->Strings(I))) + u");\r";
  return SQL + u"end;";
}

void TOCIAlerter::PrepareWaitCommand() {
  const bool Unicode = UseUnicode();
  const int Wait = FTimeOut < 0 ? MaxAlertWait : FTimeOut;
  if (FEventType == _etAlert) {
    // Clients 8.0.5 lose the registrations between calls: they go into the
    // wait block itself.
    String Register;
    const int Version = FListenConnection->GetOCISvcCtx()->Home()->OCIVersion();
    if (Version >= 8050 && Version <= 8059) {
      const String Block = EventBlock(u"DBMS_ALERT.Register(");
      Register = Block.substr(6, Block.size() - 10); // the lines without begin/end
    }
    FWaitCommand->SetSQL(u"begin " + Register +
                         u"DBMS_ALERT.WaitAny(:Name, :Message, :Status, :TimeOut); end;");
    TParamDescs* Params = FWaitCommand->Params();
    const int Size = MainConnection()->GetMaxStringSize();
    SetTextParam(Params->ParamByName(u"Name"), Unicode, pdOutput, Size);
    SetTextParam(Params->ParamByName(u"Message"), Unicode, pdOutput, Size);
    SetIntegerParam(Params->ParamByName(u"Status"), pdOutput);
    SetIntegerParam(Params->ParamByName(u"TimeOut"), pdInput);
    Params->ParamByName(u"TimeOut")->SetValue(Variant(Wait));
    return;
  }
  FWaitCommand->SetSQL(u"begin :Status := DBMS_PIPE.Receive_Message(:Name, :TimeOut); end;");
  TParamDescs* Params = FWaitCommand->Params();
  SetIntegerParam(Params->ParamByName(u"Status"), pdOutput);
  // Only the first name is listened to.
  const String Name = FirstEventName();
  SetTextParam(Params->ParamByName(u"Name"), Unicode, pdInput, static_cast<int>(Name.size()));
  Params->ParamByName(u"Name")->SetValue(Variant(Name));
  SetIntegerParam(Params->ParamByName(u"TimeOut"), pdInput);
  Params->ParamByName(u"TimeOut")->SetValue(Variant(Wait));
}

int TOCIAlerter::WaitTimeOut() const {
  if (!FActive)
    return 0;
  return FWaitCommand->Params()->ParamByName(u"TimeOut")->GetValue().AsInteger();
}

void TOCIAlerter::Start() {
  if (FActive)
    return;
  RENOVO_ASSERT(FEventNames->Count() > 0);
  AllocVRODWnd();
  if (!FGCHandle.load())
    FGCHandle.store(AllocUtilHandle(this));
  FListenConnection->Assign(MainConnection());
  FListenConnection->SetOnError(nullptr);
  // A start that fails leaves the alerter stopped; the start's own error is
  // the one to report.
  auto Stopped = ScopeFinally([&] {
    FActive = false;
    FListenThread.reset();
    FRegistered = false;
    FWaitCommand->Unprepare();
    FListenConnection->Disconnect();
  });
  FListenConnection->Connect(u"");
  if (FEventType == _etAlert && !FRegistered) {
    try {
      RunBlock(FListenConnection.get(), EventBlock(u"DBMS_ALERT.Register("), nullptr);
    } catch (const EOraError& E) {
      if (E.ErrorCode() != 6550)
        throw;
      throw EOraError(
          6550,
          Format(LoadResString(SAlerterGrantDbmsAlert), {MainConnection()->Username()}) + u"\r\r" +
              E.Message(),
          nullptr);
    }
    FRegistered = true;
  }
  PrepareWaitCommand();
  FResponseEvent.ResetEvent();
  FIntervalEvent.ResetEvent();
  FThreadDone.ResetEvent();
  FActive = true;
  FWaitCommand->Prepare();
  FListenThread.reset(new TOCIAlerterListenThread(this));
  FListenThread->Start();
  Stopped.Release();
}

void TOCIAlerter::BreakListen() noexcept {
  try {
    FListenConnection->BreakExec();
  } catch (const Exception&) {
    // The thread's wait for its time-out decides.
  }
}

void TOCIAlerter::Stop() {
  if (!FActive)
    return;
  FActive = false;
  if (FListenThread) {
    FListenThread->Terminate();
    FResponseEvent.SetEvent();
    FIntervalEvent.SetEvent();
    if (FEventType == _etPipe) {
      // A pipe message is no part of a transaction: sending it commits
      // nothing of the application's.
      try {
        SendEvent(FirstEventName(), TerminateEvent);
      } catch (const Exception&) {
        BreakListen();
      }
    } else {
      // A signal is delivered only at a commit, and committing the main
      // connection would commit the application's pending work: the wait
      // is broken instead.
      BreakListen();
    }
    while (FThreadDone.WaitFor(1000) != wrSignaled)
      BreakListen();
    FListenThread->WaitFor();
    FListenThread.reset();
  }
  FPendingEvent.reset();
  try {
    FWaitCommand->Unprepare();
    if (FEventType == _etAlert && FRegistered) {
      FRegistered = false;
      RunBlock(FListenConnection.get(), EventBlock(u"DBMS_ALERT.Remove("), nullptr);
    }
  } catch (const Exception&) {
    // Stopping goes on: the session's end drops what is left.
  }
  FRegistered = false;
  try {
    FListenConnection->Disconnect();
  } catch (const Exception&) {
  }
}

void TOCIAlerter::Listen(TOCIAlerterListenThread* Thread) {
  try {
    for (;;) {
      FWaitCommand->Execute();
      if (Thread->Terminated())
        return;
      if (HandleWaitResult(Thread))
        continue;
      if (Thread->Terminated())
        return;
      if (FInterval <= 0) {
        PostUtilMessage(UtilMsgAlerterStop, FGCHandle.load());
        return;
      }
      FIntervalEvent.WaitFor(static_cast<uint32_t>(FInterval) * 1000);
      if (Thread->Terminated())
        return;
    }
  } catch (...) {
    if (Thread->Terminated())
      return;
    FPendingError = AcquireExceptionObject();
    PostUtilMessage(UtilMsgAlerterStop, FGCHandle.load());
  }
}

void TOCIAlerter::PostAndWait(uint32_t Msg) {
  FResponseEvent.ResetEvent();
  if (!PostUtilMessage(Msg, FGCHandle.load()))
    return;
  FResponseEvent.WaitFor(INFINITE);
}

bool TOCIAlerter::HandleWaitResult(TOCIAlerterListenThread* Thread) {
  TParamDescs* Params = FWaitCommand->Params();
  const int Status = Params->ParamByName(u"Status")->GetValue().AsInteger();
  if (Status == 1) {
    if (FTimeOut < 0)
      return true;
    FContinue = false;
    PostAndWait(UtilMsgAlerterTimeOut);
    return FContinue && !Thread->Terminated();
  }
  if (Status != 0)
    throw EDatabaseError(Format(LoadResString(SAlerterReceiveFailed), {Status}));
  if (FEventType == _etAlert) {
    Deliver(VarToStr(Params->ParamByName(u"Name")->GetValue()),
            VarToStr(Params->ParamByName(u"Message")->GetValue()));
    return true;
  }
  Variant Item;
  while (!Thread->Terminated() && !UnpackMessage(Item))
    Deliver(FirstEventName(), VarToStr(Item));
  return true;
}

void TOCIAlerter::Deliver(const String& Name, const String& Message) {
  {
    const std::lock_guard<std::mutex> Lock(FSelfLock);
    if (Message == FSelfMessage) {
      FSelfMessage = BlankMessage;
      return;
    }
  }
  if (Message == TerminateEvent)
    return;
  FPendingEvent = std::make_unique<TAlertEvent>(TAlertEvent{Name, Message});
  PostAndWait(UtilMsgAlerterEvent);
}

void TOCIAlerter::UtilMessage(uint32_t Msg) {
  switch (Msg) {
  case UtilMsgAlerterEvent: {
    auto Answered = ScopeFinally([&] { FResponseEvent.SetEvent(); });
    const std::unique_ptr<TAlertEvent> Event = std::move(FPendingEvent);
    if (Event && FActive && FOnEvent)
      FOnEvent(Event->Name, Event->Message);
    break;
  }
  case UtilMsgAlerterTimeOut: {
    auto Answered = ScopeFinally([&] { FResponseEvent.SetEvent(); });
    bool Continue = false;
    if (FActive && FOnTimeOut)
      FOnTimeOut(Continue);
    FContinue = Continue;
    break;
  }
  case UtilMsgAlerterStop: {
    // The thread has left: Stop joins it at once.
    const std::unique_ptr<Exception> Error = std::move(FPendingError);
    Stop();
    if (Error && FOnError)
      FOnError(*Error);
    break;
  }
  default:
    break;
  }
}

void TOCIAlerter::SendEvent(const String& EventName, const String& Message) {
  if (FEventType == _etPipe) {
    PackMessage(Variant(Message));
    SendPipeMessage(EventName);
    return;
  }
  if (!FSelfEvents) {
    const std::lock_guard<std::mutex> Lock(FSelfLock);
    FSelfMessage = Message;
  }
  const bool Unicode = UseUnicode();
  TOCIConnection* Main = MainConnection();
  RunBlock(Main, u"begin DBMS_ALERT.Signal(:Name, :Message); end;", [&](TCRCommand* Command) {
    TParamDesc* Name = Command->Params()->ParamByName(u"Name");
    SetTextParam(Name, Unicode, pdInput, static_cast<int>(EventName.size()));
    Name->SetValue(Variant(EventName));
    TParamDesc* Text = Command->Params()->ParamByName(u"Message");
    SetTextParam(Text, Unicode, pdInput, static_cast<int>(Message.size()));
    Text->SetValue(Variant(Message));
  });
  // DBMS_ALERT delivers at commit.
  if (FAutoCommit && Main->AutoCommit())
    Main->GetInternalTransaction()->Commit();
}

void TOCIAlerter::PackMessage(const Variant& Item) {
  if (FEventType != _etPipe || VarIsNull(Item) || VarIsEmpty(Item))
    return;
  const bool Unicode = UseUnicode();
  RunBlock(MainConnection(), u"begin DBMS_PIPE.Pack_Message(:Item); end;",
           [&](TCRCommand* Command) {
             TParamDesc* P = Command->Params()->ParamByName(u"Item");
             const TVarType Type = VarType(Item) & varTypeMask;
             if (Type == varDate) {
               P->SetDataType(dtDateTime);
               P->SetParamType(pdInput);
             } else if (VarIsNumeric(Item)) {
               P->SetDataType(dtFloat);
               P->SetParamType(pdInput);
             } else {
               SetTextParam(P, Unicode, pdInput, static_cast<int>(VarToStr(Item).size()));
             }
             P->SetValue(Item);
           });
}

void TOCIAlerter::SendPipeMessage(const String& Name) {
  const String Pipe = Name.empty() ? FirstEventName() : Name;
  const bool Unicode = UseUnicode();
  int Result = 0;
  RunBlock(
      MainConnection(), u"begin :Result := DBMS_PIPE.Send_Message(:Name); end;",
      [&](TCRCommand* Command) {
        SetIntegerParam(Command->Params()->ParamByName(u"Result"), pdOutput);
        TParamDesc* P = Command->Params()->ParamByName(u"Name");
        SetTextParam(P, Unicode, pdInput, static_cast<int>(Pipe.size()));
        P->SetValue(Variant(Pipe));
      },
      [&](TCRCommand* Command) {
        Result = Command->Params()->ParamByName(u"Result")->GetValue().AsInteger();
      });
  if (Result != 0)
    throw EDatabaseError(LoadResString(SAlerterSendFailed));
}

int TOCIAlerter::NextItemType() {
  int Code = 0;
  RunBlock(
      FListenConnection.get(), u"begin :Result := DBMS_PIPE.Next_Item_Type; end;",
      [](TCRCommand* Command) {
        SetIntegerParam(Command->Params()->ParamByName(u"Result"), pdOutput);
      },
      [&](TCRCommand* Command) {
        Code = Command->Params()->ParamByName(u"Result")->GetValue().AsInteger();
      });
  switch (Code) {
  case 6:
    return 1;
  case 9:
    return 2;
  case 12:
    return 3;
  default:
    return 0;
  }
}

bool TOCIAlerter::UnpackMessage(Variant& Item) {
  const int Type = NextItemType();
  if (Type == 0) {
    Item = Variant();
    return true;
  }
  const bool Unicode = FListenConnection->UseUnicode();
  const int Size = FListenConnection->GetMaxStringSize();
  RunBlock(
      FListenConnection.get(), u"begin DBMS_PIPE.Unpack_Message(:Item); end;",
      [&](TCRCommand* Command) {
        TParamDesc* P = Command->Params()->ParamByName(u"Item");
        if (Type == 2) {
          SetTextParam(P, Unicode, pdOutput, Size);
          return;
        }
        P->SetDataType(Type == 1 ? dtFloat : dtDateTime);
        P->SetParamType(pdOutput);
      },
      [&](TCRCommand* Command) { Item = Command->Params()->ParamByName(u"Item")->GetValue(); });
  return false;
}

void TOCIAlerter::PurgePipe() {
  const String Name = FirstEventName();
  const bool Unicode = UseUnicode();
  RunBlock(MainConnection(), u"begin DBMS_PIPE.Purge(:Name); end;", [&](TCRCommand* Command) {
    TParamDesc* P = Command->Params()->ParamByName(u"Name");
    SetTextParam(P, Unicode, pdInput, static_cast<int>(Name.size()));
    P->SetValue(Variant(Name));
  });
}

} // namespace renovo

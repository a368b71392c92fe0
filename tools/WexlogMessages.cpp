// tools/WexlogMessages.cpp - the monitoring tool's messages.
//
// On the wire every message is its type and its body; the bodies, field by
// field (I = Integer, C = unsigned Integer, S = string, n x = a count and n
// records):
//   1 event:    ProcessId I, EventType I, Description S
//   2 startup:  the event's fields, ExeName S
//   4 start:    the event's fields, EventID I, StartTime C, ObjectID I,
//               ObjectName S, ObjectType I, ObjectTypeName S, ParentID I,
//               ParentName S, ParentType I, ParentTypeName S, SQL S,
//               n x (Name S, DataType S, ParamType S, Value S), n x line S
//   5 end:      the event's fields, EventID I, EndTime C, Failed I,
//               ErrorText S, n x (the four parameter strings), RowsAffected I
//   6 probe:    no body
#include "tools/WexlogMessages.h"

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"
#include "tools/ToolsConsts.h"

namespace renovo {

RENOVO_CLASS_IMPL(TMessagePacker, TObject)
RENOVO_CLASS_IMPL(TMessageUnPacker, TObject)
RENOVO_CLASS_IMPL(TMonitorMessage, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TEventMessage, TMonitorMessage)
RENOVO_CLASS_IMPL_CREATABLE(TStartupMessage, TEventMessage)
RENOVO_CLASS_IMPL_CREATABLE(TEventStartMessage, TEventMessage)
RENOVO_CLASS_IMPL_CREATABLE(TEventEndMessage, TEventMessage)
RENOVO_CLASS_IMPL_CREATABLE(TEventSender, TObject)
RENOVO_CLASS_IMPL_CREATABLE(TCallStackItem, TObject)

[[noreturn]] static void RaiseAbstract() {
  throw EAbstractError(LoadResString(SAbstractError));
}

TMessagePacker::~TMessagePacker() = default;

void TMessagePacker::WriteByte(uint8_t) {
  RaiseAbstract();
}

void TMessagePacker::WriteInteger(int32_t) {
  RaiseAbstract();
}

void TMessagePacker::WriteString(const String&) {
  RaiseAbstract();
}

TMessageUnPacker::~TMessageUnPacker() = default;

void TMessageUnPacker::ReadByte(uint8_t&) {
  RaiseAbstract();
}

void TMessageUnPacker::ReadInteger(int32_t&) {
  RaiseAbstract();
}

void TMessageUnPacker::ReadCardinal(uint32_t&) {
  RaiseAbstract();
}

void TMessageUnPacker::ReadString(String&) {
  RaiseAbstract();
}

// ---------------------------------------------------------------------------
// Parameter lists and counts

static void WriteParams(TMessagePacker& Packer, const TMsgSQLParams& Params) {
  Packer.WriteInteger(static_cast<int32_t>(Params.size()));
  for (const TMsgSQLParam& P : Params) {
    Packer.WriteString(P.Name);
    Packer.WriteString(P.DataType);
    Packer.WriteString(P.ParamType);
    Packer.WriteString(P.Value);
  }
}

// A count from the wire. Records are read one by one, so a large count only
// reads on until the input ends; a negative one is refused at once.
static int32_t ReadCount(TMessageUnPacker& Packer) {
  int32_t Count = 0;
  Packer.ReadInteger(Count);
  if (Count < 0)
    throw EReadError(FormatRes(SWexlogNegativeCount, {Count}));
  return Count;
}

static void ReadParams(TMessageUnPacker& Packer, TMsgSQLParams& Params) {
  const int32_t Count = ReadCount(Packer);
  Params.clear();
  for (int32_t I = 0; I < Count; ++I) {
    TMsgSQLParam P;
    Packer.ReadString(P.Name);
    Packer.ReadString(P.DataType);
    Packer.ReadString(P.ParamType);
    Packer.ReadString(P.Value);
    Params.push_back(std::move(P));
  }
}

// ---------------------------------------------------------------------------
// Messages

TMonitorMessage::~TMonitorMessage() = default;

void TMonitorMessage::Write(TMessagePacker& Packer) const {
  Packer.WriteInteger(ProcessId);
}

void TMonitorMessage::Read(TMessageUnPacker& Packer) {
  Packer.ReadInteger(ProcessId);
}

TEventMessage::~TEventMessage() = default;

void TEventMessage::Write(TMessagePacker& Packer) const {
  TMonitorMessage::Write(Packer);
  Packer.WriteInteger(EventType);
  Packer.WriteString(Description);
}

void TEventMessage::Read(TMessageUnPacker& Packer) {
  TMonitorMessage::Read(Packer);
  Packer.ReadInteger(EventType);
  Packer.ReadString(Description);
}

TStartupMessage::~TStartupMessage() = default;

void TStartupMessage::Write(TMessagePacker& Packer) const {
  TEventMessage::Write(Packer);
  Packer.WriteString(ExeName);
}

void TStartupMessage::Read(TMessageUnPacker& Packer) {
  TEventMessage::Read(Packer);
  Packer.ReadString(ExeName);
}

TEventStartMessage::~TEventStartMessage() = default;

void TEventStartMessage::Write(TMessagePacker& Packer) const {
  TEventMessage::Write(Packer);
  Packer.WriteInteger(EventID);
  Packer.WriteInteger(static_cast<int32_t>(StartTime));
  Packer.WriteInteger(ObjectID);
  Packer.WriteString(ObjectName);
  Packer.WriteInteger(ObjectType);
  Packer.WriteString(ObjectTypeName);
  Packer.WriteInteger(ParentID);
  Packer.WriteString(ParentName);
  Packer.WriteInteger(ParentType);
  Packer.WriteString(ParentTypeName);
  Packer.WriteString(SQL);
  WriteParams(Packer, Params);
  Packer.WriteInteger(static_cast<int32_t>(CallStack.size()));
  for (const String& Line : CallStack)
    Packer.WriteString(Line);
}

void TEventStartMessage::Read(TMessageUnPacker& Packer) {
  TEventMessage::Read(Packer);
  Packer.ReadInteger(EventID);
  Packer.ReadCardinal(StartTime);
  Packer.ReadInteger(ObjectID);
  Packer.ReadString(ObjectName);
  Packer.ReadInteger(ObjectType);
  Packer.ReadString(ObjectTypeName);
  Packer.ReadInteger(ParentID);
  Packer.ReadString(ParentName);
  Packer.ReadInteger(ParentType);
  Packer.ReadString(ParentTypeName);
  Packer.ReadString(SQL);
  ReadParams(Packer, Params);
  const int32_t Lines = ReadCount(Packer);
  CallStack.clear();
  for (int32_t I = 0; I < Lines; ++I) {
    String Line;
    Packer.ReadString(Line);
    CallStack.push_back(std::move(Line));
  }
}

TEventEndMessage::~TEventEndMessage() = default;

void TEventEndMessage::Write(TMessagePacker& Packer) const {
  TEventMessage::Write(Packer);
  Packer.WriteInteger(EventID);
  Packer.WriteInteger(static_cast<int32_t>(EndTime));
  Packer.WriteInteger(Failed);
  Packer.WriteString(ErrorText);
  WriteParams(Packer, Params);
  Packer.WriteInteger(RowsAffected);
}

void TEventEndMessage::Read(TMessageUnPacker& Packer) {
  TEventMessage::Read(Packer);
  Packer.ReadInteger(EventID);
  Packer.ReadCardinal(EndTime);
  Packer.ReadInteger(Failed);
  Packer.ReadString(ErrorText);
  ReadParams(Packer, Params);
  Packer.ReadInteger(RowsAffected);
}

TEventSender::~TEventSender() = default;

// ---------------------------------------------------------------------------
// The call-stack tree

TCallStackItem::~TCallStackItem() = default;

void TCallStackItem::SetParent(TCallStackItem* Value) {
  if (Value == FParent)
    return;
  // Checked in every build: a node under two parents would be freed twice.
  if (FParent != nullptr)
    AssertionFailed("the call-stack item has a parent already", __FILE__, __LINE__);
  for (const TCallStackItem* P = Value; P != nullptr; P = P->FParent)
    if (P == this)
      AssertionFailed("a call-stack item cannot lie below itself", __FILE__, __LINE__);
  Value->FChilds.emplace_back(this);
  FParent = Value;
}

TCallStackItem* TCallStackItem::ParentNotExcluded() const {
  TCallStackItem* P = FParent;
  while (P != nullptr && P->Excluded)
    P = P->FParent;
  return P;
}

TCallStackItem* TCallStackItem::ParentNotExcludedFromTree() const {
  TCallStackItem* P = FParent;
  while (P != nullptr && P->ExcludedFromTree())
    P = P->FParent;
  return P;
}

} // namespace renovo

// tools/WexlogMessages.h - the messages of the external monitoring tool Wexlog:
// their classes, the order of their fields on the wire, the liveness probe, and
// the abstract packer and unpacker they write to and read from. The client
// (tools/WexlogClient.h) builds and sends them; the receiving side reads them
// back in the same order.
#pragma once

#include "rtl/System.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace renovo {

// Message types: each message goes as its type (an Integer) and its body.
constexpr int32_t WexlogMsgEvent = 1;
constexpr int32_t WexlogMsgStartup = 2;
constexpr int32_t WexlogMsgEventStart = 4;
constexpr int32_t WexlogMsgEventEnd = 5;
// The probe: a bare Integer with no body that tests the link.
constexpr int32_t WexlogMsgProbe = 6;

// Event types of the client's own messages; traced activity uses 2 and up.
constexpr int32_t WexlogEventStartup = 0;
constexpr int32_t WexlogEventFinish = 1;

// One parameter of a traced statement, as the SQL monitor formats it.
struct TMsgSQLParam {
  String Name;
  String DataType;
  String ParamType;
  String Value;

  bool operator==(const TMsgSQLParam&) const = default;
};
using TMsgSQLParams = std::vector<TMsgSQLParam>;

// Writes the fields of messages. Integers are 4 bytes big-endian; strings are
// a byte count and that many bytes of UTF-8. The base raises EAbstractError.
class TMessagePacker : public TObject {
  RENOVO_CLASS(TMessagePacker)
public:
  TMessagePacker() = default;
  ~TMessagePacker() override;

  virtual void WriteByte(uint8_t Value);
  virtual void WriteInteger(int32_t Value);
  virtual void WriteString(const String& Value);
};

// Reads what a packer wrote. The base raises EAbstractError. A reader whose
// input ends early raises.
class TMessageUnPacker : public TObject {
  RENOVO_CLASS(TMessageUnPacker)
public:
  TMessageUnPacker() = default;
  ~TMessageUnPacker() override;

  virtual void ReadByte(uint8_t& Value);
  virtual void ReadInteger(int32_t& Value);
  virtual void ReadCardinal(uint32_t& Value);
  virtual void ReadString(String& Value);
};

// The base of the messages. Write puts the body on the wire (the packer's
// caller writes MessageType first); Read reads the same fields in the same
// order. Each class writes its base's fields first, then its own.
class TMonitorMessage : public TObject {
  RENOVO_CLASS(TMonitorMessage)
public:
  ~TMonitorMessage() override;

  virtual void Write(TMessagePacker& Packer) const;
  // Raises EReadError for a negative count and whatever the unpacker raises
  // for input that ends early.
  virtual void Read(TMessageUnPacker& Packer);

  int32_t MessageType = 0;
  int32_t ProcessId = 0;

protected:
  explicit TMonitorMessage(int32_t AMessageType) : MessageType(AMessageType) {}
};

// A plain event (type 1): the finish message is one.
class TEventMessage : public TMonitorMessage {
  RENOVO_CLASS(TEventMessage)
public:
  TEventMessage() : TMonitorMessage(WexlogMsgEvent) {}
  ~TEventMessage() override;

  void Write(TMessagePacker& Packer) const override;
  void Read(TMessageUnPacker& Packer) override;

  int32_t EventType = 0;
  String Description;
  TDateTime TimeStamp = 0; // the receiver's; not sent
  int32_t Index = 0;       // the receiver's; not sent

protected:
  explicit TEventMessage(int32_t AMessageType) : TMonitorMessage(AMessageType) {}
};

// Starts every connection: the process's program and the caption.
class TStartupMessage : public TEventMessage {
  RENOVO_CLASS(TStartupMessage)
public:
  TStartupMessage() : TEventMessage(WexlogMsgStartup) {}
  ~TStartupMessage() override;

  void Write(TMessagePacker& Packer) const override;
  void Read(TMessageUnPacker& Packer) override;

  String ExeName;
  String Host; // the receiver's; not sent
};

class TEventEndMessage;
class TEventSender;
class TCallStackItem;

// The start of a traced operation; its end message carries the same EventID.
class TEventStartMessage : public TEventMessage {
  RENOVO_CLASS(TEventStartMessage)
public:
  TEventStartMessage() : TEventMessage(WexlogMsgEventStart) {}
  ~TEventStartMessage() override;

  void Write(TMessagePacker& Packer) const override;
  void Read(TMessageUnPacker& Packer) override;

  int32_t EventID = 0;
  uint32_t StartTime = 0; // tick count in milliseconds
  int32_t ObjectID = 0;
  String ObjectName;
  int32_t ObjectType = 0;
  String ObjectTypeName;
  int32_t ParentID = 0;
  String ParentName;
  int32_t ParentType = 0;
  String ParentTypeName;
  String SQL;
  TMsgSQLParams Params;
  std::vector<String> CallStack;
  // The receiver's links, not sent and not owned.
  TEventSender* SenderObject = nullptr;
  TEventEndMessage* EndEvent = nullptr;
  TCallStackItem* CallStackItem = nullptr;
};

// The end of a traced operation.
class TEventEndMessage : public TEventMessage {
  RENOVO_CLASS(TEventEndMessage)
public:
  TEventEndMessage() : TEventMessage(WexlogMsgEventEnd) {}
  ~TEventEndMessage() override;

  void Write(TMessagePacker& Packer) const override;
  void Read(TMessageUnPacker& Packer) override;

  int32_t EventID = 0;
  uint32_t EndTime = 0; // tick count in milliseconds
  int32_t Failed = 0;   // 1 failed, 0 not
  String ErrorText;
  TMsgSQLParams Params;
  int32_t RowsAffected = 0;
};

// The receiver's description of a traced object.
class TEventSender : public TObject {
  RENOVO_CLASS(TEventSender)
public:
  ~TEventSender() override;

  int32_t ID = 0;
  bool Deleted = false;
  String Name;
  int32_t ObjectType = 0;
  String TypeName;
  TEventSender* Parent = nullptr; // not owned
  bool Highlighted = false;
};

// A node of the receiver's call-stack tree. A node owns its children; a node
// made with new is handed to its parent by SetParent.
class TCallStackItem : public TObject {
  RENOVO_CLASS(TCallStackItem)
public:
  TCallStackItem() = default;
  ~TCallStackItem() override; // frees the children

  TCallStackItem* Parent() const { return FParent; }
  // Appends this node to Value's children, which then own it. Refused with
  // EAssertionFailed when the node has a parent already (a different one, or
  // none when Value is nullptr) and when Value is this node or lies below it.
  void SetParent(TCallStackItem* Value);
  const std::vector<std::unique_ptr<TCallStackItem>>& Childs() const { return FChilds; }

  bool ExcludedFromTree() const { return Excluded || Shortened; }
  // The nearest ancestor that is not Excluded, or nullptr.
  TCallStackItem* ParentNotExcluded() const;
  // The nearest ancestor not excluded from the tree, or nullptr.
  TCallStackItem* ParentNotExcludedFromTree() const;

  String Name;
  bool Excluded = false;
  bool Shortened = false;
  bool Highlighted = false;

private:
  TCallStackItem* FParent = nullptr; // not owned: the node that owns this one
  std::vector<std::unique_ptr<TCallStackItem>> FChilds;
};

} // namespace renovo

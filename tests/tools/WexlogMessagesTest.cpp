// tests/tools/WexlogMessagesTest.cpp - the monitoring tool's messages: their
// exact bytes through the socket packer over loopback, read back field by
// field, and the receiver's call-stack tree.
#include "tools/WexlogMessages.h"

#include "WexlogTestSupport.h"

#include "rtl/SysUtils.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// Compares the fields each class sends.
void ExpectSameFields(const TMonitorMessage& Want, const TMonitorMessage& Got) {
  ASSERT_EQ(Want.ClassType(), Got.ClassType());
  EXPECT_EQ(Want.MessageType, Got.MessageType);
  EXPECT_EQ(Want.ProcessId, Got.ProcessId);
  const auto& WantEvent = static_cast<const TEventMessage&>(Want);
  const auto& GotEvent = static_cast<const TEventMessage&>(Got);
  EXPECT_EQ(WantEvent.EventType, GotEvent.EventType);
  EXPECT_EQ(StringToUtf8(WantEvent.Description), StringToUtf8(GotEvent.Description));
  if (auto* W = dynamic_cast<const TStartupMessage*>(&Want)) {
    auto& G = static_cast<const TStartupMessage&>(Got);
    EXPECT_EQ(StringToUtf8(W->ExeName), StringToUtf8(G.ExeName));
  } else if (auto* W = dynamic_cast<const TEventStartMessage*>(&Want)) {
    auto& G = static_cast<const TEventStartMessage&>(Got);
    EXPECT_EQ(W->EventID, G.EventID);
    EXPECT_EQ(W->StartTime, G.StartTime);
    EXPECT_EQ(W->ObjectID, G.ObjectID);
    EXPECT_TRUE(W->ObjectName == G.ObjectName);
    EXPECT_EQ(W->ObjectType, G.ObjectType);
    EXPECT_TRUE(W->ObjectTypeName == G.ObjectTypeName);
    EXPECT_EQ(W->ParentID, G.ParentID);
    EXPECT_TRUE(W->ParentName == G.ParentName);
    EXPECT_EQ(W->ParentType, G.ParentType);
    EXPECT_TRUE(W->ParentTypeName == G.ParentTypeName);
    EXPECT_EQ(StringToUtf8(W->SQL), StringToUtf8(G.SQL));
    EXPECT_TRUE(W->Params == G.Params);
    EXPECT_TRUE(W->CallStack == G.CallStack);
  } else if (auto* W = dynamic_cast<const TEventEndMessage*>(&Want)) {
    auto& G = static_cast<const TEventEndMessage&>(Got);
    EXPECT_EQ(W->EventID, G.EventID);
    EXPECT_EQ(W->EndTime, G.EndTime);
    EXPECT_EQ(W->Failed, G.Failed);
    EXPECT_EQ(StringToUtf8(W->ErrorText), StringToUtf8(G.ErrorText));
    EXPECT_TRUE(W->Params == G.Params);
    EXPECT_EQ(W->RowsAffected, G.RowsAffected);
  }
}

std::vector<uint8_t> Hex(std::initializer_list<uint8_t> Bytes) {
  return Bytes;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> Parts) {
  std::vector<uint8_t> Out;
  for (const auto& P : Parts)
    Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

std::vector<uint8_t> Int(uint32_t V) {
  std::vector<uint8_t> Out;
  PutInt(Out, V);
  return Out;
}

std::vector<uint8_t> Str(std::string_view Utf8) {
  std::vector<uint8_t> Out;
  PutStr(Out, Utf8);
  return Out;
}

struct TMessageCase {
  const char* Name;
  std::shared_ptr<TMonitorMessage> Msg;
  std::vector<uint8_t> Bytes; // the type and the body
};

std::vector<TMessageCase> MessageCases() {
  std::vector<TMessageCase> Cases;

  auto Startup = std::make_shared<TStartupMessage>();
  Startup->ProcessId = 0x01020304;
  Startup->EventType = WexlogEventStartup;
  Startup->Description = u"Tallis monitoring is started";
  Startup->ExeName = u"C:\\Apps\\renovo.exe";
  Startup->Host = u"not sent";
  Cases.push_back({"startup", Startup,
                   Cat({Hex({0, 0, 0, 2, 1, 2, 3, 4, 0, 0, 0, 0}),
                        Str("Tallis monitoring is started"), Str("C:\\Apps\\renovo.exe")})});

  // The finish message: type 1, the process id, event type 1, the text.
  auto Finish = std::make_shared<TEventMessage>();
  Finish->ProcessId = 0x1234;
  Finish->EventType = WexlogEventFinish;
  Finish->Description = u"Tallis monitoring is finished";
  Finish->Index = 99;
  Cases.push_back({"finish", Finish,
                   Cat({Hex({0, 0, 0, 1, 0, 0, 0x12, 0x34, 0, 0, 0, 1}),
                        Str("Tallis monitoring is finished")})});

  // No parameters and no call stack: two Integers 0 at the end; an empty SQL
  // text is 00 00 00 00; a non-ASCII description goes as UTF-8 with its byte
  // count (12 bytes for 9 characters).
  auto Bare = std::make_shared<TEventStartMessage>();
  Bare->ProcessId = 77;
  Bare->EventType = 10;
  Bare->Description = u"Z\u00E4hlung \u20AC";
  Bare->EventID = 7;
  Bare->StartTime = 0xFFFFFFF0u;
  Bare->ObjectID = -2;
  Bare->ObjectName = u"Q";
  Bare->ObjectType = 4;
  Bare->ObjectTypeName = u"TUniQuery";
  Bare->ParentID = 9;
  Bare->ParentName = u"C";
  Bare->ParentType = 1;
  Bare->ParentTypeName = u"TUniConnection";
  Cases.push_back({"start without parameters", Bare,
                   Cat({Hex({0, 0, 0, 4, 0, 0, 0, 77, 0, 0, 0, 10}),
                        Hex({0, 0, 0, 12, 0x5A, 0xC3, 0xA4, 0x68, 0x6C, 0x75, 0x6E, 0x67, 0x20,
                             0xE2, 0x82, 0xAC}),
                        Hex({0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xFE}), Str("Q"),
                        Int(4), Str("TUniQuery"), Int(9), Str("C"), Int(1), Str("TUniConnection"),
                        Hex({0, 0, 0, 0}), Hex({0, 0, 0, 0, 0, 0, 0, 0})})});

  // Parameters, a call stack, and a character outside the basic plane.
  auto Full = std::make_shared<TEventStartMessage>();
  Full->ProcessId = 1;
  Full->EventType = 8;
  Full->Description = u"SQL Prepare";
  Full->EventID = 0x10000;
  Full->StartTime = 5;
  Full->SQL = u"SELECT '\U0001D11E' FROM t WHERE id = :ID";
  Full->Params = {{u"ID", u"Integer", u"IN", u"5"}, {u"S", u"String[3]", u"IN", u"'abc'"}};
  Full->CallStack = {u"Unit1.Button1Click", u"Main"};
  Cases.push_back({"start with parameters", Full,
                   Cat({Hex({0, 0, 0, 4}),
                        Int(1),
                        Int(8),
                        Str("SQL Prepare"),
                        Int(0x10000),
                        Int(5),
                        Int(0),
                        Str(""),
                        Int(0),
                        Str(""),
                        Int(0),
                        Str(""),
                        Int(0),
                        Str(""),
                        Str("SELECT '\xF0\x9D\x84\x9E' FROM t WHERE id = :ID"),
                        Int(2),
                        Str("ID"),
                        Str("Integer"),
                        Str("IN"),
                        Str("5"),
                        Str("S"),
                        Str("String[3]"),
                        Str("IN"),
                        Str("'abc'"),
                        Int(2),
                        Str("Unit1.Button1Click"),
                        Str("Main")})});

  auto End = std::make_shared<TEventEndMessage>();
  End->ProcessId = 1;
  End->EventType = 10;
  End->Description = u"d";
  End->EventID = 7;
  End->EndTime = 0x80000000u;
  End->Failed = 1;
  End->ErrorText = u"ORA-00942: table or view does not exist";
  End->Params = {{u"X", u"Integer", u"", u"<NULL>"}};
  End->RowsAffected = -1;
  Cases.push_back(
      {"end", End,
       Cat({Hex({0, 0, 0, 5}), Int(1), Int(10), Str("d"), Int(7), Hex({0x80, 0, 0, 0, 0, 0, 0, 1}),
            Str("ORA-00942: table or view does not exist"), Int(1), Str("X"), Str("Integer"),
            Str(""), Str("<NULL>"), Hex({0xFF, 0xFF, 0xFF, 0xFF})})});
  return Cases;
}

TEST(WexlogMessagesTest, MessagesGoAsTheirExactBytesAndReadBack) {
  TLoopbackListener Listener;
  TSocketMessagePacker Packer;
  Packer.SetHost(u"127.0.0.1");
  Packer.SetPort(Listener.Port());
  ASSERT_TRUE(Packer.Open());
  std::unique_ptr<TCRVioTcp> Server = Listener.Accept();

  for (const TMessageCase& C : MessageCases()) {
    SCOPED_TRACE(C.Name);
    ASSERT_TRUE(Packer.WriteMessage(*C.Msg));
    std::vector<uint8_t> Got(C.Bytes.size());
    ASSERT_EQ(ReadExactly(*Server, Got.data(), int(Got.size())), int(Got.size()));
    EXPECT_EQ(Got, C.Bytes);

    TTestUnPacker UnPacker(Got);
    int32_t Type = 0;
    UnPacker.ReadInteger(Type);
    std::unique_ptr<TMonitorMessage> Back = ReadMessageBody(UnPacker, Type);
    ASSERT_NE(Back, nullptr);
    ExpectSameFields(*C.Msg, *Back);
    EXPECT_EQ(UnPacker.Position(), Got.size()) << "Read left bytes unread";
  }

  // The probe is a bare Integer 6.
  ASSERT_TRUE(Packer.CheckActive());
  std::vector<uint8_t> Probe(4);
  ASSERT_EQ(ReadExactly(*Server, Probe.data(), 4), 4);
  EXPECT_EQ(Probe, Hex({0, 0, 0, 6}));

  // Nothing else was written.
  Packer.Close();
  uint8_t Extra = 0;
  EXPECT_EQ(Server->Read(&Extra, 0, 1), 0);
}

TEST(WexlogMessagesTest, ReadRefusesNegativeCounts) {
  // A start message without parameters ends with the parameter count and the
  // call-stack count.
  for (const TMessageCase& C : MessageCases()) {
    if (std::string(C.Name) != "start without parameters")
      continue;
    for (size_t FromEnd : {8, 4}) {
      SCOPED_TRACE(FromEnd);
      std::vector<uint8_t> Bytes = C.Bytes;
      std::fill(Bytes.end() - std::ptrdiff_t(FromEnd), Bytes.end() - std::ptrdiff_t(FromEnd) + 4,
                0xFF);
      TTestUnPacker UnPacker(Bytes);
      int32_t Type = 0;
      UnPacker.ReadInteger(Type);
      ExpectThrowsWithMessage<EReadError>([&] { ReadMessageBody(UnPacker, Type); },
                                          u"Monitoring message has a negative count: -1");
    }
  }
}

TEST(WexlogMessagesTest, BasePackerAndUnpackerAreAbstract) {
  TMessagePacker Packer;
  TMessageUnPacker UnPacker;
  uint8_t B = 0;
  int32_t I = 0;
  uint32_t U = 0;
  String S;
  const std::function<void()> Calls[] = {
      [&] { Packer.WriteByte(1); },      [&] { Packer.WriteInteger(1); },
      [&] { Packer.WriteString(u"x"); }, [&] { UnPacker.ReadByte(B); },
      [&] { UnPacker.ReadInteger(I); },  [&] { UnPacker.ReadCardinal(U); },
      [&] { UnPacker.ReadString(S); }};
  for (const auto& Call : Calls)
    ExpectThrowsWithMessage<EAbstractError>(Call, u"Abstract Error");
}

TEST(WexlogMessagesTest, CallStackTree) {
  auto Root = std::make_unique<TCallStackItem>();
  auto* A = new TCallStackItem;
  A->SetParent(Root.get());
  auto* B = new TCallStackItem;
  B->SetParent(A);
  auto* C = new TCallStackItem;
  C->SetParent(B);
  ASSERT_EQ(Root->Childs().size(), 1u);
  EXPECT_EQ(Root->Childs()[0].get(), A);
  EXPECT_EQ(A->Childs()[0].get(), B);
  EXPECT_EQ(C->Parent(), B);

  A->Excluded = true;
  B->Shortened = true;
  EXPECT_TRUE(A->ExcludedFromTree());
  EXPECT_TRUE(B->ExcludedFromTree());
  EXPECT_FALSE(C->ExcludedFromTree());
  EXPECT_EQ(C->ParentNotExcluded(), B); // shortened, not excluded
  EXPECT_EQ(C->ParentNotExcludedFromTree(), Root.get());
  EXPECT_EQ(B->ParentNotExcluded(), Root.get());
  EXPECT_EQ(Root->ParentNotExcluded(), nullptr);
  EXPECT_EQ(Root->ParentNotExcludedFromTree(), nullptr);

  // The same parent again changes nothing; a second parent is refused, and
  // so is a parent below the node itself.
  B->SetParent(A);
  EXPECT_EQ(A->Childs().size(), 1u);
  ExpectAssertion([&] { B->SetParent(Root.get()); }, u"the call-stack item has a parent already");
  ExpectAssertion([&] { B->SetParent(nullptr); }, u"the call-stack item has a parent already");
  EXPECT_EQ(B->Parent(), A);
  EXPECT_EQ(Root->Childs().size(), 1u);
  ExpectAssertion([&] { Root->SetParent(C); }, u"a call-stack item cannot lie below itself");
  auto Lone = std::make_unique<TCallStackItem>();
  ExpectAssertion([&] { Lone->SetParent(Lone.get()); },
                  u"a call-stack item cannot lie below itself");
  EXPECT_TRUE(C->Childs().empty());
  // Root frees A, B and C.
}

} // namespace
} // namespace renovo

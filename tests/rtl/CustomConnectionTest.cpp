// Tests of TCustomConnection: the connect and disconnect sequence, clients
// and their notification, data sets among the clients, streamed state.
#include "rtl/CustomConnection.h"

#include "testing/ArrayDataSet.h"
#include "testing/TestUtils.h"

#include <string>

namespace renovo {
namespace {

class TTestConnection : public TCustomConnection {
public:
  explicit TTestConnection(std::string& Log) : TCustomConnection(nullptr), FLog(Log) {
    SetBeforeConnect([this](TObject*) { FLog += "BeforeConnect "; });
    SetAfterConnect([this](TObject*) { FLog += "AfterConnect "; });
    SetBeforeDisconnect([this](TObject*) { FLog += "BeforeDisconnect "; });
    SetAfterDisconnect([this](TObject*) { FLog += "AfterDisconnect "; });
  }
  using TCustomConnection::SendConnectEvent;

protected:
  void DoConnect() override {
    FLog += "DoConnect ";
    FConnected = true;
  }
  void DoDisconnect() override {
    FLog += "DoDisconnect ";
    FConnected = false;
  }
  bool GetConnected() override { return FConnected; }

private:
  std::string& FLog;
  bool FConnected = false;
};

// A data set that logs the connection changes it hears.
class TListeningDataSet : public TArrayDataSet {
public:
  TListeningDataSet(std::string& Log) : TArrayDataSet(nullptr), FLog(Log) {}
  void DataEvent(TDataEvent Event, NativeInt Info) override {
    if (Event == deConnectChange)
      FLog += "dataset:" + std::to_string(Info) + " ";
    TArrayDataSet::DataEvent(Event, Info);
  }

private:
  std::string& FLog;
};

TEST(CustomConnectionTest, ConnectsAndTellsClientsInOrder) {
  std::string Log;
  auto ConnHolder = MakeObject<TTestConnection>(Log);
  TTestConnection& Conn = *ConnHolder;
  TObject Plain;
  TListeningDataSet DataSet(Log);
  Conn.RegisterClient(&Plain, [&](TObject* Sender, bool Connecting) {
    EXPECT_EQ(Sender, &Conn);
    Log += std::string("client:") + (Connecting ? "1 " : "0 ");
  });
  Conn.RegisterClient(&DataSet);
  Conn.RegisterClient(&DataSet); // once only
  EXPECT_EQ(Conn.DataSetCount(), 1);
  EXPECT_EQ(Conn.DataSets(0), &DataSet);
  ExpectThrowsWithMessage<EListError>([&] { Conn.DataSets(1); }, u"List index out of bounds (1)");

  Conn.Open();
  EXPECT_EQ(Log, "BeforeConnect DoConnect client:1 dataset:1 AfterConnect ");
  Log.clear();
  Conn.Open();
  EXPECT_EQ(Log, "") << "connecting a connected component does nothing";
  Conn.Close();
  EXPECT_EQ(Log, "BeforeDisconnect client:0 dataset:0 DoDisconnect AfterDisconnect ");
  Log.clear();

  Conn.UnRegisterClient(&DataSet);
  Conn.UnRegisterClient(&DataSet);
  EXPECT_EQ(Conn.DataSetCount(), 0);
  Conn.SendConnectEvent(true);
  EXPECT_EQ(Log, "client:1 ");
}

TEST(CustomConnectionTest, AClientRemovedDuringTheNotificationIsNotTold) {
  std::string Log;
  auto ConnHolder = MakeObject<TTestConnection>(Log);
  TTestConnection& Conn = *ConnHolder;
  TObject First;
  TObject Second;
  Conn.RegisterClient(&First, [&](TObject*, bool) {
    Log += "first ";
    Conn.UnRegisterClient(&Second);
  });
  Conn.RegisterClient(&Second, [&](TObject*, bool) { Log += "second "; });
  Conn.SendConnectEvent(true);
  EXPECT_EQ(Log, "first ");
}

TEST(CustomConnectionTest, StreamedConnectWaitsForLoadedAndDestructionIsQuiet) {
  std::string Log;
  {
    auto ConnHolder = MakeObject<TTestConnection>(Log);
    TTestConnection& Conn = *ConnHolder;
    Conn.SetLoginPrompt(true);
    EXPECT_TRUE(Conn.LoginPrompt());
    Conn.BeginLoading();
    Conn.SetConnected(true);
    EXPECT_FALSE(Conn.Connected());
    Conn.EndLoading();
    EXPECT_TRUE(Conn.Connected());
    Log.clear();
  }
  EXPECT_EQ(Log, "DoDisconnect ") << "no disconnect events while destroyed";
}

} // namespace
} // namespace renovo

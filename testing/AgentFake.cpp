// testing/AgentFake.cpp - the in-memory agent database.
#include "testing/AgentFake.h"

#include "rtl/RtlConsts.h"
#include "rtl/Streams.h"

#include <cstring>

namespace renovo {

// Whether Entry is the call Prefix names: the whole entry, the call's name
// ("Connect" is not "Connection..."), or a prefix that reaches into the argument.
static bool Matches(const std::string& Entry, const std::string& Prefix) {
  if (Entry.rfind(Prefix, 0) != 0)
    return false;
  return Entry.size() == Prefix.size() || Entry[Prefix.size()] == '(' ||
         Prefix.find('(') != std::string::npos;
}

// Whether Rule names the call just logged as Log's last entry: its prefix
// matches, and with "#N" it is the N-th such call.
static bool RuleHits(const std::vector<std::string>& Log, const std::string& Rule) {
  const size_t Hash = Rule.rfind('#');
  const std::string Prefix = Rule.substr(0, Hash);
  if (!Matches(Log.back(), Prefix))
    return false;
  if (Hash == std::string::npos)
    return true;
  int Seen = 0;
  for (const std::string& Earlier : Log)
    Seen += Matches(Earlier, Prefix);
  return Seen == std::stoi(Rule.substr(Hash + 1));
}

void TFakeAgentDatabase::Call(const std::string& Entry) {
  Log.push_back(Entry);
  if (!StallOn.empty() && RuleHits(Log, StallOn)) {
    std::unique_lock<std::mutex> Guard(FStallLock);
    FUnstalled.wait(Guard, [this] { return FReleased; });
    throw EDatabaseError(u"fake failure: the connection was cut in " + Utf8ToString(Entry));
  }
  for (const std::string& Rule : FailOn)
    if (RuleHits(Log, Rule))
      throw EDatabaseError(u"fake failure: " + Utf8ToString(Entry));
}

void TFakeAgentDatabase::Unstall() {
  {
    std::lock_guard<std::mutex> Guard(FStallLock);
    FReleased = true;
  }
  FUnstalled.notify_all();
}

bool TFakeAgentDatabase::Logged(const std::string& Prefix) const {
  for (const std::string& Entry : Log)
    if (Matches(Entry, Prefix))
      return true;
  return false;
}

namespace {

std::string U8(const String& S) {
  return StringToUtf8(S);
}

// A blob that may report more bytes than it holds.
class TFakeBlobStream : public TStream {
public:
  TFakeBlobStream(std::string Data, int64_t Surplus) : FData(std::move(Data)), FSurplus(Surplus) {}
  using TStream::Seek;
  int32_t Read(void* Buffer, int32_t Count) override {
    const int64_t Left = static_cast<int64_t>(FData.size()) - FPos;
    const int32_t N = static_cast<int32_t>(Left <= 0 ? 0 : (Left < Count ? Left : Count));
    if (N > 0)
      std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(N));
    FPos += N;
    return N;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t Offset, int Origin) override {
    const int64_t Base = Origin == soCurrent ? FPos : Origin == soEnd ? GetSize() : 0;
    FPos = Base + Offset;
    return FPos;
  }

protected:
  int64_t GetSize() override { return static_cast<int64_t>(FData.size()) + FSurplus; }

private:
  std::string FData;
  int64_t FSurplus;
  int64_t FPos = 0;
};

class TFakeConnection : public TAgentConnection {
public:
  explicit TFakeConnection(TFakeAgentDatabase& Db) : FDb(Db) {}
  ~TFakeConnection() override { FDb.Connected = false; }
  void SetProviderName(const String& V) override { FDb.Call("SetProviderName(" + U8(V) + ")"); }
  void SetServer(const String& V) override { FDb.Call("SetServer(" + U8(V) + ")"); }
  void SetUsername(const String& V) override { FDb.Call("SetUsername(" + U8(V) + ")"); }
  void SetPassword(const String& V) override { FDb.Call("SetPassword(" + U8(V) + ")"); }
  void SetLoginPrompt(bool V) override {
    FDb.Call(V ? "SetLoginPrompt(True)" : "SetLoginPrompt(False)");
  }
  void SetAutoCommit(bool V) override {
    FDb.Call(V ? "SetAutoCommit(True)" : "SetAutoCommit(False)");
  }
  void SetSpecificOption(const String& N, const String& V) override {
    FDb.Call("Connection.SetSpecificOption(" + U8(N) + "=" + U8(V) + ")");
  }
  void Connect() override {
    if (FDb.Connected)
      return;
    FDb.Call("Connect");
    FDb.Connected = true;
  }
  void Disconnect() override {
    if (!FDb.Connected)
      return;
    FDb.Call("Disconnect");
    FDb.Connected = false;
  }
  bool Connected() override { return FDb.Connected; }

private:
  TFakeAgentDatabase& FDb;
};

class TFakeQuery : public TAgentQuery {
public:
  explicit TFakeQuery(TFakeAgentDatabase& Db) : FDb(Db) {}
  void SetConnection(TAgentConnection* C) override {
    FDb.Call(C ? "SetConnection" : "SetConnection(nil)");
  }
  void SetFetchRows(int Rows) override { FDb.Call("SetFetchRows(" + std::to_string(Rows) + ")"); }
  void SetSpecificOption(const String& N, const String& V) override {
    FDb.Call("Query.SetSpecificOption(" + U8(N) + "=" + U8(V) + ")");
  }
  void ClearSQL() override { FSQL.clear(); }
  void AddSQL(const String& Line) override { FSQL += Line; }
  void Open() override {
    if (FOpen)
      return;
    FDb.Call("Open(" + U8(FSQL) + ")");
    if (!FDb.Connected)
      throw EDatabaseError(u"Connection is not defined");
    if (FSQL == u"SELECT verinfo FROM appinfo WHERE gu = '2'")
      FField = u"verinfo";
    else if (FSQL == u"SELECT bfile FROM appinfo WHERE gu = '2'")
      FField = u"bfile";
    else
      throw EDatabaseError(u"ORA-00942: table or view does not exist");
    FOpen = true;
  }
  void Close() override {
    if (!FOpen)
      return;
    FDb.Call("Close");
    FOpen = false;
  }
  bool Eof() override { return !FOpen || !(FField == u"verinfo" ? FDb.HasRow : FDb.HasBlobRow); }
  String FieldAsString(const String& Name) override {
    FDb.Call("FieldAsString(" + U8(Name) + ")");
    CheckField(Name);
    if (FField == u"verinfo")
      return FDb.VerInfo.value_or(String());
    return Utf8ToString(FDb.BFile.value_or(std::string()));
  }
  std::unique_ptr<TStream> CreateBlobStream(const String& Name) override {
    FDb.Call("CreateBlobStream(" + U8(Name) + ")");
    CheckField(Name);
    return std::make_unique<TFakeBlobStream>(FDb.BFile.value_or(std::string()),
                                             FDb.BlobSizeSurplus);
  }

private:
  void CheckField(const String& Name) {
    if (!FOpen || Eof() || !SameText(Name, FField))
      throw EDatabaseError(FormatRes(SFieldNotFound, {Name}));
  }

  TFakeAgentDatabase& FDb;
  String FSQL;
  String FField;
  bool FOpen = false;
};

} // namespace

std::unique_ptr<TAgentConnection> TFakeAgentDatabase::CreateConnection() {
  return std::make_unique<TFakeConnection>(*this);
}

std::unique_ptr<TAgentQuery> TFakeAgentDatabase::CreateQuery() {
  return std::make_unique<TFakeQuery>(*this);
}

} // namespace renovo

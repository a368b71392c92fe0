// tests/tools/monitor/MonitorTestSupport.h - what the SQL monitor's suites
// share: a monitor that records its OnSQL texts, the traced query with
// parameters, and the received monitoring-tool messages as comparable lines.
#pragma once

#include "access/Uni.h"
#include "rtl/SysUtils.h"
#include "tools/DASQLMonitor.h"
#include "tools/WexlogMessages.h"

#include <string>
#include <vector>

#include "tests/tools/WexlogTestSupport.h"

namespace renovo {

inline std::string U8(const String& S) {
  return StringToUtf8(S);
}

// An inactive monitor with Options and the tool at 127.0.0.1:Port whose
// OnSQL appends "<flag>:<text>" to OnSQL.
inline TObjectPtr<TUniSQLMonitor> MakeRecordingMonitor(TMonitorOptions Options, int Port,
                                                       std::vector<std::string>& OnSQL) {
  TObjectPtr<TUniSQLMonitor> M(new TUniSQLMonitor(nullptr));
  M->SetActive(false);
  M->SetOptions(Options);
  M->WexlogOptions()->Host = u"127.0.0.1";
  M->WexlogOptions()->Port = Port;
  M->SetOnSQL([&OnSQL](TObject*, const String& Text, TDATraceFlag Flag) {
    OnSQL.push_back(std::to_string(int(Flag)) + ":" + U8(Text));
  });
  return M;
}

// The query Q on Conn over SQL with its inputs ID (Integer) 5 and S
// (String) 'abc', prepared, opened, closed and unprepared.
inline TObjectPtr<TUniQuery> RunQueryWithParams(TUniConnection* Conn, const String& SQL) {
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetName(u"Q");
  Query->SetConnection(Conn);
  Query->SetSQLText(SQL);
  for (const char16_t* Name : {u"ID", u"S"})
    Query->ParamByName(Name)->SetParamType(ptInput);
  Query->ParamByName(u"ID")->SetDataType(ftInteger);
  Query->ParamByName(u"ID")->SetAsInteger(5);
  Query->ParamByName(u"S")->SetDataType(ftString);
  Query->ParamByName(u"S")->SetAsString(u"abc");
  Query->Prepare();
  Query->Open();
  Query->Close();
  Query->UnPrepare();
  return Query;
}

template <class T>
const T& As(const TReceivedItem& Item) {
  return dynamic_cast<const T&>(*Item.Msg);
}

// The events received, one line each: "S<type> #<id> <description> |obj=..|
// kind=..|parent=..|sql=..", "E<type> #<id> ..." for the end.
inline std::vector<std::string> EventLines(const std::vector<TReceivedItem>& Items) {
  std::vector<std::string> Out;
  for (const TReceivedItem& Item : Items) {
    if (Item.Type == WexlogMsgEventStart) {
      const auto& M = As<TEventStartMessage>(Item);
      Out.push_back("S" + std::to_string(M.EventType) + " #" + std::to_string(M.EventID) + " " +
                    U8(M.Description) + "|obj=" + U8(M.ObjectName) + "/" +
                    std::to_string(M.ObjectType) + "/" + U8(M.ObjectTypeName) +
                    "|parent=" + U8(M.ParentName) + "/" + std::to_string(M.ParentType) +
                    "|sql=" + U8(M.SQL) + "|params=" + std::to_string(M.Params.size()));
    } else if (Item.Type == WexlogMsgEventEnd) {
      const auto& M = As<TEventEndMessage>(Item);
      Out.push_back("E" + std::to_string(M.EventType) + " #" + std::to_string(M.EventID) +
                    " failed=" + std::to_string(M.Failed) +
                    " rows=" + std::to_string(M.RowsAffected) + " err=" + U8(M.ErrorText));
    }
  }
  return Out;
}

// An end event's line, as EventLines writes it.
inline std::string EndLine(int Type, int Id, int Rows = 0, int Failed = 0,
                           const std::string& Err = "") {
  return "E" + std::to_string(Type) + " #" + std::to_string(Id) +
         " failed=" + std::to_string(Failed) + " rows=" + std::to_string(Rows) + " err=" + Err;
}

// The description of every startup (type 2) and plain event (type 1)
// message, in order.
inline std::vector<std::string> ToolMessages(const std::vector<TReceivedItem>& Items) {
  std::vector<std::string> Out;
  for (const TReceivedItem& Item : Items)
    if (Item.Type == WexlogMsgStartup || Item.Type == WexlogMsgEvent)
      Out.push_back(std::to_string(Item.Type) + ":" + U8(As<TEventMessage>(Item).Description));
  return Out;
}

} // namespace renovo

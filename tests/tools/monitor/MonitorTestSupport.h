// tests/tools/monitor/MonitorTestSupport.h - what the SQL monitor's suites
// share: the received monitoring-tool messages as comparable lines.
#pragma once

#include "rtl/SysUtils.h"
#include "tools/WexlogMessages.h"

#include <string>
#include <vector>

#include "tests/tools/WexlogTestSupport.h"

namespace renovo {

inline std::string U8(const String& S) {
  return StringToUtf8(S);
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

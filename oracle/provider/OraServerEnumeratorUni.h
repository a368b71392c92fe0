// oracle/provider/OraServerEnumeratorUni.h - the servers an Oracle client
// can reach: the net service names of the "tnsnames.ora" of an Oracle home,
// with its IFILE includes expanded.
#pragma once

#include "access/CRServerEnumerator.h"

namespace renovo {

class TOracleHome;

// Dir + Name, with a delimiter between them unless Dir is empty or ends in
// one ("\" and "/" both count).
String JoinPath(const String& Dir, const String& Name);

// Lists nothing in Direct mode (there is no client installation) and for a
// home name the home list does not hold. Never changes the process's
// current directory: include names are resolved against the folder of the
// home's "tnsnames.ora".
// Properties: HomeName both ways, Direct set only.
class TOraServerEnumerator : public TCRServerEnumerator {
  RENOVO_CLASS(TOraServerEnumerator)
  RENOVO_PROPS
public:
  TOraServerEnumerator();
  ~TOraServerEnumerator() override;

  // The aliases in the order of the file. Errors of reading an existing
  // file reach the caller; a missing file or include is no error.
  void GetServerList(TStrings* List) override;

  // The full name of Home's "tnsnames.ora": under its TNS path, else under
  // network/admin of its folder, else under net80/admin; empty when none of
  // them exists.
  static String GetTNSFileName(const TOracleHome* Home);

  bool Direct() const { return FDirect; }
  const String& HomeName() const { return FHomeName; }

private:
  bool FDirect = false;
  String FHomeName;
};

} // namespace renovo

// Fuzzes the Direct client's reader of object and collection images (the
// values of object columns and OUT binds) with arbitrary server bytes, into
// instances of a fixed set of types described from a dictionary of the
// target's own: scalars of every kind an image holds, a final object in
// place, a non-final one by pointer, VARRAYs, nested tables of objects and
// of numbers, and a REF. The first byte picks the type; the rest is the
// image. An image that reads is read back into the same instance, the way a
// second fetch does. Any exception but EDirectError is a finding.
// The seeds in corpus/direct_object are images recorded from oraserver.
#include "oracle/direct/DirectOCI.h"

#include <map>

#include "fuzz/DirectFuzzSource.h"

using namespace renovo;

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The rows of the three dictionary views the type reader asks, by type name:
// all_types (kind, final, OID, supertype owner and name), all_type_attrs
// (name, type owner and name, length, character set, modifier, precision,
// scale) and all_coll_types (kind, limit, then the element as an attribute).
struct TFuzzType {
  const char* Name;
  TRows Head, Attrs, Coll;
};

std::vector<std::string> Scalar(const char* Name, const char* Type, const char* Cs = "") {
  return {Name, "", Type, "22", Cs, "", "", ""};
}
std::vector<std::string> Named(const char* Name, const char* Type, const char* Mod = "") {
  return {Name, "SCOTT", Type, "", "", Mod, "", ""};
}
std::vector<std::string> Head(bool Final) {
  return {"OBJECT", Final ? "YES" : "NO", std::string(16, '\x42'), "", ""};
}
std::vector<std::string> CollHead() {
  return {"COLLECTION", "YES", std::string(16, '\x43'), "", ""};
}

const std::vector<TFuzzType>& Types() {
  static const std::vector<TFuzzType> All = {
      {"BPOINT", {Head(true)}, {Scalar("X", "NUMBER"), Scalar("Y", "NUMBER")}, {}},
      {"BTAGS", {CollHead()}, {}, {{"VARRAY", "4", "", "VARCHAR2", "10", "CHAR_CS", "", "", ""}}},
      {"BPTS", {CollHead()}, {}, {{"TABLE", "", "SCOTT", "BPOINT", "", "", "", "", ""}}},
      {"BNUMS", {CollHead()}, {}, {{"TABLE", "", "", "NUMBER", "22", "", "", "", ""}}},
      {"KINDS",
       {Head(true)},
       {Scalar("N", "NUMBER"), Scalar("V", "VARCHAR2", "CHAR_CS"),
        Scalar("NV", "NVARCHAR2", "NCHAR_CS"), Scalar("C", "CHAR", "CHAR_CS"), Scalar("R", "RAW"),
        Scalar("D", "DATE"), Scalar("BF", "BINARY_FLOAT"), Scalar("BD", "BINARY_DOUBLE"),
        Scalar("TS", "TIMESTAMP(6)"), Scalar("TZ", "TIMESTAMP(6) WITH TIME ZONE"),
        Scalar("LT", "TIMESTAMP(6) WITH LOCAL TIME ZONE"),
        Scalar("YM", "INTERVAL YEAR(2) TO MONTH"), Scalar("DS", "INTERVAL DAY(2) TO SECOND(6)"),
        Scalar("CL", "CLOB", "CHAR_CS"), Scalar("BL", "BLOB"), Scalar("NC", "CLOB", "NCHAR_CS"),
        Scalar("Z", "NUMBER")},
       {}},
      {"HOLDER",
       {Head(true)},
       {Scalar("ID", "NUMBER"), Named("AT", "BPOINT"), Named("TAGS", "BTAGS"),
        Named("PTS", "BPTS")},
       {}},
      {"SHAPE",
       {Head(false)},
       {Scalar("NAME", "VARCHAR2", "CHAR_CS"), Named("ORIGIN", "BPOINT"), Named("TAGS", "BTAGS")},
       {}},
      {"DRAWING",
       {Head(true)},
       {Named("MAIN", "SHAPE"), Named("PTS", "BPTS"), Scalar("MADE", "DATE"),
        Named("OWNER", "SHAPE", "REF")},
       {}},
  };
  return All;
}

TRows Dictionary(const std::string& Sql, const std::vector<std::string>& Args) {
  const std::string& Name = Args.size() > 1 ? Args[1] : std::string();
  for (const TFuzzType& T : Types())
    if (Name == T.Name)
      return Sql.find("all_types") != std::string::npos        ? T.Head
             : Sql.find("all_coll_types") != std::string::npos ? T.Coll
                                                               : T.Attrs;
  return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  RegisterDirectMessages();
  if (Size < 1)
    return 0;
  const TFuzzType& T = Types()[Data[0] % Types().size()];
  try {
    ReadObjectImageOf(&Dictionary, "SCOTT", T.Name,
                      std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
  } catch (const EDirectError&) {
  }
  return 0;
}

// Tests of the attribute table: one attribute per number and handle kind,
// found by both, and named constants that are the table's numbers.
#include "oracle/client/OCIConstants.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace renovo {
namespace {

TEST(OCIConstantsTest, EveryAttributeIsFoundByItsKindsAndNumber) {
  size_t Count = 0;
  const TOCIAttribute* Rows = OCIAttributes(Count);
  ASSERT_GT(Count, 0u);
  std::map<std::pair<ub4, ub4>, std::string> Seen;
  std::set<std::string> Names;
  for (size_t I = 0; I < Count; ++I) {
    const TOCIAttribute& A = Rows[I];
    SCOPED_TRACE(A.Name);
    EXPECT_TRUE(Names.insert(A.Name).second) << "named twice";
    ASSERT_NE(A.Kinds[0], 0u) << "carried by no handle kind";
    for (const ub4 Kind : A.Kinds) {
      if (Kind == 0)
        break;
      const auto [At, New] = Seen.emplace(std::pair{Kind, A.Number}, A.Name);
      EXPECT_TRUE(New) << "number " << A.Number << " of kind " << Kind << " is also " << At->second;
      EXPECT_EQ(FindOCIAttribute(Kind, A.Number), &A);
    }
  }
}

// One number names different attributes on different kinds; a kind that
// does not carry an attribute finds none.
TEST(OCIConstantsTest, ANumberMeansWhatItsKindSays) {
  struct Case {
    ub4 Kind, Number;
    const char* Name; // nullptr: none
    TOCIAttrType Type;
  };
  const Case Cases[] = {
      {OCI_HTYPE_STMT, OCI_ATTR_ROW_COUNT, "OCI_ATTR_ROW_COUNT", atUb4},
      {OCI_DTYPE_PARAM, OCI_ATTR_SCHEMA_NAME, "OCI_ATTR_SCHEMA_NAME", atText},
      {OCI_HTYPE_SVCCTX, OCI_ATTR_SERVER, "OCI_ATTR_SERVER", atHandle},
      {OCI_DTYPE_PARAM, OCI_ATTR_SCALE, "OCI_ATTR_SCALE", atSb1},
      {OCI_DTYPE_PARAM, OCI_ATTR_LTYPE, "OCI_ATTR_LTYPE", atUb2},
      {OCI_HTYPE_STMT, OCI80_ATTR_PARSE_ERROR_OFFSET, "OCI80_ATTR_PARSE_ERROR_OFFSET", atUb2},
      {OCI_HTYPE_BIND, OCI_ATTR_CHARSET_ID, "OCI_ATTR_CHARSET_ID", atUb2},
      {OCI_HTYPE_DEFINE, OCI_ATTR_MAXDATA_SIZE, nullptr, atUb1},
      {OCI_HTYPE_SESSION, OCI_ATTR_SERVER, nullptr, atUb1},
      {OCI_HTYPE_ENV, 99999, nullptr, atUb1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Kind) + "/" + std::to_string(C.Number));
    const TOCIAttribute* A = FindOCIAttribute(C.Kind, C.Number);
    if (!C.Name) {
      EXPECT_EQ(A, nullptr);
      continue;
    }
    ASSERT_NE(A, nullptr);
    EXPECT_STREQ(A->Name, C.Name);
    EXPECT_EQ(A->Type, C.Type);
  }
  EXPECT_EQ(OCI_ATTR_ROW_COUNT, OCI_ATTR_SCHEMA_NAME); // the same number, 9
}

} // namespace
} // namespace renovo

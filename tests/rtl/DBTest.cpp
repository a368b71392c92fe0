// Tests of the database error raised for a component.
#include "rtl/DB.h"

#include "rtl/Components.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(DBTest, DatabaseErrorNamesTheComponent) {
  TComponent Named(nullptr);
  Named.SetName(u"UniQuery1");
  TComponent Unnamed(nullptr);
  ExpectThrowsWithMessage<EDatabaseError>([&] { DatabaseError(u"Update failed", &Named); },
                                          u"UniQuery1: Update failed");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DatabaseError(u"Update failed", &Unnamed); },
                                          u"Update failed");
  ExpectThrowsWithMessage<EDatabaseError>([] { DatabaseError(u"100% done"); }, u"100% done");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { DatabaseErrorFmt(u"Field '%s' not found", {u"ID"}, &Named); },
      u"UniQuery1: Field 'ID' not found");
}

} // namespace
} // namespace renovo

// A NonBlocking query over the Oracle provider in Direct mode: Open returns
// while a worker still fetches the rows, and a Locate looks at all of them.
#include "rtl/SyncObjs.h"

#include <atomic>

#include "tests/access/components/UniComponentTest.h"
#include "tests/oracle/provider/OraPumpMessages.h"

namespace renovo {
namespace {

class OraNonBlockingLocateTest : public TUniComponentTest {};

// The worker is held before its third block until the Locate begins: the
// rows of the last blocks are not there yet when the search is asked for.
TEST_F(OraNonBlockingLocateTest, LocateRightAfterOpenFindsARowOfTheLastBlock) {
  // 1000 rows: renovo_access_v's ten ids crossed three times.
  for (int V = 0; V < 10; ++V)
    Exec(u"INSERT INTO renovo_access_v (id) VALUES (" + IntToStr(V) + u")");
  Exec(u"INSERT INTO renovo_access_t SELECT 1 + a.id + 10 * b.id + 100 * c.id, 'n' "
       u"FROM renovo_access_v a, renovo_access_v b, renovo_access_v c");
  auto Query = MakeObject<TUniQuery>(nullptr);
  Query->SetConnection(Conn.get());
  Query->SetSQLText(u"SELECT id, name FROM renovo_access_t ORDER BY id");
  Query->SetFetchRows(25);
  Query->SetFetchAll(true);
  Query->SetNonBlocking(true);
  std::atomic<int> Blocks{0};
  TEvent Reached, Go;
  Query->SetBeforeFetch([&](TCustomDADataSet*, bool&) {
    if (++Blocks != 3)
      return;
    Reached.SetEvent();
    Go.WaitFor(EventWaitMs);
  });
  Query->SetBeforeScroll([&](TDataSet*) { Go.SetEvent(); });
  Query->Open();
  ASSERT_TRUE(PumpUntil([&] { return Reached.WaitFor(0) == wrSignaled; }));
  EXPECT_TRUE(Query->Locate(u"id", Variant(1000), TLocateOptions()));
  EXPECT_EQ(Query->FieldByName(u"id")->AsInteger(), 1000);
  EXPECT_EQ(Query->RecordCount(), 1000);
  Query->Close();
}

} // namespace
} // namespace renovo

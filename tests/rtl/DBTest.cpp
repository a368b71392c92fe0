// Tests of the database error raised for a component and of the field-type
// numbers that stored data and type maps rely on.
#include "rtl/DB.h"

#include "rtl/Components.h"
#include "testing/TestUtils.h"

namespace renovo {
namespace {

TEST(DBTest, DatabaseErrorNamesTheComponent) {
  auto NamedHolder = MakeObject<TComponent>(nullptr);
  TComponent& Named = *NamedHolder;
  Named.SetName(u"UniQuery1");
  auto UnnamedHolder = MakeObject<TComponent>(nullptr);
  TComponent& Unnamed = *UnnamedHolder;
  ExpectThrowsWithMessage<EDatabaseError>([&] { DatabaseError(u"Update failed", &Named); },
                                          u"UniQuery1: Update failed");
  ExpectThrowsWithMessage<EDatabaseError>([&] { DatabaseError(u"Update failed", &Unnamed); },
                                          u"Update failed");
  ExpectThrowsWithMessage<EDatabaseError>([] { DatabaseError(u"100% done"); }, u"100% done");
  ExpectThrowsWithMessage<EDatabaseError>(
      [&] { DatabaseErrorFmt(u"Field '%s' not found", {u"ID"}, &Named); },
      u"UniQuery1: Field 'ID' not found");
}

// The ordinals are stored and mapped by number: a member moved or inserted
// would silently change the meaning of every stored type.
TEST(DBTest, FieldTypeOrdinalsAreFixed) {
  const TFieldType Types[] = {
      ftUnknown,      ftString,      ftSmallint, ftInteger,       ftWord,
      ftBoolean,      ftFloat,       ftCurrency, ftBCD,           ftDate,
      ftTime,         ftDateTime,    ftBytes,    ftVarBytes,      ftAutoInc,
      ftBlob,         ftMemo,        ftGraphic,  ftFmtMemo,       ftParadoxOle,
      ftDBaseOle,     ftTypedBinary, ftCursor,   ftFixedChar,     ftWideString,
      ftLargeint,     ftADT,         ftArray,    ftReference,     ftDataSet,
      ftOraBlob,      ftOraClob,     ftVariant,  ftInterface,     ftIDispatch,
      ftGuid,         ftTimeStamp,   ftFMTBcd,   ftFixedWideChar, ftWideMemo,
      ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint,      ftByte,
      ftExtended,     ftConnection,  ftParams,   ftStream,        ftTimeStampOffset,
      ftObject,       ftSingle,
  };
  static_assert(sizeof(Types) / sizeof(Types[0]) == 52);
  for (int I = 0; I < 52; ++I) {
    SCOPED_TRACE(StringToUtf8(FieldTypeName(Types[I])));
    EXPECT_EQ(static_cast<int>(Types[I]), I);
  }
  EXPECT_EQ(static_cast<int>(ftCustomTimeStampOffset), 99);
}

} // namespace
} // namespace renovo

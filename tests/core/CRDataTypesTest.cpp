// Tests of the record-buffer size of every data-type code, for 4- and
// 8-byte pointers.
#include "core/CRDataTypes.h"

#include "core/MemData.h"
#include "testing/TestUtils.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// The bytes of each code for a declared length of 5; W is the pointer width.
struct TSizeCase {
  uint16_t DataType;
  int Fixed; // the size, or -1: a handle of W bytes
};

const TSizeCase SizeCases[] = {
    {dtUnknown, -1},     {dtAStr, 6},          {dtExtAStr, -1},
    {dtWStr, 12},        {dtExtWStr, -1},      {dtInt8, 2},
    {dtInt16, 2},        {dtInt32, 4},         {dtInt64, 8},
    {dtUInt8, 2},        {dtUInt16, 2},        {dtUInt32, 4},
    {dtUInt64, 8},       {dtSingle, 4},        {dtFloat, 8},
    {dtExtended, 10},    {dtCurrency, 8},      {dtBCD, 8},
    {dtFMTBCD, 34},      {dtDate, 8},          {dtTime, 8},
    {dtDateTime, 8},     {dtSQLTimeStamp, 16}, {dtSQLTimeStampOffset, 20},
    {dtBool, 2},         {dtBytes, 6},         {dtVarBytes, 7},
    {dtExtVarBytes, -1}, {dtBlob, -1},         {dtMemo, -1},
    {dtWideMemo, -1},    {dtVariant, -1},      {dtObject, -1},
    {dtReference, -1},   {dtArray, -1},        {dtTable, -1},
    {dtGuid, 39},        {dtCursor, -1},       {40, -1},
    {123, -1},
};

TEST(CRDataTypesTest, EveryCodeHasItsSizeAtBothPointerWidths) {
  for (const int W : {4, 8}) {
    for (const TSizeCase& C : SizeCases) {
      SCOPED_TRACE(testing::Message() << "code " << C.DataType << ", pointers of " << W);
      const int Expected = C.Fixed < 0 ? W : C.Fixed;
      EXPECT_EQ(DataTypeBufferSize(C.DataType, 5, W), Expected);
      EXPECT_TRUE(IsValueDataType(C.DataType));
    }
  }
  // The record engine uses the build's own width.
  EXPECT_EQ(SizeOfHandle, static_cast<int>(sizeof(void*)));
  for (const TSizeCase& C : SizeCases)
    EXPECT_EQ(TData::StaticClass()->GetBufferSize(C.DataType, 5),
              DataTypeBufferSize(C.DataType, 5, SizeOfHandle));
}

TEST(CRDataTypesTest, CodesFiveAndSixHoldNoValue) {
  for (const uint16_t Code : {uint16_t(5), uint16_t(6)}) {
    SCOPED_TRACE(Code);
    EXPECT_FALSE(IsValueDataType(Code));
    const String Message =
        u"Data type " + IntToStr(Code) + u" names no value kind a record can hold";
    ExpectThrowsWithMessage<EInvalidDataType>([&] { DataTypeBufferSize(Code, 5); }, Message);
    ExpectThrowsWithMessage<EInvalidDataType>([&] { TData::StaticClass()->GetBufferSize(Code, 5); },
                                              Message);
  }
}

} // namespace
} // namespace renovo

// typemap/TypeMapConsts.cpp - the type map's message texts.
#include "typemap/TypeMapConsts.h"

namespace renovo {

extern const TMessageText TypeMapMessages[];
extern const size_t TypeMapMessageCount;

const TMessageText TypeMapMessages[] = {
    {SUnexpectedDataTypeMapping, u"Unexpected data type mapping error"},
    {SMapListCapacityOutOfBounds, u"List capacity out of bounds"},
    {SMapListDuplicates, u"List does not allow duplicates"},
    {SDBTypeNotDefined, u"Database type is not defined"},
    {SUnsupportedDBType, u"Unsupported database type: %s"},
    {SDBTypeLengthNotAllowed, u"Length cannot be specified for the \"%s\" database type"},
    {SDBTypeScaleNotAllowed, u"Scale cannot be specified for the \"%s\" database type"},
    {SInvalidMapRuleExpression, u"Invalid data type map rule expression"},
    {SUnexpectedMapRuleExpressionEnd, u"Unexpected end of data type map rule expression"},
    {SExpectedInMapRuleExpression,
     u"Expected \"%s\" instead of \"%s\" in data type map rule expression"},
    {SUnsupportedDataTypeMapping, u"Unsupported data type mapping: \"%s\" to \"%s\""},
    {SFieldTypeNotDefined, u"Field type is not defined"},
    {SUnsupportedFieldType, u"Unsupported field type: %s"},
    {SFieldTypeLengthNotAllowed, u"Length cannot be specified for the \"%s\" field type"},
    {SFieldTypeScaleNotAllowed, u"Scale cannot be specified for the \"%s\" field type"},
};
const size_t TypeMapMessageCount = sizeof(TypeMapMessages) / sizeof(TypeMapMessages[0]);

} // namespace renovo

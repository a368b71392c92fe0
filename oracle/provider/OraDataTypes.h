// oracle/provider/OraDataTypes.h - the data-type codes the Oracle provider
// adds to the shared ones of core/CRDataTypes.h: the kinds its fields and
// parameters hold, and the sub types that say which Oracle type a field of a
// shared kind came from.
#pragma once

#include "core/CRDataTypes.h"

#include <cstdint>

namespace renovo {

// Sub types of text fields: fixed-length CHAR as 8-bit or UTF-16 text.
constexpr uint16_t odtCharFixed = 5;
constexpr uint16_t odtCharFixedWide = 6;
// XMLTYPE: the record holds the handle of a TOraXML.
constexpr uint16_t odtXML = 40;
// A column of the database type "Undefined".
constexpr uint16_t odtUndefined = 100;
// ROWID and universal ROWID, as sub types of a text field.
constexpr uint16_t odtRowID = 101;
constexpr uint16_t odtURowID = 102;
// The characters of a ROWID's text, and the most a universal ROWID's text
// takes as a parameter.
constexpr int RowIdTextLength = 18;
constexpr int URowIdTextLength = 4000;
// LOBs and files: the record holds the handle of a TOraLob or TOraFile. A
// CLOB is read as 8-bit (odtClob) or UTF-16 (odtClobWide) text.
constexpr uint16_t odtBlob = 103;
constexpr uint16_t odtClob = 104;
constexpr uint16_t odtClobWide = 105;
constexpr uint16_t odtBFile = 106;
constexpr uint16_t odtCFile = 107;
constexpr uint16_t odtLabel = 108; // MLSLABEL
// The three TIMESTAMP kinds: the record holds the handle of a TOraTimeStamp.
constexpr uint16_t odtTimeStamp = 109;
constexpr uint16_t odtTimeStampWithTZ = 110;
constexpr uint16_t odtTimeStampWithLTZ = 111;
// INTERVAL YEAR TO MONTH and DAY TO SECOND: the handle of a TOraInterval.
constexpr uint16_t odtIntervalYM = 112;
constexpr uint16_t odtIntervalDS = 113;
// NUMBER in its 22-byte form: the handle of a TOraNumber.
constexpr uint16_t odtNumber = 114;
// Sub types of number fields: NUMBER described without precision (or
// flagged floating), BINARY_FLOAT, BINARY_DOUBLE.
constexpr uint16_t odtNumberNoPrecision = 115;
constexpr uint16_t odtBinaryFloat = 116;
constexpr uint16_t odtBinaryDouble = 117;
// Sub types of text fields: fixed-length NCHAR and NVARCHAR2, each as 8-bit
// or UTF-16 text; and NCLOB.
constexpr uint16_t odtNCharFixed = 118;
constexpr uint16_t odtNCharFixedWide = 119;
constexpr uint16_t odtNVarchar = 120;
constexpr uint16_t odtNVarcharWide = 121;
constexpr uint16_t odtNClob = 122;
// ANYDATA: the handle of a TOraAnyData.
constexpr uint16_t odtAnyData = 123;

// Objects, REFs, VARRAYs, nested tables, XMLTYPE and ANYDATA: values kept
// in a TOraObject (or a descendant) with an instance of the client's.
constexpr bool IsObjectValueKind(uint16_t DataType) {
  return (DataType >= dtObject && DataType <= dtTable) || DataType == odtXML ||
         DataType == odtAnyData;
}

// LONG RAW, LONG and its UTF-16 form: values that travel in pieces.
constexpr bool IsLongKind(uint16_t DataType) {
  return DataType >= dtBlob && DataType <= dtWideMemo;
}

} // namespace renovo

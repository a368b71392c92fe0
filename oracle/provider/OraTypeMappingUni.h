// oracle/provider/OraTypeMappingUni.h - the tables that connect the internal
// data types, the Oracle database types of the catalogue and the external
// types (SQLT codes) of the Oracle Call Interface: what a bind or define
// names for a data type, and which data type a described column takes.
// Plain functions over the settings they read, so that they serve before a
// command exists; the command gathers its settings with GetTypeMapOptions.
#pragma once

#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraCallUni.h"

#include <cstdint>

namespace renovo {

// What the external type of a data type depends on besides the type: the
// client version of the home in use (OCIVersionNumber: 9200 for 9.2, the
// Direct home answers 9200), the server version number (0 while unknown),
// and Direct mode.
struct TOraClientInfo {
  int ClientVersion = 0;
  int ServerVersion = 0;
  bool Direct = false;
};

// The settings of a command and its connection that steer the mapping of a
// described column to a data type. The limits are resolved already (the
// command's value, else the connection's).
struct TOraTypeMapOptions {
  // The connection's switches.
  bool UseUnicode = false;
  bool EnableIntegers = false;
  bool EnableNumbers = false;
  bool EnableWideOraClob = false;
  bool EnableSQLTimeStamp = false;
  bool IntervalAsString = false;
  // Either the connection's or the command's.
  bool EnableBCD = false;
  bool EnableFMTBCD = false;
  // The command's.
  bool FieldsAsString = false;
  bool NumberAsString = false;
  bool RawAsString = false;
  bool UseDefaultDataTypes = false;
  // Largest NUMBER precision mapped to a 16-, 32- and 64-bit integer and to
  // floating point; precision and scale limits of BCD and of the wide BCD.
  int SmallintPrecision = 0;
  int IntegerPrecision = 0;
  int LargeIntPrecision = 0;
  int FloatPrecision = 0;
  int BCDPrecision = 0;
  int BCDScale = 0;
  int FmtBCDPrecision = 0;
  int FmtBCDScale = 0;
};

// Whether binds and defines may use the binary float types (SQLT_BFLOAT,
// SQLT_BDOUBLE): a server of version 10000 or later, and a client of 10000
// or later or Direct mode.
bool UseNewOraTypes(const TOraClientInfo& Client);

// The external type a bind (IsDefine False) or define of DataType with
// SubDataType names in the OCI 8 call style. A data type without one, or
// one the client version cannot carry, raises EOCIError
// (SDataTypeNotSupported).
ub2 OCI8TypeOf(uint16_t DataType, uint16_t SubDataType, bool IsDefine,
               const TOraClientInfo& Client);
// The same in the OCI 7.3 call style.
ub2 OCI7TypeOf(uint16_t DataType, uint16_t SubDataType);
// By call style; OCINone raises EOCIError (SOCINotInited).
ub2 GetOraType(TOCICallStyle CallStyle, uint16_t DataType, uint16_t SubDataType, bool IsDefine,
               const TOraClientInfo& Client);

// The data type that a column of catalogue type DBType (oraChar to
// oraUndefined) is described as; 0 for any other type.
uint16_t MapFieldDataType(uint16_t DBType);

// The default data type of a described column or argument of catalogue type
// DBType, with its length (the precision of a NUMBER) and scale. LongStrings
// keeps long character columns as strings. ObjectDataType is the data type
// of the column's object type (dtObject, dtArray, odtXML ...) for an object
// or REF column. A type the client version cannot carry, or one without a
// mapping, raises EOCIError (SDataTypeNotSupported).
uint16_t OraTypeToDataType(uint16_t DBType, int DBLength, bool LongStrings, uint16_t ObjectDataType,
                           int DBScale, const TOraTypeMapOptions& Options, int ClientVersion);

// A precision and scale limit as text: "14,4", or a precision alone with
// scale 0. Each part is trimmed; a part that is no integer raises
// EConvertError.
void ParsePrecisionScale(StringView Value, int& Precision, int& Scale);

} // namespace renovo

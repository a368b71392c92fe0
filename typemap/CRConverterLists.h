// typemap/CRConverterLists.h - the rows the converter families' lists share:
// one source into every kind of a group, as X(converter, source code,
// destination code), and the declaration each list makes of its converters.
#pragma once

// clang-format off
// The fourteen number kinds: the integers, the binary and decimal numbers
// and dtBool.
#define RENOVO_INTO_NUMBERS(X, Prefix, Type) \
  X(Prefix##ToInt8, Type, dtInt8) \
  X(Prefix##ToUInt8, Type, dtUInt8) \
  X(Prefix##ToInt16, Type, dtInt16) \
  X(Prefix##ToUInt16, Type, dtUInt16) \
  X(Prefix##ToInt32, Type, dtInt32) \
  X(Prefix##ToUInt32, Type, dtUInt32) \
  X(Prefix##ToInt64, Type, dtInt64) \
  X(Prefix##ToUInt64, Type, dtUInt64) \
  X(Prefix##ToSingle, Type, dtSingle) \
  X(Prefix##ToFloat, Type, dtFloat) \
  X(Prefix##ToExtended, Type, dtExtended) \
  X(Prefix##ToBCD, Type, dtBCD) \
  X(Prefix##ToFMTBCD, Type, dtFMTBCD) \
  X(Prefix##ToBool, Type, dtBool)

#define RENOVO_INTO_DATES(X, Prefix, Type) \
  X(Prefix##ToDate, Type, dtDate) \
  X(Prefix##ToTime, Type, dtTime) \
  X(Prefix##ToDateTime, Type, dtDateTime) \
  X(Prefix##ToSQLTimeStamp, Type, dtSQLTimeStamp)

#define RENOVO_INTO_TEXTS(X, Prefix, Type) \
  X(Prefix##ToAStr, Type, dtAStr) \
  X(Prefix##ToWStr, Type, dtWStr) \
  X(Prefix##ToExtAStr, Type, dtExtAStr) \
  X(Prefix##ToExtWStr, Type, dtExtWStr)

#define RENOVO_INTO_BYTE_STRINGS(X, Prefix, Type) \
  X(Prefix##ToBytes, Type, dtBytes) \
  X(Prefix##ToVarBytes, Type, dtVarBytes) \
  X(Prefix##ToExtVarBytes, Type, dtExtVarBytes)
// clang-format on

// Used as X: the declaration of one converter of a list.
#define RENOVO_DECLARE_CONVERTER(Name, SourceType, DestType)                                       \
  TConvertStatus Name(TConvertInfo& ConvertInfo);

// typemap/CRConvertersPrivate.h - what the converter families share beyond
// the public routines: reading and fitting whole numbers, storing floating
// point, decimals and Variants, and writing a value's text or bytes.
#pragma once

#include "rtl/FMTBcd.h"
#include "rtl/FormatSettings.h"
#include "typemap/CRConverterManager.h"

#include <cstdint>

namespace renovo {

class Variant;

// A whole number of any 64-bit kind: its sign and magnitude.
struct TWhole {
  bool Negative = false;
  uint64_t Magnitude = 0;
};

bool IsIntegerType(uint16_t Type);
bool IsFloatingType(uint16_t Type); // dtSingle, dtFloat, dtCurrency, dtExtended
bool IsTextType(uint16_t Type);
bool IsBytesType(uint16_t Type); // the byte kinds and the blob kinds

// The value of a hexadecimal digit (either case), or -1.
int HexDigit(Char C);

// Settings with "." as the decimal separator, for the BCD parse.
const TFormatSettings& PointSettings();

// Stores W into an integer kind when it fits; otherwise csValueOutOfRange
// and, with the error switch, the bound on W's side.
TConvertStatus FitWhole(TConvertInfo& Info, uint16_t Type, TWhole W);
// Zero in an integer kind or dtBCD.
void StoreZero(TConvertInfo& Info, uint16_t Type);
void StoreFloating(void* Dest, uint16_t Type, long double Value);

// A floating-point value into an integer kind, another floating-point kind,
// dtBCD or dtFMTBCD, by the rules of the floating-point families. Source
// names the kind it came from (dtSingle writes seven digits, dtCurrency
// checks its fraction tolerantly).
TConvertStatus FloatingToInteger(TConvertInfo& Info, long double X, uint16_t Dest);
TConvertStatus FloatingToFloating(TConvertInfo& Info, long double X, uint16_t Dest);
TConvertStatus FloatingToBcd(TConvertInfo& Info, long double X, uint16_t Source);
TConvertStatus FloatingToFMTBcd(TConvertInfo& Info, long double X, uint16_t Source);
// A decimal fitted to DestLen and DestScale into the dtFMTBCD destination.
TConvertStatus StoreFMTBcd(TConvertInfo& Info, const TBcd& Value);

// Writes a value's Size raw bytes from the start of a byte or blob
// destination; the record's DestLen stays as it was.
TConvertStatus WriteBytes(TConvertInfo& Info, uint16_t Type, const void* Bytes, int32_t Size);
// The Variant of the destination cell's TVariantObject becomes Value.
TConvertStatus StoreVariant(TConvertInfo& Info, const Variant& Value);

// The bytes of a value of a fixed-size kind.
int32_t FixedImageSize(uint16_t Type);
// Count bytes at Data into a fixed-size kind (as its image, with the checks
// of the date kinds; a count other than the kind's size is WrongSize), a
// byte kind, a blob or a byte-array Variant.
TConvertStatus ByteValueTo(TConvertInfo& Info, const uint8_t* Data, int32_t Count, uint16_t Dest,
                           TConvertStatus WrongSize);

// The size calculators of a registered pair: the presented length (and
// scale) from the stored ones, or none.
struct TPairSizes {
  TCalcSizeFunc Length = nullptr;
  TCalcSizeFunc Scale = nullptr;
};
TPairSizes PairSizes(uint16_t Source, uint16_t Dest);

} // namespace renovo

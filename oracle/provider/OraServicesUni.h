// oracle/provider/OraServicesUni.h - the Oracle forms of the data set's
// service objects: the field-type map.
#pragma once

#include "core/MemDS.h"

namespace renovo {

// The field types of the Oracle data-type codes: BLOB as ftOraBlob, CLOB
// (8-bit or UTF-16) as ftOraClob; the codes that make no field (ROWID's
// undefined form, BFILE, MLSLABEL, the time stamps and intervals and NUMBER
// until their field classes exist) as ftUnknown; every other code as the
// base map. The reverse way gives ftOraBlob, ftOraClob and ftOraTimeStamp
// their Oracle codes.
class TCustomOraFieldTypeMap : public TFieldTypeMap {
public:
  TFieldType GetFieldType(uint16_t DataType) const override;
  uint16_t GetDataType(TFieldType FieldType, uint16_t SubDataType) const override;

  static const TCustomOraFieldTypeMap* Map();
};

} // namespace renovo

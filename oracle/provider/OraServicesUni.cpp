// oracle/provider/OraServicesUni.cpp - the Oracle field-type map.
#include "oracle/provider/OraServicesUni.h"

#include "oracle/provider/OraDataTypes.h"

namespace renovo {

TFieldType TCustomOraFieldTypeMap::GetFieldType(uint16_t DataType) const {
  switch (DataType) {
  case odtBlob:
    return ftOraBlob;
  case odtClob:
  case odtClobWide:
    return ftOraClob;
  case odtUndefined:
  case odtBFile:
    return ftUnknown;
  default:
    if (DataType >= odtLabel && DataType <= odtNumber)
      return ftUnknown;
    return TFieldTypeMap::GetFieldType(DataType);
  }
}

uint16_t TCustomOraFieldTypeMap::GetDataType(TFieldType FieldType, uint16_t SubDataType) const {
  switch (FieldType) {
  case ftOraBlob:
    return odtBlob;
  case ftOraClob:
    return odtClob;
  case ftOraTimeStamp:
    return odtTimeStamp;
  default:
    return TFieldTypeMap::GetDataType(FieldType, SubDataType);
  }
}

const TCustomOraFieldTypeMap* TCustomOraFieldTypeMap::Map() {
  static const TCustomOraFieldTypeMap Instance;
  return &Instance;
}

} // namespace renovo

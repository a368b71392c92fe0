// oracle/provider/OraDataTypeMapUni.h - the Oracle provider in the type-mapping
// framework: its database types in the catalogue, its converter manager (the
// data type a column of each database type is fetched into for the data type
// a map rule asks for) and the map rules of its connections and record sets.
#pragma once

#include "typemap/CRConverterManager.h"
#include "typemap/CRDataTypeMap.h"

#include <cstdint>

namespace renovo {

// The Oracle database types: the provider code plus a running number.
// RegisterOraTypeInfos names them in the catalogue; 110 and 134 to 152 name
// none.
constexpr uint16_t oraProvider = 100;
constexpr uint16_t oraChar = 101;
constexpr uint16_t oraVarchar2 = 102;
constexpr uint16_t oraNChar = 103;
constexpr uint16_t oraNVarchar2 = 104;
constexpr uint16_t oraNumber = 105;
constexpr uint16_t oraInteger = 106;
constexpr uint16_t oraFloat = 107;
constexpr uint16_t oraBinaryFloat = 108;
constexpr uint16_t oraBinaryDouble = 109;
constexpr uint16_t oraDate = 111;
constexpr uint16_t oraTimeStamp = 112;
constexpr uint16_t oraTimeStampWithTZ = 113;
constexpr uint16_t oraTimeStampWithLTZ = 114;
constexpr uint16_t oraIntervalYM = 115;
constexpr uint16_t oraIntervalDS = 116;
constexpr uint16_t oraBlob = 117;
constexpr uint16_t oraClob = 118;
constexpr uint16_t oraNClob = 119;
constexpr uint16_t oraBFile = 120;
constexpr uint16_t oraCFile = 121;
constexpr uint16_t oraLong = 122;
constexpr uint16_t oraRaw = 123;
constexpr uint16_t oraLongRaw = 124;
constexpr uint16_t oraRowID = 125;
constexpr uint16_t oraURowID = 126;
constexpr uint16_t oraCursor = 127;
constexpr uint16_t oraObject = 128;
constexpr uint16_t oraReference = 129;
constexpr uint16_t oraXML = 130;
constexpr uint16_t oraAnyData = 131;
constexpr uint16_t oraLabel = 132;
constexpr uint16_t oraUndefined = 133;
constexpr uint16_t oraDecimal = 153;

// Adds the Oracle database types to DBTypeInfos, each with its name and
// whether a rule may bound its length and its scale. The catalogue keeps the
// first entry of a code, so a second call adds nothing.
void RegisterOraTypeInfos();

// The Oracle provider's registry: the shared converters of the base, and the
// fetch converters that say which data type a column of each Oracle database
// type is fetched into for each data type a rule asks for. Filled while
// constructed, read afterwards from any thread.
class TOraConverterManager : public TConverterManager {
  RENOVO_CLASS(TOraConverterManager)
public:
  TOraConverterManager();
  ~TOraConverterManager() override;

  // oraProvider.
  uint16_t GetDBProvider() const override;

  // The Oracle database type of a column the call interface describes with
  // SQLType (an SQLT code). A named type (SQLT_NTY) is told apart by the data
  // type of its object: odtXML gives oraXML, odtAnyData oraAnyData, anything
  // else oraObject. IsNational picks the national text types. An SQL type
  // without an Oracle database type gives 0.
  static uint16_t GetDBType(uint16_t SQLType, uint16_t ObjectDataType, bool IsNational);
};

// The map rules of an Oracle connection or record set: the lower layer's
// rules, whose converters come from OraConverterManager.
class TOraMapRules : public TCRMapRules {
  RENOVO_CLASS(TOraMapRules)
public:
  explicit TOraMapRules(TCollectionItemClass ItemClass = TCRMapRule::StaticClass());
  ~TOraMapRules() override;

  // OraConverterManager; the Oracle provider must have started.
  TConverterManager* GetConverterManager() const override;
};

// The one Oracle manager of the process, alive between the Oracle provider's
// Initialize and Finalize.
extern TOraConverterManager* OraConverterManager;

// Unit start and stop: the Oracle types enter the catalogue and the manager
// is made; the manager is freed, the catalogue entries stay with the type map,
// which frees them.
void InitializeOraDataTypeMap();
void FinalizeOraDataTypeMap();

} // namespace renovo

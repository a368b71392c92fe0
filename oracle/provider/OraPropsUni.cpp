// oracle/provider/OraPropsUni.cpp - the member names of the Oracle option
// enumerations.
#include "oracle/provider/OraPropsUni.h"

namespace renovo {

static const char16_t* const ConnectModeNames[] = {
    u"cmNormal", u"cmSysOper", u"cmSysDBA", u"cmSysASM", u"cmSysBackup", u"cmSysDG", u"cmSysKM"};
const TEnumInfo ConnectModeTypeInfo = MakeEnumInfo(u"TConnectMode", ConnectModeNames);

static const char16_t* const OptimizerModeNames[] = {
    u"omDefault",   u"omFirstRows1000", u"omFirstRows100", u"omFirstRows10", u"omFirstRows1",
    u"omFirstRows", u"omAllRows",       u"omChoose",       u"omRule"};
const TEnumInfo OptimizerModeTypeInfo = MakeEnumInfo(u"TOptimizerMode", OptimizerModeNames);

static const char16_t* const OraPoolingTypeNames[] = {u"optLocal", u"optOCI", u"optMTS"};
const TEnumInfo OraPoolingTypeTypeInfo = MakeEnumInfo(u"TOraPoolingType", OraPoolingTypeNames);

static const char16_t* const SequenceModeNames[] = {u"_smInsert", u"_smPost"};
const TEnumInfo SequenceModeTypeInfo = MakeEnumInfo(u"_TSequenceMode", SequenceModeNames);

} // namespace renovo

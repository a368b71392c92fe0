// rtl/DBTypes.h - the declarations the data-set units share: forward
// declarations of their classes, the enumerations and event types of data
// sets, fields, parameters and data links, and the database error. It stands
// below all of them, so that field definitions need no data set to name them.
#pragma once

#include "rtl/Components.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <cstdint>
#include <functional>

namespace renovo {

class TDataSet;
class TDataSetField;
class TDataSource;
class TField;
class TFieldDef;
class TFieldDefList;
class TFieldDefs;
class TFieldList;
class TFirstError;
class TFields;
class TIndexDef;
class TParams;
class TStream;
class TStrings;

// A record buffer: a raw, stable block whose layout belongs to the data set
// that allocated it.
using TRecordBuffer = uint8_t*;
// The bytes that find a record again (BookmarkSize of them); empty: none.
using TBookmark = TBytes;

// Bytes of a record slot that holds a pointer or handle.
constexpr int PointerSize = static_cast<int>(sizeof(void*));
#if RENOVO_WIN32_I686
static_assert(PointerSize == 4);
#endif

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};
using TDataSetStates = TSet<TDataSetState, 16>;

// The states in which field values may be written.
extern const TDataSetStates dsWriteModes;

// Field types; the ordinals are visible (stored and mapped by number).
enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
  ftOraTimeStamp,
  ftOraInterval,
  ftLongWord,
  ftShortint,
  ftByte,
  ftExtended,
  ftConnection,
  ftParams,
  ftStream,
  ftTimeStampOffset,
  ftObject,
  ftSingle,
  // The data sets' own number for a time stamp with offset, outside the
  // numbered range above; a field or definition of this type pairs with one
  // of ftTimeStampOffset.
  ftCustomTimeStampOffset = 99,
};
using TFieldTypes = TSet<TFieldType, 128>;
static_assert(ftCursor == 22 && ftFixedChar == 23 && ftDataSet == 29 && ftGuid == 35 &&
              ftWideMemo == 39 && ftLongWord == 42 && ftTimeStampOffset == 49 && ftSingle == 51);

// The display name of a field type ("String", "Integer"); "Unknown(n)" for a
// number outside the enumeration's 0 to 51.
String FieldTypeName(TFieldType DataType);

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using TFieldKinds = TSet<TFieldKind, 8>;

enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeItem : uint8_t { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem, 8>;

enum TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
using TUpdateKinds = TSet<TUpdateKind, 8>;
enum TUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateRecordType : uint8_t { rtModified, rtInserted, rtDeleted, rtUnmodified };
using TUpdateRecordTypes = TSet<TUpdateRecordType, 8>;

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption, 8>;
enum TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption, 8>;

enum TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };
using TBlobType = TFieldType;

enum TProviderFlag : uint8_t {
  pfInUpdate,
  pfInWhere,
  pfInKey,
  pfHidden,
  pfRefreshOnInsert,
  pfRefreshOnUpdate,
};
using TProviderFlags = TSet<TProviderFlag, 8>;

enum TAutoRefreshFlag : uint8_t { arNone, arAutoInc, arDefault };

// What an error handler of Post, Edit or Delete asks for.
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = TSet<TFieldAttribute, 8>;

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
using TParamTypes = TSet<TParamType, 8>;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent =
    std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TUpdateRecordEvent =
    std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;
using TUpdateErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E,
                                             TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

// The next name of a list of names separated by ";", read from Pos, without
// the blanks around it; Pos moves past the ";" (to the end after the last).
String ExtractFieldName(StringView Names, size_t& Pos);

// Bytes as a Variant array of varByte with bounds 0..N-1, and back; text
// gives its 8-bit bytes.
Variant BytesToVarArray(const TBytes& Bytes);
TBytes VarArrayToBytes(const Variant& V);

// Raises EDatabaseError with Message, prefixed "Name: " when Component is
// given and has a name.
[[noreturn]] void DatabaseError(StringView Message, const TComponent* Component = nullptr);
// The same with Message formatted with Args first.
[[noreturn]] void DatabaseErrorFmt(StringView Message, TVarRecs Args,
                                   const TComponent* Component = nullptr);

} // namespace renovo

// rtl/DBTypes.cpp - the database error, field type names and the helpers
// the data-set units share.
#include "rtl/DBTypes.h"

#include <cstring>

namespace renovo {

const TDataSetStates dsWriteModes{dsEdit,   dsInsert,   dsSetKey,      dsCalcFields,
                                  dsFilter, dsNewValue, dsInternalCalc};

static const char16_t* const FieldTypeNames[] = {
    u"Unknown",      u"String",      u"SmallInt", u"Integer",       u"Word",
    u"Boolean",      u"Float",       u"Currency", u"BCD",           u"Date",
    u"Time",         u"DateTime",    u"Bytes",    u"VarBytes",      u"AutoInc",
    u"Blob",         u"Memo",        u"Graphic",  u"FmtMemo",       u"ParadoxOle",
    u"DBaseOle",     u"TypedBinary", u"Cursor",   u"FixedChar",     u"WideString",
    u"Largeint",     u"ADT",         u"Array",    u"Reference",     u"DataSet",
    u"OraBlob",      u"OraClob",     u"Variant",  u"Interface",     u"IDispatch",
    u"Guid",         u"TimeStamp",   u"FMTBcd",   u"FixedWideChar", u"WideMemo",
    u"OraTimeStamp", u"OraInterval", u"LongWord", u"Shortint",      u"Byte",
    u"Extended",     u"Connection",  u"Params",   u"Stream",        u"TimeStampOffset",
    u"Object",       u"Single",
};
static_assert(sizeof(FieldTypeNames) / sizeof(FieldTypeNames[0]) == ftSingle + 1);

String FieldTypeName(TFieldType DataType) {
  if (DataType <= ftSingle)
    return FieldTypeNames[DataType];
  return u"Unknown(" + IntToStr(DataType) + u")";
}

void DatabaseError(StringView Message, const TComponent* Component) {
  if (Component && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + u": " + String(Message));
  throw EDatabaseError(String(Message));
}

void DatabaseErrorFmt(StringView Message, TVarRecs Args, const TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

Variant BytesToVarArray(const TBytes& Bytes) {
  Variant V = VarArrayCreate(0, static_cast<int>(Bytes.size()) - 1, varByte);
  if (!Bytes.empty()) {
    std::memcpy(VarArrayLock(V), Bytes.data(), Bytes.size());
    VarArrayUnlock(V);
  }
  return V;
}

TBytes VarArrayToBytes(const Variant& V) {
  if (!VarIsArray(V)) {
    const AnsiString S = V.AsAnsiString();
    return TBytes(S.begin(), S.end());
  }
  const int Low = VarArrayLowBound(V, 1);
  const int High = VarArrayHighBound(V, 1);
  TBytes Bytes;
  Bytes.reserve(static_cast<size_t>(std::max(0, High - Low + 1)));
  for (int I = Low; I <= High; ++I)
    Bytes.push_back(VarArrayGet(V, I).AsByte());
  return Bytes;
}

String ExtractFieldName(StringView Names, size_t& Pos) {
  size_t End = Names.find(u';', Pos);
  if (End == StringView::npos)
    End = Names.size();
  String Name = Trim(Names.substr(Pos, End - Pos));
  Pos = End < Names.size() ? End + 1 : End;
  return Name;
}

} // namespace renovo

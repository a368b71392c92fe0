// access/CRPropAccess.h - the property tables of access/CRAccess.h used by
// classes outside the lower layer's channel (a pool key, the data-set
// service, the universal connection's connection-string parameters): a
// lookup that leaves unknown codes to the class's parent, and the set and
// get of one entry.
#pragma once

namespace renovo {

// By reference only: the tables are access/CRAccess.h's, which includes
// this header's users, and which this header leaves out so that CRAccess.cpp
// can define the functions below it.
class TObject;
class Variant;
struct TPropInfo;
struct TPropTable;

// SetTableProp and GetTableProp without the consistency check: False, with
// nothing done, when no entry accepts the code that way.
bool TrySetTableProp(const TPropTable& Table, TObject* Obj, int Prop, const Variant& Value);
bool TryGetTableProp(const TPropTable& Table, TObject* Obj, int Prop, Variant& Value);
// Set and get through one entry, whatever its access, as the functions above
// do once they have found it.
void SetPropValue(const TPropInfo& Info, TObject* Obj, const Variant& Value);
void GetPropValue(const TPropInfo& Info, TObject* Obj, Variant& Value);

} // namespace renovo

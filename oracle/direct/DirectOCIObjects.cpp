// oracle/direct/DirectOCIObjects.cpp - object types, object instances and
// collections of the Direct call table. A type is read from the data
// dictionary once per service context; an instance is a value image laid out
// from its attributes without alignment (pointer kinds take a pointer-wide
// cell) and a parallel image of 16-bit indicators that starts with the
// instance's own. Collections keep their elements in memory; a nested
// table's deleted elements stay as gaps. The same descriptions answer
// OCIDescribeAny for object types.
#include "oracle/client/OCIObjectLayout.h"
#include "oracle/direct/DirectOCIPrivate.h"
#include "rtl/ScopeExit.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>

namespace renovo {

namespace {

// Handle kinds of this file; none is a handle or descriptor type.
constexpr ub4 KindType = 0x10701;
constexpr ub4 KindObject = 0x10702;
constexpr ub4 KindColl = 0x10703;
constexpr ub4 KindRef = 0x10704;

constexpr size_t PointerCell = OCIPointerCellSize;
constexpr size_t IndicatorCell = OCIIndicatorCellSize;
constexpr sb2 IndNull = -1;
constexpr sb2 IndNotNull = 0;

// What an image cell holds.
enum class TCell : uint8_t {
  Bytes,    // the value itself (NUMBER, DATE, binary numbers, small integers)
  String,   // an owned TOCIString (character kinds and RAW)
  Lob,      // an owned TLocator
  Foreign,  // a descriptor the caller owns (TIMESTAMP, INTERVAL)
  Ref,      // an owned REF
  Object,   // an owned instance of a non-final type
  Embedded, // a final type's image in place
  Coll,     // an owned collection
  Xml,      // an owned XMLType instance (none: null)
};

struct TTypeDesc;

struct TAttrDesc {
  std::string Name;
  ub2 TypeCode = OCI_TYPECODE_NONE;
  ub4 Length = 0;
  ub1 Precision = 0;
  sb1 Scale = 0;
  bool National = false;
  std::string TypeOwner, TypeName; // of object-like kinds and REFs
  TCell Cell = TCell::Bytes;
  std::shared_ptr<TTypeDesc> Nested; // object-like kinds (not REF)
  size_t Offset = 0, Size = 0, IndOffset = 0, IndSize = IndicatorCell;
};

struct TTypeDesc : THandle, std::enable_shared_from_this<TTypeDesc> {
  std::string Schema, Name;
  std::string Oid;                    // the dictionary's 16 bytes
  std::string SuperSchema, SuperName; // a subtype's supertype; its attributes come first
  ub2 TypeCode = OCI_TYPECODE_OBJECT; // or OCI_TYPECODE_NAMEDCOLLECTION
  bool Final = true;
  ub2 CollCode = OCI_TYPECODE_NONE; // OCI_TYPECODE_VARRAY or OCI_TYPECODE_TABLE
  sb4 MaxSize = 0;                  // a VARRAY's limit
  std::vector<TAttrDesc> Attrs;
  TAttrDesc Element;
  size_t ImageSize = 0, IndSize = IndicatorCell;
  TTypeDesc() : THandle(KindType) {}
};

// SYS.XMLTYPE and SYS.ANYDATA, the opaque types.
bool IsXml(const TTypeDesc& T) {
  return T.TypeCode == OCI_TYPECODE_OPAQUE && T.Schema == "SYS" && T.Name == "XMLTYPE";
}
bool IsAnyData(const TTypeDesc& T) {
  return T.TypeCode == OCI_TYPECODE_OPAQUE && T.Schema == "SYS" && T.Name == "ANYDATA";
}

struct TObjInst : THandle {
  std::shared_ptr<TTypeDesc> Type;
  std::vector<unsigned char> Image;
  std::vector<sb2> Ind;
  TObjInst() : THandle(KindObject) {}
  ~TObjInst() override;
};

struct TElem {
  bool Exists = true;
  sb2 Ind = IndNull;
  std::vector<unsigned char> Cell;
};

struct TCollInst : THandle {
  std::shared_ptr<TTypeDesc> Type;
  sb2 Ind = IndNotNull;
  std::vector<std::unique_ptr<TElem>> Elems;
  TCollInst() : THandle(KindColl) {}
  ~TCollInst() override;
};

// A REF: the server's bytes for it, which the client never looks into, and
// what is known of the referenced type: its owner and name (from a define or
// the attribute that holds the REF) and its 16-byte OID (from the server).
struct TRefInst : THandle {
  std::string Bytes; // empty: a null REF
  std::string Schema, Name, TypeOid;
  TRefInst() : THandle(KindRef) {}
};

// The instances OCIObjectPin2 made for a session: they live until the caller
// frees them or the session handle goes.
constexpr ub4 KindPinned = 0x10705;
struct TPinnedSet : THandle {
  std::vector<const void*> Items;
  TPinnedSet() : THandle(KindPinned) {}
  ~TPinnedSet() override;
};

// Instances a caller may free while a parent's cell still points at them:
// every instance is listed while it lives, and a cell is only followed to a
// listed one.
std::mutex LiveLock;
std::set<const void*>& LiveSet() {
  static std::set<const void*> S;
  return S;
}
void Enlist(const void* P) {
  std::lock_guard<std::mutex> L(LiveLock);
  LiveSet().insert(P);
}
bool Listed(const void* P) {
  std::lock_guard<std::mutex> L(LiveLock);
  return P && LiveSet().count(P) > 0;
}
template <class T>
T* Live(const void* P, ub4 Kind) {
  {
    std::lock_guard<std::mutex> L(LiveLock);
    if (!P || !LiveSet().count(P))
      return nullptr;
  }
  return As<T>(P, Kind);
}
template <class T>
T* Make() {
  auto* P = new T();
  Enlist(P);
  return P;
}
// The set each pinned instance is kept in.
std::map<const void*, TPinnedSet*>& PinnedIn() {
  static std::map<const void*, TPinnedSet*> M;
  return M;
}

// Frees a listed instance of any kind; anything else is left alone.
bool Release(const void* P) {
  {
    std::lock_guard<std::mutex> L(LiveLock);
    if (LiveSet().erase(P) == 0)
      return false;
    const auto It = PinnedIn().find(P);
    if (It != PinnedIn().end()) {
      auto& Items = It->second->Items;
      Items.erase(std::remove(Items.begin(), Items.end(), P), Items.end());
      PinnedIn().erase(It);
    }
  }
  delete static_cast<THandle*>(const_cast<void*>(P));
  return true;
}

TPinnedSet::~TPinnedSet() {
  const std::vector<const void*> Left = Items;
  for (const void* P : Left)
    Release(P);
}

// Keeps a pinned instance with the session; nothing without a session.
void KeepPinned(TSession* Session, const void* P) {
  if (!Session)
    return;
  TPinnedSet* Set = nullptr;
  for (const auto& H : Session->Instances)
    if (H->Kind == KindPinned)
      Set = static_cast<TPinnedSet*>(H.get());
  if (!Set) {
    Session->Instances.push_back(std::make_unique<TPinnedSet>());
    Set = static_cast<TPinnedSet*>(Session->Instances.back().get());
  }
  std::lock_guard<std::mutex> L(LiveLock);
  Set->Items.push_back(P);
  PinnedIn()[P] = Set;
}

void* GetPtr(const unsigned char* Cell) {
  return OCILoadCell(Cell);
}
void SetPtr(unsigned char* Cell, const void* P) {
  OCIStoreCell(Cell, P);
}

[[noreturn]] void BadArgument(int Position) {
  RaiseDirect(SDirectApiBadArgument, {Position});
}

// ---- type descriptions ----

size_t BytesSize(ub2 TypeCode) {
  return OCIImageValueSize(TypeCode);
}

// The type code of a dictionary type name (the scalar kinds); 0 when it is
// none of them.
ub2 ScalarTypeCode(const std::string& Name, bool National) {
  static const std::pair<const char*, ub2> Names[] = {{"VARCHAR2", OCI_TYPECODE_VARCHAR2},
                                                      {"VARCHAR", OCI_TYPECODE_VARCHAR},
                                                      {"CHAR", OCI_TYPECODE_CHAR},
                                                      {"NVARCHAR2", OCI_TYPECODE_NVARCHAR2},
                                                      {"NCHAR", OCI_TYPECODE_NCHAR},
                                                      {"NUMBER", OCI_TYPECODE_NUMBER},
                                                      {"INTEGER", OCI_TYPECODE_INTEGER},
                                                      {"FLOAT", OCI_TYPECODE_FLOAT},
                                                      {"DECIMAL", OCI_TYPECODE_DECIMAL},
                                                      {"DATE", OCI_TYPECODE_DATE},
                                                      {"RAW", OCI_TYPECODE_RAW},
                                                      {"BINARY_FLOAT", OCI_TYPECODE_BFLOAT},
                                                      {"BINARY_DOUBLE", OCI_TYPECODE_BDOUBLE},
                                                      {"CLOB", OCI_TYPECODE_CLOB},
                                                      {"NCLOB", OCI_TYPECODE_NCLOB},
                                                      {"BLOB", OCI_TYPECODE_BLOB},
                                                      {"BFILE", OCI_TYPECODE_BFILE}};
  for (const auto& N : Names)
    if (Name == N.first)
      return N.second == OCI_TYPECODE_CLOB && National ? OCI_TYPECODE_NCLOB : N.second;
  if (Name.compare(0, 9, "TIMESTAMP") == 0)
    return Name.find("LOCAL TIME ZONE") != std::string::npos ? OCI_TYPECODE_TIMESTAMP_LTZ
           : Name.find("TIME ZONE") != std::string::npos     ? OCI_TYPECODE_TIMESTAMP_TZ
                                                             : OCI_TYPECODE_TIMESTAMP;
  if (Name.compare(0, 13, "INTERVAL YEAR") == 0)
    return OCI_TYPECODE_INTERVAL_YM;
  if (Name.compare(0, 12, "INTERVAL DAY") == 0)
    return OCI_TYPECODE_INTERVAL_DS;
  return 0;
}

TCell ScalarCell(ub2 TypeCode) {
  switch (TypeCode) {
  case OCI_TYPECODE_VARCHAR:
  case OCI_TYPECODE_VARCHAR2:
  case OCI_TYPECODE_RAW:
  case OCI_TYPECODE_CHAR:
  case OCI_TYPECODE_NCHAR:
  case OCI_TYPECODE_NVARCHAR2:
    return TCell::String;
  case OCI_TYPECODE_CLOB:
  case OCI_TYPECODE_BLOB:
  case OCI_TYPECODE_BFILE:
  case OCI_TYPECODE_CFILE:
  case OCI_TYPECODE_NCLOB:
    return TCell::Lob;
  case OCI_TYPECODE_TIMESTAMP:
  case OCI_TYPECODE_TIMESTAMP_TZ:
  case OCI_TYPECODE_INTERVAL_YM:
  case OCI_TYPECODE_INTERVAL_DS:
  case OCI_TYPECODE_TIMESTAMP_LTZ:
    return TCell::Foreign;
  default:
    return TCell::Bytes;
  }
}

// A count the dictionary gives as text; 0 for none.
ub4 Count(const std::string& Text) {
  ub4 N = 0;
  for (char C : Text) {
    if (C < '0' || C > '9' || N > 100000000)
      return N;
    N = N * 10 + static_cast<ub4>(C - '0');
  }
  return N;
}

class TTypeLoader {
public:
  TTypeLoader(TSvc& Svc, TDirectConnection& Conn)
      : FSvc(Svc), FQuery([&Conn](const std::string& Sql, const std::vector<std::string>& Args) {
          return QueryText(Conn, Sql, Args);
        }) {}
  TTypeLoader(TSvc& Svc, TDictionaryQuery Query) : FSvc(Svc), FQuery(std::move(Query)) {}

  std::shared_ptr<TTypeDesc> Load(const std::string& Schema, const std::string& Name) {
    if (IsSysOpaqueName(Schema, Name))
      return SysOpaque(Name);
    return Cached(Schema, Name, [&] { return Read(Schema, Name); });
  }

private:
  // SYS.XMLTYPE and SYS.ANYDATA, also named through their public synonyms,
  // are opaque types the server does not list with the user's types: one
  // description serves every name of each; the ANYDATA entries make
  // ANYDATA's instances, the XMLType entries XMLTYPE's.
  static bool IsSysOpaqueName(const std::string& Schema, const std::string& Name) {
    return (Name == "XMLTYPE" || Name == "ANYDATA") && (Schema == "SYS" || Schema == "PUBLIC");
  }
  std::shared_ptr<TTypeDesc> SysOpaque(const std::string& Name) {
    return Cached("SYS", Name, [&] {
      auto T = std::make_shared<TTypeDesc>();
      T->Schema = "SYS";
      T->Name = Name;
      T->TypeCode = OCI_TYPECODE_OPAQUE;
      if (Name == "XMLTYPE")
        T->Oid = XmlTypeOid();
      return T;
    });
  }

  template <class F>
  std::shared_ptr<TTypeDesc> Cached(const std::string& Schema, const std::string& Name, F&& Make) {
    for (const auto& H : FSvc.ObjectTypes) {
      auto T = std::static_pointer_cast<TTypeDesc>(H);
      if (T->Schema == Schema && T->Name == Name)
        return T;
    }
    auto T = Make();
    if (std::find(FSvc.ObjectTypes.begin(), FSvc.ObjectTypes.end(), T) == FSvc.ObjectTypes.end())
      FSvc.ObjectTypes.push_back(T);
    return T;
  }

  std::shared_ptr<TTypeDesc> Read(const std::string& Schema, const std::string& Name) {
    const auto Head = FQuery("SELECT typecode, final, type_oid, supertype_owner, "
                             "supertype_name FROM all_types WHERE owner = :1 AND type_name = :2",
                             {Schema, Name});
    if (Head.empty()) {
      // The public synonym, when the schema has no type of that name.
      if (Name == "XMLTYPE" || Name == "ANYDATA")
        return SysOpaque(Name);
      RaiseDirect(SDirectApiTypeNotFound, {Utf8ToString(Schema), Utf8ToString(Name)});
    }
    auto T = std::make_shared<TTypeDesc>();
    T->Schema = Schema;
    T->Name = Name;
    T->Final = Head[0][1] != "NO";
    T->Oid = Head[0][2];
    T->SuperSchema = Head[0][3];
    T->SuperName = Head[0][4];
    if (Head[0][0] == "COLLECTION") {
      T->TypeCode = OCI_TYPECODE_NAMEDCOLLECTION;
      const auto Coll = FQuery("SELECT coll_type, upper_bound, elem_type_owner, elem_type_name, "
                               "length, character_set_name, elem_type_mod, precision, scale "
                               "FROM all_coll_types WHERE owner = :1 AND type_name = :2",
                               {Schema, Name});
      if (Coll.empty())
        RaiseDirect(SDirectApiTypeNotFound, {Utf8ToString(Schema), Utf8ToString(Name)});
      const auto& C = Coll[0];
      T->CollCode = C[0] == "TABLE" ? OCI_TYPECODE_TABLE : OCI_TYPECODE_VARRAY;
      T->MaxSize = static_cast<sb4>(Count(C[1]));
      T->Element = Attribute(*T, "ELEMENT", C.data() + 2);
      // Elements of object types are kept as instances, never in place.
      if (T->Element.Cell == TCell::Embedded) {
        T->Element.Cell = TCell::Object;
        T->Element.Size = PointerCell;
        T->Element.IndSize = IndicatorCell;
      }
    } else if (Head[0][0] == "OBJECT") {
      const auto Attrs = FQuery("SELECT attr_name, attr_type_owner, attr_type_name, length, "
                                "character_set_name, attr_type_mod, precision, scale FROM "
                                "all_type_attrs WHERE owner = :1 AND type_name = :2 ORDER BY "
                                "attr_no",
                                {Schema, Name});
      for (const auto& A : Attrs) {
        TAttrDesc D = Attribute(*T, A[0], A.data() + 1);
        D.Offset = T->ImageSize;
        D.IndOffset = T->IndSize;
        T->ImageSize += D.Size;
        T->IndSize += D.IndSize;
        T->Attrs.push_back(std::move(D));
      }
    } else {
      RaiseDirect(SDirectApiTypeKind,
                  {Utf8ToString(Schema), Utf8ToString(Name), u"", Utf8ToString(Head[0][0])});
    }
    return T;
  }

  // An attribute or element from its dictionary row: from F on, the owner
  // and name of its type, length, character set, modifier, precision and
  // scale.
  TAttrDesc Attribute(const TTypeDesc& Owner, const std::string& Name, const std::string* F) {
    const std::string &TypeOwner = F[0], &TypeName = F[1], &Charset = F[3], &Mod = F[4];
    TAttrDesc D;
    D.Name = Name.empty() ? "ELEMENT" : Name;
    D.Length = Count(F[2]);
    D.Precision = static_cast<ub1>(std::min<ub4>(Count(F[5]), 127));
    D.Scale = static_cast<sb1>(F[6].empty() || F[6][0] != '-'
                                   ? std::min<ub4>(Count(F[6]), 127)
                                   : -static_cast<sb4>(std::min<ub4>(Count(F[6].substr(1)), 127)));
    // A NUMBER without precision and scale is a floating NUMBER: the client
    // interface reports its scale as -127.
    if (TypeName == "NUMBER" && F[5].empty() && F[6].empty())
      D.Scale = -127;
    D.National = Charset == "NCHAR_CS";
    D.TypeOwner = TypeOwner;
    D.TypeName = TypeName;
    if (Mod == "REF") {
      D.TypeCode = OCI_TYPECODE_REF;
      D.Cell = TCell::Ref;
    } else if (IsSysOpaqueName(TypeOwner, TypeName) && TypeName == "XMLTYPE") {
      D.Nested = SysOpaque(TypeName);
      D.TypeCode = OCI_TYPECODE_OPAQUE;
      D.Cell = TCell::Xml;
    } else if (!TypeOwner.empty() && TypeOwner != "SYS" && TypeOwner != "PUBLIC") {
      D.Nested = Load(TypeOwner, TypeName);
      D.TypeCode = D.Nested->TypeCode;
      if (D.TypeCode == OCI_TYPECODE_NAMEDCOLLECTION)
        D.Cell = TCell::Coll;
      else if (D.Nested->Final) {
        D.Cell = TCell::Embedded;
        D.Size = D.Nested->ImageSize;
        D.IndSize = D.Nested->IndSize;
        return D;
      } else
        D.Cell = TCell::Object;
    } else {
      D.TypeCode = ScalarTypeCode(TypeName, D.National);
      if (D.TypeCode == OCI_TYPECODE_NONE)
        RaiseDirect(SDirectApiTypeKind, {Utf8ToString(Owner.Schema), Utf8ToString(Owner.Name),
                                         Utf8ToString(D.Name), Utf8ToString(TypeName)});
      D.Cell = ScalarCell(D.TypeCode);
    }
    D.Size = OCIImageCellSize(D.TypeCode);
    return D;
  }

  TSvc& FSvc;
  TDictionaryQuery FQuery;
};

// ---- images ----

TObjInst* NewObject(const std::shared_ptr<TTypeDesc>& Type);
TCollInst* NewColl(const std::shared_ptr<TTypeDesc>& Type);

// An XMLType attribute or element holds an instance of its own, which no
// session keeps; one a session keeps (the caller's) is copied in, never
// taken over.
void FreeOwnedXml(void* P) {
  auto* X = static_cast<TXmlInst*>(LiveSessionInst(P, KindXml));
  if (X && !X->Owner)
    delete X;
}
void* CloneXml(const void* P) {
  const auto* X = static_cast<const TXmlInst*>(LiveSessionInst(P, KindXml));
  if (!X)
    return nullptr;
  auto* C = new TXmlInst();
  C->Utf16 = X->Utf16;
  C->Text = X->Text;
  C->Ind = X->Ind;
  return C;
}

// A fresh value for one cell: null, with the owned parts a caller fills in.
void InitCell(const TAttrDesc& A, unsigned char* Cell, sb2* Ind) {
  std::fill(Ind, Ind + A.IndSize / IndicatorCell, IndNull);
  switch (A.Cell) {
  case TCell::String:
    SetPtr(Cell, new TOCIString());
    break;
  case TCell::Coll:
    SetPtr(Cell, NewColl(A.Nested));
    break;
  case TCell::Embedded:
    for (const TAttrDesc& N : A.Nested->Attrs)
      InitCell(N, Cell + N.Offset, Ind + N.IndOffset / IndicatorCell);
    break;
  default:
    std::memset(Cell, 0, A.Size);
    break;
  }
}

void FreeCell(const TAttrDesc& A, unsigned char* Cell) {
  void* P = A.Cell == TCell::Embedded || A.Cell == TCell::Bytes ? nullptr : GetPtr(Cell);
  switch (A.Cell) {
  case TCell::String:
    delete As<TOCIString>(P, KindString);
    break;
  case TCell::Lob:
    Release(P);
    break;
  case TCell::Ref:
  case TCell::Object:
  case TCell::Coll:
    Release(P);
    break;
  case TCell::Xml:
    FreeOwnedXml(P);
    break;
  case TCell::Foreign: // only a descriptor an image read made; the caller's stay
    if (Listed(P) && IsValueDescriptor(static_cast<THandle*>(P)->Kind))
      Release(P);
    break;
  case TCell::Embedded:
    for (const TAttrDesc& N : A.Nested->Attrs)
      FreeCell(N, Cell + N.Offset);
    return;
  default:
    break;
  }
  if (A.Cell != TCell::Bytes)
    SetPtr(Cell, nullptr);
}

void* CloneOwned(TCell Cell, const void* P);

// The descriptor kind of a TIMESTAMP or INTERVAL attribute.
ub4 ForeignKind(ub2 TypeCode) {
  switch (TypeCode) {
  case OCI_TYPECODE_TIMESTAMP:
    return OCI_DTYPE_TIMESTAMP;
  case OCI_TYPECODE_TIMESTAMP_TZ:
    return OCI_DTYPE_TIMESTAMP_TZ;
  case OCI_TYPECODE_TIMESTAMP_LTZ:
    return OCI_DTYPE_TIMESTAMP_LTZ;
  case OCI_TYPECODE_INTERVAL_YM:
    return OCI_DTYPE_INTERVAL_YM;
  default:
    return OCI_DTYPE_INTERVAL_DS;
  }
}

bool IsDateTimeKind(ub4 Kind) {
  return Kind == OCI_DTYPE_TIMESTAMP || Kind == OCI_DTYPE_TIMESTAMP_TZ ||
         Kind == OCI_DTYPE_TIMESTAMP_LTZ;
}

// The value bytes of a TIMESTAMP or INTERVAL descriptor of Kind; nullptr
// when P is none of that kind.
const TBytes* ForeignValue(const void* P, ub4 Kind) {
  if (IsDateTimeKind(Kind)) {
    const auto* D = As<TDateTimeDesc>(P, Kind);
    return D ? &D->Value.Value() : nullptr;
  }
  const auto* I = As<TIntervalDesc>(P, Kind);
  return I ? &I->Value->Value() : nullptr;
}

// Sets the value bytes of a descriptor of Kind (one ForeignValue accepts).
void SetForeignValue(void* P, ub4 Kind, const TBytes& Bytes) {
  if (IsDateTimeKind(Kind))
    As<TDateTimeDesc>(P, Kind)->Value.SetValue(Bytes);
  else
    As<TIntervalDesc>(P, Kind)->Value->SetValue(Bytes);
}

// A descriptor the instance owns (one an image read made) is copied; the
// caller's own descriptor is shared, as the caller keeps it.
void* CloneForeign(const void* P) {
  if (!Listed(P))
    return const_cast<void*>(P);
  const ub4 Kind = static_cast<const THandle*>(P)->Kind;
  THandle* C = NewValueDescriptor(Kind);
  if (!C)
    return const_cast<void*>(P);
  auto Drop = ScopeExit([&] { delete C; });
  SetForeignValue(C, Kind, *ForeignValue(P, Kind));
  Drop.Release();
  Enlist(C);
  return C;
}

// Copies a cell's value over a cell of the same attribute that holds nothing
// owned (freed or fresh): owned parts are copied, not shared.
void CopyCell(const TAttrDesc& A, const unsigned char* From, const sb2* FromInd, unsigned char* To,
              sb2* ToInd) {
  std::copy(FromInd, FromInd + A.IndSize / IndicatorCell, ToInd);
  if (A.Cell == TCell::Embedded) {
    for (const TAttrDesc& N : A.Nested->Attrs)
      CopyCell(N, From + N.Offset, FromInd + N.IndOffset / IndicatorCell, To + N.Offset,
               ToInd + N.IndOffset / IndicatorCell);
  } else if (A.Cell == TCell::Bytes) {
    std::memcpy(To, From, A.Size);
  } else {
    SetPtr(To, CloneOwned(A.Cell, GetPtr(From)));
  }
}

void CopyObject(const TObjInst& From, TObjInst& To) {
  for (const TAttrDesc& A : To.Type->Attrs)
    FreeCell(A, To.Image.data() + A.Offset);
  To.Ind[0] = From.Ind[0];
  for (const TAttrDesc& A : To.Type->Attrs)
    CopyCell(A, From.Image.data() + A.Offset, From.Ind.data() + A.IndOffset / IndicatorCell,
             To.Image.data() + A.Offset, To.Ind.data() + A.IndOffset / IndicatorCell);
}

void CopyColl(const TCollInst& From, TCollInst& To) {
  if (&From == &To)
    return;
  std::vector<std::unique_ptr<TElem>> Elems;
  auto Drop = ScopeExit([&] {
    for (auto& E : Elems)
      FreeCell(To.Type->Element, E->Cell.data());
  });
  for (const auto& F : From.Elems) {
    auto E = std::make_unique<TElem>();
    E->Exists = F->Exists;
    E->Cell.assign(F->Cell.size(), 0);
    Elems.push_back(std::move(E));
    CopyCell(To.Type->Element, F->Cell.data(), &F->Ind, Elems.back()->Cell.data(),
             &Elems.back()->Ind);
  }
  std::swap(Elems, To.Elems);
  To.Ind = From.Ind;
}

TObjInst* NewLike(const TObjInst& O) {
  return NewObject(O.Type);
}
TCollInst* NewLike(const TCollInst& C) {
  return NewColl(C.Type);
}
void CopyInto(const TObjInst& From, TObjInst& To) {
  CopyObject(From, To);
}
void CopyInto(const TCollInst& From, TCollInst& To) {
  CopyColl(From, To);
}

// A new instance of the same type holding a deep copy of the listed
// instance at P; nullptr when P is none.
template <class TInst>
void* CloneInstance(const void* P, ub4 Kind) {
  const auto* O = Live<TInst>(P, Kind);
  if (!O)
    return nullptr;
  TInst* C = NewLike(*O);
  auto Drop = ScopeExit([&] { Release(C); });
  CopyInto(*O, *C);
  Drop.Release();
  return C;
}

void* CloneOwned(TCell Cell, const void* P) {
  switch (Cell) {
  case TCell::String: {
    const auto* S = As<TOCIString>(P, KindString);
    auto* C = new TOCIString();
    if (S)
      C->Text = S->Text;
    return C;
  }
  case TCell::Lob: {
    const auto* L = AsLocator(P);
    if (!L)
      return nullptr;
    auto* C = new TLocator(*L);
    Enlist(C);
    return C;
  }
  case TCell::Ref: {
    const auto* R = Live<TRefInst>(P, KindRef);
    if (!R)
      return nullptr;
    auto* C = Make<TRefInst>();
    C->Bytes = R->Bytes;
    C->Schema = R->Schema;
    C->Name = R->Name;
    C->TypeOid = R->TypeOid;
    return C;
  }
  case TCell::Object:
    return CloneInstance<TObjInst>(P, KindObject);
  case TCell::Coll:
    return CloneInstance<TCollInst>(P, KindColl);
  case TCell::Foreign:
    return CloneForeign(P);
  case TCell::Xml:
    return CloneXml(P);
  default:
    return const_cast<void*>(P);
  }
}

TObjInst* NewObject(const std::shared_ptr<TTypeDesc>& Type) {
  auto* O = Make<TObjInst>();
  O->Type = Type;
  O->Image.assign(Type->ImageSize, 0);
  O->Ind.assign(Type->IndSize / IndicatorCell, IndNull);
  for (const TAttrDesc& A : Type->Attrs)
    InitCell(A, O->Image.data() + A.Offset, O->Ind.data() + A.IndOffset / IndicatorCell);
  return O;
}

TObjInst::~TObjInst() {
  if (Type)
    for (const TAttrDesc& A : Type->Attrs)
      FreeCell(A, Image.data() + A.Offset);
}

TCollInst* NewColl(const std::shared_ptr<TTypeDesc>& Type) {
  auto* C = Make<TCollInst>();
  C->Type = Type;
  return C;
}

TCollInst::~TCollInst() {
  for (auto& E : Elems)
    FreeCell(Type->Element, E->Cell.data());
}

// ---- object images ----

// An instance as the server sends it: a header (flags, version, the total
// length, and a prefix segment unless the flags say there is none), then
// the attributes in order, or a collection's flags, element count and
// elements. A scalar is a length byte and its bytes (254: a 4-byte length
// follows; 0 and 255: null); a final object's attributes follow in place
// (253: the object is null); a collection, and an object inside a
// collection, is a length-prefixed image of its own. Reader and writer
// share these rules.
constexpr uint8_t ImageVersion81 = 0x80;
constexpr uint8_t ImageCollection = 0x08;
constexpr uint8_t ImageNoPrefix = 0x04;
constexpr uint8_t ImageLocator = 0x10;
constexpr uint8_t ImageVersion = 1;
constexpr uint8_t ImageMaxShortLength = 245;
constexpr uint8_t ImageLongLength = 254;
constexpr uint8_t ImageNull = 255;
constexpr uint8_t ImageAtomicNull = 253;
constexpr char ImagePrefix[] = "\x01\x01"; // a collection's prefix segment: its length, 1
constexpr size_t ImageLengthAt = 3;        // where the header's 4-byte total length starts

// Whether a cell's value is a length-prefixed image of its own rather than
// attributes in place.
bool OwnImage(const TAttrDesc& A, bool InColl) {
  return A.Cell == TCell::Coll || (A.Cell == TCell::Object && InColl);
}

// The byte of a null value: objects are atomically null, scalars and
// collections have the null length.
uint8_t NullMarker(const TAttrDesc& A) {
  return A.Cell == TCell::Embedded || A.Cell == TCell::Object ? ImageAtomicNull : ImageNull;
}

// The image bytes of an OCIDate cell (year, month, day, hour, minute,
// second) and back.
void DateToImage(const unsigned char* Cell, unsigned char* B) {
  sb2 Year;
  std::memcpy(&Year, Cell, sizeof Year);
  B[0] = static_cast<unsigned char>(Year / 100 + 100);
  B[1] = static_cast<unsigned char>(Year % 100 + 100);
  B[2] = Cell[2];
  B[3] = Cell[3];
  B[4] = static_cast<unsigned char>(Cell[4] + 1);
  B[5] = static_cast<unsigned char>(Cell[5] + 1);
  B[6] = static_cast<unsigned char>(Cell[6] + 1);
}
void ImageToDate(const unsigned char* B, unsigned char* Cell) {
  const auto Year = static_cast<sb2>((B[0] - 100) * 100 + (B[1] - 100));
  std::memcpy(Cell, &Year, sizeof Year);
  Cell[2] = B[2];
  Cell[3] = B[3];
  Cell[4] = static_cast<unsigned char>(B[4] - 1);
  Cell[5] = static_cast<unsigned char>(B[5] - 1);
  Cell[6] = static_cast<unsigned char>(B[6] - 1);
}

// The lengths a TIMESTAMP (7, 11, 13 bytes) or INTERVAL (5 YEAR TO MONTH,
// 11 DAY TO SECOND) value may have.
bool ForeignLengthOk(ub4 Kind, size_t N) {
  if (IsDateTimeKind(Kind))
    return N == 7 || N == 11 || N == 13;
  return N == (Kind == OCI_DTYPE_INTERVAL_YM ? 5u : 11u);
}

class TImageReader {
public:
  TImageReader(const std::string& Bytes, const TTypeDesc& Type, TDirectConnection& Conn)
      : FBytes(Bytes), FType(Type), FConn(Conn) {}
  // Reads the LOBs an XMLType attribute's document may be sent in.
  TDirectConnection& Conn() const { return FConn; }

  void Header() {
    const uint8_t Flags = U8();
    U8(); // version
    Length();
    if (Flags & ImageLocator)
      Bad();
    if (!(Flags & ImageNoPrefix))
      Take(Length());
  }
  uint8_t Peek() {
    Need(1);
    return static_cast<uint8_t>(FBytes[FPos]);
  }
  uint8_t U8() {
    const uint8_t B = Peek();
    ++FPos;
    return B;
  }
  uint32_t Length() {
    const uint8_t B = U8();
    if (B != ImageLongLength)
      return B;
    uint32_t N = 0;
    for (int I = 0; I < 4; ++I)
      N = (N << 8) | U8();
    return N;
  }
  // A length-prefixed value; false for a null one.
  bool Value(std::string& Out) {
    const uint8_t B = Peek();
    if (B == 0 || B == ImageNull) {
      ++FPos;
      Out.clear();
      return false;
    }
    Out = Take(Length());
    return true;
  }
  // True (and consumed) when the next byte marks a null object or collection.
  bool AtomicNull() {
    const uint8_t B = Peek();
    if (B != ImageAtomicNull && B != ImageNull)
      return false;
    ++FPos;
    return true;
  }
  size_t Left() const { return FBytes.size() - FPos; }
  [[noreturn]] void Bad() const { RaiseDirect(SDirectApiBadImage, {Utf8ToString(FType.Name)}); }

private:
  void Need(size_t N) const {
    if (N > Left())
      Bad();
  }
  std::string Take(size_t N) {
    Need(N);
    std::string S = FBytes.substr(FPos, N);
    FPos += N;
    return S;
  }

  const std::string& FBytes;
  const TTypeDesc& FType;
  TDirectConnection& FConn;
  size_t FPos = 0;
};

class TImageWriter {
public:
  // The header, its total length written by Finish.
  explicit TImageWriter(bool Collection) {
    U8(ImageVersion81 | (Collection ? ImageCollection : ImageNoPrefix));
    U8(ImageVersion);
    U8(ImageLongLength);
    FOut.append(4, '\0');
    if (Collection)
      FOut.append(ImagePrefix, sizeof ImagePrefix - 1);
  }
  void U8(uint8_t B) { FOut.push_back(static_cast<char>(B)); }
  void Length(size_t N) {
    if (N <= ImageMaxShortLength) {
      U8(static_cast<uint8_t>(N));
      return;
    }
    U8(ImageLongLength);
    for (int Shift = 24; Shift >= 0; Shift -= 8)
      U8(static_cast<uint8_t>(N >> Shift));
  }
  // A length-prefixed value; an empty one is null.
  void Value(const std::string& V) {
    if (V.empty()) {
      U8(ImageNull);
      return;
    }
    Length(V.size());
    FOut += V;
  }
  std::string Finish() {
    const size_t N = FOut.size();
    for (size_t I = 0; I < 4; ++I)
      FOut[ImageLengthAt + I] = static_cast<char>(N >> (24 - 8 * I));
    return std::move(FOut);
  }

private:
  std::string FOut;
};

void ReadObjectImage(const std::string& Image, TObjInst& O, ub2 Csid, TDirectConnection& Conn);
void ReadCollImage(const std::string& Image, TCollInst& C, ub2 Csid, TDirectConnection& Conn);
void ReadCell(TImageReader& R, const TAttrDesc& A, unsigned char* Cell, sb2* Ind, ub2 Csid,
              bool InColl);

void ReadAttrs(TImageReader& R, const TTypeDesc& T, unsigned char* Image, sb2* Ind, ub2 Csid) {
  for (const TAttrDesc& A : T.Attrs)
    ReadCell(R, A, Image + A.Offset, Ind + A.IndOffset / IndicatorCell, Csid, false);
}

// A scalar's value: in the cell (numbers, dates, binary numbers), in the
// string or locator the cell owns, or in a descriptor; a descriptor is made
// (and owned by the cell) unless the cell has one the image read made.
void ReadScalar(TImageReader& R, const TAttrDesc& A, unsigned char* Cell, sb2* Ind, ub2 Csid) {
  std::string V;
  const bool Present = R.Value(V);
  *Ind = Present ? IndNotNull : IndNull;
  switch (A.Cell) {
  case TCell::String: {
    auto* S = As<TOCIString>(GetPtr(Cell), KindString);
    if (!S)
      SetPtr(Cell, S = new TOCIString());
    S->Text = !Present                         ? std::string()
              : A.TypeCode == OCI_TYPECODE_RAW ? V
                                               : SessionToCaller(V, A.National, Csid);
    return;
  }
  case TCell::Lob: {
    if (!Present)
      return;
    auto* L = AsLocator(GetPtr(Cell));
    if (!L) {
      L = new TLocator(A.TypeCode == OCI_TYPECODE_BFILE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB);
      Enlist(L);
      SetPtr(Cell, L);
    }
    L->Lob = TDirectLob{V, 0, 0};
    L->Initialized = true;
    L->Polling = false;
    return;
  }
  case TCell::Foreign: {
    if (!Present)
      return;
    const ub4 Kind = ForeignKind(A.TypeCode);
    if (!ForeignLengthOk(Kind, V.size()))
      R.Bad();
    void* D = GetPtr(Cell);
    if (!Listed(D) || !ForeignValue(D, Kind)) {
      THandle* Made = NewValueDescriptor(Kind);
      Enlist(Made);
      SetPtr(Cell, D = Made);
    }
    SetForeignValue(D, Kind, TBytes(V.begin(), V.end()));
    return;
  }
  default:
    break;
  }
  if (!Present)
    return;
  if (BytesSize(A.TypeCode) == 22) { // an OCINumber: its length, then its bytes
    if (V.size() > 21)
      R.Bad();
    Cell[0] = static_cast<unsigned char>(V.size());
    std::memcpy(Cell + 1, V.data(), V.size());
    return;
  }
  if (A.TypeCode == OCI_TYPECODE_DATE) {
    if (V.size() != 7)
      R.Bad();
    ImageToDate(reinterpret_cast<const unsigned char*>(V.data()), Cell);
    return;
  }
  if (A.TypeCode == OCI_TYPECODE_BFLOAT || A.TypeCode == OCI_TYPECODE_BDOUBLE) {
    if (V.size() != A.Size)
      R.Bad();
    const double D = BinaryReal(V);
    if (A.TypeCode == OCI_TYPECODE_BFLOAT)
      Put<float>(Cell, static_cast<float>(D));
    else
      Put<double>(Cell, D);
    return;
  }
  RaiseDirect(SDirectUnsupportedType, {static_cast<int>(A.TypeCode)});
}

void ReadCell(TImageReader& R, const TAttrDesc& A, unsigned char* Cell, sb2* Ind, ub2 Csid,
              bool InColl) {
  switch (A.Cell) {
  case TCell::Bytes:
  case TCell::String:
  case TCell::Lob:
  case TCell::Foreign:
    ReadScalar(R, A, Cell, Ind, Csid);
    return;
  case TCell::Embedded:
    if (R.AtomicNull()) {
      *Ind = IndNull;
      return;
    }
    *Ind = IndNotNull;
    ReadAttrs(R, *A.Nested, Cell, Ind, Csid);
    return;
  case TCell::Object: {
    auto* O = Live<TObjInst>(GetPtr(Cell), KindObject);
    if (!O) {
      O = NewObject(A.Nested);
      SetPtr(Cell, O);
    }
    *Ind = IndNull;
    if (R.AtomicNull()) {
      O->Ind[0] = IndNull;
      return;
    }
    if (OwnImage(A, InColl)) {
      std::string Image;
      if (!R.Value(Image))
        return;
      ReadObjectImage(Image, *O, Csid, R.Conn());
    } else {
      ReadAttrs(R, *A.Nested, O->Image.data(), O->Ind.data(), Csid);
      O->Ind[0] = IndNotNull;
    }
    *Ind = IndNotNull;
    return;
  }
  case TCell::Ref: { // the REF's bytes, as a scalar's
    auto* Ref = Live<TRefInst>(GetPtr(Cell), KindRef);
    if (!Ref) {
      Ref = Make<TRefInst>();
      SetPtr(Cell, Ref);
    }
    Ref->Schema = A.TypeOwner;
    Ref->Name = A.TypeName;
    *Ind = R.Value(Ref->Bytes) ? IndNotNull : IndNull;
    return;
  }
  case TCell::Coll: {
    auto* C = Live<TCollInst>(GetPtr(Cell), KindColl);
    std::string Image;
    if (R.AtomicNull() || !R.Value(Image)) {
      *Ind = IndNull;
      if (C)
        C->Ind = IndNull;
      return;
    }
    if (!C)
      R.Bad();
    ReadCollImage(Image, *C, Csid, R.Conn());
    *Ind = IndNotNull;
    return;
  }
  case TCell::Xml: { // an XMLType image of its own, length-prefixed
    std::string Image;
    if (R.AtomicNull() || !R.Value(Image)) {
      FreeOwnedXml(GetPtr(Cell));
      SetPtr(Cell, nullptr);
      *Ind = IndNull;
      return;
    }
    std::string Text = XmlDocument(Image, R.Conn());
    auto* X = static_cast<TXmlInst*>(LiveSessionInst(GetPtr(Cell), KindXml));
    if (!X || X->Owner) {
      X = new TXmlInst();
      SetPtr(Cell, X);
    }
    X->Text = std::move(Text);
    X->Ind = IndNotNull;
    *Ind = IndNotNull;
    return;
  }
  default:
    RaiseDirect(SDirectUnsupportedType, {static_cast<int>(A.TypeCode)});
  }
}

void ReadObjectImage(const std::string& Image, TObjInst& O, ub2 Csid, TDirectConnection& Conn) {
  TImageReader R(Image, *O.Type, Conn);
  R.Header();
  ReadAttrs(R, *O.Type, O.Image.data(), O.Ind.data(), Csid);
  O.Ind[0] = IndNotNull;
}

void ReadCollImage(const std::string& Image, TCollInst& C, ub2 Csid, TDirectConnection& Conn) {
  TImageReader R(Image, *C.Type, Conn);
  R.Header();
  R.U8(); // collection flags
  const uint32_t Count = R.Length();
  // Every element takes a byte at least: a count beyond that is malformed.
  if (Count > R.Left() || (C.Type->CollCode == OCI_TYPECODE_VARRAY && C.Type->MaxSize > 0 &&
                           Count > static_cast<uint32_t>(C.Type->MaxSize)))
    R.Bad();
  const TAttrDesc& A = C.Type->Element;
  std::vector<std::unique_ptr<TElem>> Elems;
  auto Drop = ScopeExit([&] {
    for (auto& E : Elems)
      FreeCell(A, E->Cell.data());
  });
  for (uint32_t I = 0; I < Count; ++I) {
    auto E = std::make_unique<TElem>();
    E->Cell.assign(A.Size, 0);
    Elems.push_back(std::move(E));
    TElem& Last = *Elems.back();
    InitCell(A, Last.Cell.data(), &Last.Ind);
    ReadCell(R, A, Last.Cell.data(), &Last.Ind, Csid, true);
  }
  std::swap(Elems, C.Elems);
  C.Ind = IndNotNull;
}

std::string ObjectImage(const TTypeDesc& T, const unsigned char* Image, const sb2* Ind, ub2 Csid);
std::string CollImage(const TCollInst& C, ub2 Csid);
void WriteCell(TImageWriter& W, const TAttrDesc& A, const unsigned char* Cell, const sb2* Ind,
               ub2 Csid, bool InColl);

void WriteAttrs(TImageWriter& W, const TTypeDesc& T, const unsigned char* Image, const sb2* Ind,
                ub2 Csid) {
  for (const TAttrDesc& A : T.Attrs)
    WriteCell(W, A, Image + A.Offset, Ind + A.IndOffset / IndicatorCell, Csid, false);
}

[[noreturn]] void BadAttrCell(const TAttrDesc& A) {
  RaiseDirect(SDirectApiAttrCell, {4, Utf8ToString(A.Name), static_cast<int>(A.TypeCode)});
}

// A scalar's image bytes (empty: null), the inverse of ReadScalar.
std::string ScalarImage(const TAttrDesc& A, const unsigned char* Cell, ub2 Csid) {
  switch (A.Cell) {
  case TCell::String: {
    const auto* S = As<TOCIString>(GetPtr(Cell), KindString);
    if (!S)
      return {};
    return A.TypeCode == OCI_TYPECODE_RAW ? S->Text : CallerToSession(S->Text, A.National, Csid);
  }
  case TCell::Lob: {
    const auto* L = AsLocator(GetPtr(Cell));
    if (!L)
      BadAttrCell(A);
    return L->Initialized ? L->Lob.Locator : std::string();
  }
  case TCell::Foreign: {
    const TBytes* V = ForeignValue(GetPtr(Cell), ForeignKind(A.TypeCode));
    if (!V)
      BadAttrCell(A);
    return std::string(V->begin(), V->end());
  }
  default:
    break;
  }
  if (BytesSize(A.TypeCode) == 22) {
    if (Cell[0] > 21)
      BadAttrCell(A);
    return std::string(reinterpret_cast<const char*>(Cell + 1), Cell[0]);
  }
  if (A.TypeCode == OCI_TYPECODE_DATE) {
    unsigned char B[7];
    DateToImage(Cell, B);
    return std::string(reinterpret_cast<const char*>(B), sizeof B);
  }
  if (A.TypeCode == OCI_TYPECODE_BFLOAT) {
    float F;
    std::memcpy(&F, Cell, sizeof F);
    return BinaryRealBytes(F, true);
  }
  if (A.TypeCode == OCI_TYPECODE_BDOUBLE) {
    double D;
    std::memcpy(&D, Cell, sizeof D);
    return BinaryRealBytes(D, false);
  }
  RaiseDirect(SDirectUnsupportedType, {static_cast<int>(A.TypeCode)});
}

void WriteCell(TImageWriter& W, const TAttrDesc& A, const unsigned char* Cell, const sb2* Ind,
               ub2 Csid, bool InColl) {
  switch (A.Cell) {
  case TCell::Bytes:
  case TCell::String:
  case TCell::Lob:
  case TCell::Foreign:
    W.Value(*Ind == IndNotNull ? ScalarImage(A, Cell, Csid) : std::string());
    return;
  case TCell::Embedded:
    if (*Ind != IndNotNull)
      W.U8(NullMarker(A));
    else
      WriteAttrs(W, *A.Nested, Cell, Ind, Csid);
    return;
  case TCell::Object: {
    const auto* O = Live<TObjInst>(GetPtr(Cell), KindObject);
    if (*Ind != IndNotNull || !O || O->Ind[0] != IndNotNull)
      W.U8(NullMarker(A));
    else if (OwnImage(A, InColl))
      W.Value(ObjectImage(*O->Type, O->Image.data(), O->Ind.data(), Csid));
    else
      WriteAttrs(W, *O->Type, O->Image.data(), O->Ind.data(), Csid);
    return;
  }
  case TCell::Coll: {
    const auto* C = Live<TCollInst>(GetPtr(Cell), KindColl);
    if (*Ind != IndNotNull || !C || C->Ind != IndNotNull)
      W.U8(NullMarker(A));
    else
      W.Value(CollImage(*C, Csid));
    return;
  }
  case TCell::Ref: { // the REF's bytes, as a scalar's (none: null)
    const auto* R = Live<TRefInst>(GetPtr(Cell), KindRef);
    W.Value(*Ind == IndNotNull && R ? R->Bytes : std::string());
    return;
  }
  case TCell::Xml: { // the document's XMLType image, length-prefixed (none: null)
    const auto* X = static_cast<const TXmlInst*>(LiveSessionInst(GetPtr(Cell), KindXml));
    W.Value(*Ind == IndNotNull && X && X->Ind == IndNotNull ? XmlImage(X->Text) : std::string());
    return;
  }
  default:
    RaiseDirect(SDirectUnsupportedType, {static_cast<int>(A.TypeCode)});
  }
}

// The image of a not-null object from its value and indicator images.
std::string ObjectImage(const TTypeDesc& T, const unsigned char* Image, const sb2* Ind, ub2 Csid) {
  TImageWriter W(false);
  WriteAttrs(W, T, Image, Ind, Csid);
  return W.Finish();
}

// The image of a not-null collection: its existing elements (a nested
// table's deleted ones are left out).
std::string CollImage(const TCollInst& C, ub2 Csid) {
  TImageWriter W(true);
  W.U8(0); // collection flags
  W.Length(static_cast<size_t>(
      std::count_if(C.Elems.begin(), C.Elems.end(), [](const auto& E) { return E->Exists; })));
  for (const auto& E : C.Elems) {
    if (!E->Exists)
      continue;
    // An object element's null state is the object's own indicator, the one
    // OCICollGetElem hands out for it.
    const sb2* Ind = &E->Ind;
    if (C.Type->Element.Cell == TCell::Object)
      if (const auto* O = Live<TObjInst>(GetPtr(E->Cell.data()), KindObject))
        Ind = O->Ind.data();
    WriteCell(W, C.Type->Element, E->Cell.data(), Ind, Csid, true);
  }
  return W.Finish();
}

// The instance a define fills: the one in the cell when it is of the type,
// else a new one put there (an empty cell); anything else is refused.
template <class TInst>
TInst& DefinedInstance(void** Cell, const std::shared_ptr<TTypeDesc>& T, ub4 Kind) {
  if (!*Cell) {
    TInst* I;
    if constexpr (std::is_same_v<TInst, TObjInst>)
      I = NewObject(T);
    else
      I = NewColl(T);
    *Cell = I;
    return *I;
  }
  auto* I = Live<TInst>(*Cell, Kind);
  if (!I || I->Type != T)
    BadArgument(4);
  return *I;
}

} // namespace

void StoreObjectValue(const TDirectValue& V, const std::shared_ptr<THandle>& Type, void** Instance,
                      void** IndImage, ub2 Csid, TDirectConnection& Conn) {
  if (!Instance)
    BadArgument(4);
  auto T = std::static_pointer_cast<TTypeDesc>(Type);
  // An XMLType value is no object image; its own reader takes it.
  if (IsXml(*T))
    RaiseDirect(SDirectApiXmlMismatch, {u"an object type", u"SYS.XMLTYPE"});
  // The image is read into a fresh instance first, so a malformed one leaves
  // the caller's instance as it was.
  if (T->TypeCode == OCI_TYPECODE_NAMEDCOLLECTION) {
    TCollInst& C = DefinedInstance<TCollInst>(Instance, T, KindColl);
    if (IndImage)
      *IndImage = &C.Ind;
    if (V.Null) {
      C.Ind = IndNull;
      return;
    }
    TCollInst* Read = NewColl(T);
    auto Drop = ScopeExit([&] { Release(Read); });
    ReadCollImage(V.Bytes, *Read, Csid, Conn);
    std::swap(Read->Elems, C.Elems);
    C.Ind = IndNotNull;
    return;
  }
  TObjInst& O = DefinedInstance<TObjInst>(Instance, T, KindObject);
  if (IndImage)
    *IndImage = O.Ind.data();
  TObjInst* Read = NewObject(T);
  auto Drop = ScopeExit([&] { Release(Read); });
  if (!V.Null)
    ReadObjectImage(V.Bytes, *Read, Csid, Conn);
  CopyObject(*Read, O);
}

// The 16-byte OID inside a type OID in the server's form (a 4-byte prefix,
// the OID, the extent); empty for anything else.
static std::string PlainTypeOid(const std::string& Toid) {
  return Toid.size() == 36 ? Toid.substr(4, 16) : std::string();
}

void StoreRefValue(const TDirectValue& V, const std::shared_ptr<THandle>& Type, void** Cell) {
  if (!Cell)
    BadArgument(4);
  auto* R = static_cast<TRefInst*>(nullptr);
  if (!*Cell) {
    R = Make<TRefInst>();
    *Cell = R;
  } else if (!(R = Live<TRefInst>(*Cell, KindRef))) {
    BadArgument(4);
  }
  const auto& T = static_cast<const TTypeDesc&>(*Type);
  R->Bytes = V.Null ? std::string() : V.Bytes;
  R->Schema = T.Schema;
  R->Name = T.Name;
  R->TypeOid = PlainTypeOid(V.TypeOid);
}

bool IsXmlTypeDesc(const std::shared_ptr<THandle>& Type) {
  return Type && Type->Kind == KindType && IsXml(static_cast<const TTypeDesc&>(*Type));
}

std::string ObjectTypeName(const std::shared_ptr<THandle>& Type) {
  const auto& T = static_cast<const TTypeDesc&>(*Type);
  return T.Schema + "." + T.Name;
}

bool IsInstancePart(const void* Descriptor) {
  return Listed(Descriptor);
}

TDirectValue ObjectBindValue(const TBind& B, ub4 I, ub2 Csid) {
  const auto T = std::static_pointer_cast<TTypeDesc>(B.ObjectType);
  TDirectValue V;
  void* Instance = B.ObjectCell[I];
  if (!Instance)
    return V;
  const auto* IndImage = static_cast<const sb2*>(B.ObjectInd ? B.ObjectInd[I] : nullptr);
  const auto BadCell = [&] {
    RaiseDirect(SDirectApiObjectCell,
                {4,
                 B.Name.empty() ? Utf8ToString(std::to_string(B.Position)) : Utf8ToString(B.Name),
                 Utf8ToString(T->Schema + "." + T->Name)});
  };
  if (B.Type == SQLT_REF) { // a REF bind: the REF's bytes (none: a null REF)
    const auto* R = Live<TRefInst>(Instance, KindRef);
    if (!R)
      BadCell();
    V.Bytes = R->Bytes;
    V.Null = V.Bytes.empty();
    return V;
  }
  if (IsXml(*T)) {
    if (!LiveSessionInst(Instance, KindXml))
      BadCell();
    return XmlBindValue(Instance, IndImage);
  }
  if (T->TypeCode == OCI_TYPECODE_NAMEDCOLLECTION) {
    const auto* C = Live<TCollInst>(Instance, KindColl);
    if (!C || C->Type != T)
      BadCell();
    if ((IndImage ? *IndImage : C->Ind) != IndNotNull)
      return V;
    V.Bytes = CollImage(*C, Csid);
  } else {
    const auto* O = Live<TObjInst>(Instance, KindObject);
    if (!O || O->Type != T)
      BadCell();
    const sb2* Ind = IndImage ? IndImage : O->Ind.data();
    if (Ind[0] != IndNotNull)
      return V;
    V.Bytes = ObjectImage(*T, O->Image.data(), Ind, Csid);
  }
  V.Null = false;
  return V;
}

const std::string& ObjectBindTypeOid(const TBind& B) {
  return std::static_pointer_cast<TTypeDesc>(B.ObjectType)->Oid;
}

namespace {

// ---- entries ----

sword RENOVO_OCI_CALL TypeByName(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                 const OraText* schema_name, ub4 s_length, const OraText* type_name,
                                 ub4 t_length, const OraText*, ub4, OCIDuration, int,
                                 OCIType** tdo) {
  return Guard(err, [&](TErr*) -> sword {
    auto* S = As<TSvc>(svc, OCI_HTYPE_SVCCTX);
    const auto* E = As<TEnv>(env, OCI_HTYPE_ENV);
    if (!S || !E || !tdo)
      return OCI_INVALID_HANDLE;
    if (!type_name || t_length == 0)
      BadArgument(6);
    TDirectConnection& Conn = Connected(S);
    std::string Schema = schema_name && s_length
                             ? CallerText(E->Utf16, schema_name, static_cast<sb4>(s_length))
                         : S->Session ? Unquoted(S->Session->User)
                                      : std::string();
    const std::string Name = CallerText(E->Utf16, type_name, static_cast<sb4>(t_length));
    TTypeLoader Loader(*S, Conn);
    *tdo = reinterpret_cast<OCIType*>(static_cast<THandle*>(Loader.Load(Schema, Name).get()));
    return OCI_SUCCESS;
  });
}

// The shared handle of a type description from its pointer.
std::shared_ptr<TTypeDesc> SharedType(const OCISvcCtx* svc, const void* Tdo, int Position) {
  auto* S = As<TSvc>(svc, OCI_HTYPE_SVCCTX);
  if (S)
    for (const auto& H : S->ObjectTypes)
      if (H.get() == Tdo)
        return std::static_pointer_cast<TTypeDesc>(H);
  BadArgument(Position);
}

// An instance the caller owns: OCIObjectFree frees it, or the free of the
// environment it was made in (nullptr when env is none).
THandle* CallersInstance(OCIEnv* env, THandle* Instance) {
  Instance->Env = As<TEnv>(env, OCI_HTYPE_ENV);
  return Instance;
}

sword RENOVO_OCI_CALL ObjectNew(OCIEnv* env, OCIError* err, const OCISvcCtx* svc,
                                OCITypeCode typecode, OCIType* tdo, void*, OCIDuration, oraboolean,
                                void** instance) {
  return Guard(err, [&](TErr*) -> sword {
    if (!instance)
      BadArgument(9);
    if (typecode == OCI_TYPECODE_REF) {
      *instance = CallersInstance(env, Make<TRefInst>());
      return OCI_SUCCESS;
    }
    // A string of the object interface needs no type: an empty OCIString,
    // listed like an instance and freed by OCIObjectFree.
    if (!tdo && (typecode == OCI_TYPECODE_VARCHAR || typecode == OCI_TYPECODE_VARCHAR2 ||
                 typecode == OCI_TYPECODE_CHAR)) {
      *instance = CallersInstance(env, Make<TOCIString>());
      return OCI_SUCCESS;
    }
    auto T = SharedType(svc, tdo, 5);
    if (typecode != T->TypeCode)
      BadArgument(4);
    if (IsXml(*T)) {
      *instance = NewXmlInstance(*As<TSvc>(svc, OCI_HTYPE_SVCCTX));
      return OCI_SUCCESS;
    }
    if (IsAnyData(*T)) { // an ANYDATA without content yet
      *instance = NewAnyData(*As<TSvc>(svc, OCI_HTYPE_SVCCTX));
      return OCI_SUCCESS;
    }
    *instance = CallersInstance(env, T->TypeCode == OCI_TYPECODE_NAMEDCOLLECTION
                                         ? static_cast<THandle*>(NewColl(T))
                                         : static_cast<THandle*>(NewObject(T)));
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL ObjectFree(OCIEnv*, OCIError* err, void* instance, ub2) {
  return Guard(err, [&](TErr*) -> sword {
    if (!Release(instance) && !FreeSessionInst(instance))
      BadArgument(3);
    return OCI_SUCCESS;
  });
}

// Copies a listed instance of kind Kind at Source over the one at Target;
// false when Source is not of that kind.
template <class TInst>
bool CopyBetween(const void* Source, void* Target, ub4 Kind) {
  const auto* From = Live<TInst>(Source, Kind);
  if (!From)
    return false;
  auto* To = Live<TInst>(Target, Kind);
  if (!To || To->Type != From->Type)
    BadArgument(6);
  if (To != From)
    CopyInto(*From, *To);
  return true;
}

sword RENOVO_OCI_CALL ObjectCopy(OCIEnv*, OCIError* err, const OCISvcCtx*, void* source, void*,
                                 void* target, void*, OCIType*, OCIDuration, ub1) {
  return Guard(err, [&](TErr*) -> sword {
    if (CopyBetween<TObjInst>(source, target, KindObject) ||
        CopyBetween<TCollInst>(source, target, KindColl))
      return OCI_SUCCESS;
    BadArgument(4);
  });
}

sword RENOVO_OCI_CALL ObjectPtr(OCIEnv*, OCIError* err, void* object, void** instance) {
  return Guard(err, [&](TErr*) -> sword {
    auto* O = Live<TObjInst>(object, KindObject);
    if (!O || !instance)
      BadArgument(O ? 4 : 3);
    *instance = O->Image.data();
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL ObjectGetInd(OCIEnv*, OCIError* err, void* instance, void** null_struct) {
  return Guard(err, [&](TErr*) -> sword {
    if (!null_struct)
      BadArgument(4);
    if (auto* O = Live<TObjInst>(instance, KindObject))
      *null_struct = O->Ind.data();
    else if (auto* C = Live<TCollInst>(instance, KindColl))
      *null_struct = &C->Ind;
    else if (sb2* X = SessionInstIndicator(instance))
      *null_struct = X;
    else
      BadArgument(3);
    return OCI_SUCCESS;
  });
}

// Where a name path leads inside an instance.
struct TPlace {
  const TAttrDesc* Attr = nullptr;
  unsigned char* Cell = nullptr;
  sb2* Ind = nullptr;
};

TPlace Locate(void* instance, const OraText** names, const ub4* lengths, ub4 name_count,
              ub4 index_count, bool Utf16) {
  auto* O = Live<TObjInst>(instance, KindObject);
  if (!O)
    BadArgument(3);
  if (!names || !lengths || name_count == 0)
    BadArgument(6);
  if (index_count != 0)
    BadArgument(10);
  const TTypeDesc* Type = O->Type.get();
  unsigned char* Image = O->Image.data();
  sb2* Ind = O->Ind.data();
  TPlace P;
  for (ub4 I = 0; I < name_count; ++I) {
    std::string Name = CallerText(Utf16, names[I], static_cast<sb4>(lengths[I]));
    const auto Hit = std::find_if(Type->Attrs.begin(), Type->Attrs.end(), [&](const TAttrDesc& A) {
      return A.Name.size() == Name.size() &&
             std::equal(Name.begin(), Name.end(), A.Name.begin(), [](char X, char Y) {
               return std::toupper(static_cast<unsigned char>(X)) ==
                      std::toupper(static_cast<unsigned char>(Y));
             });
    });
    if (Hit == Type->Attrs.end())
      RaiseDirect(SDirectApiNoAttribute,
                  {6, Utf8ToString(Name), Utf8ToString(Type->Schema + "." + Type->Name)});
    P = {&*Hit, Image + Hit->Offset, Ind + Hit->IndOffset / IndicatorCell};
    if (I + 1 == name_count)
      break;
    if (Hit->Cell == TCell::Embedded) {
      Type = Hit->Nested.get();
      Image = P.Cell;
      Ind = P.Ind;
    } else if (Hit->Cell == TCell::Object) {
      auto* N = Live<TObjInst>(GetPtr(P.Cell), KindObject);
      if (!N)
        RaiseDirect(SDirectApiNullAttribute, {6, Utf8ToString(Name)});
      Type = N->Type.get();
      Image = N->Image.data();
      Ind = N->Ind.data();
    } else {
      RaiseDirect(SDirectApiNoAttribute,
                  {6,
                   Utf8ToString(CallerText(Utf16, names[I + 1], static_cast<sb4>(lengths[I + 1]))),
                   Utf8ToString(Name)});
    }
  }
  return P;
}

bool EnvUtf16(const OCIEnv* env) {
  const auto* E = As<TEnv>(env, OCI_HTYPE_ENV);
  return E && E->Utf16;
}

sword RENOVO_OCI_CALL ObjectGetAttr(OCIEnv* env, OCIError* err, void* instance, void*, OCIType*,
                                    const OraText** names, const ub4* lengths, ub4 name_count,
                                    const ub4*, ub4 index_count, OCIInd* attr_null_status,
                                    void** attr_null_struct, void** attr_value,
                                    OCIType** attr_tdo) {
  return Guard(err, [&](TErr*) -> sword {
    const TPlace P = Locate(instance, names, lengths, name_count, index_count, EnvUtf16(env));
    const TAttrDesc& A = *P.Attr;
    void* Nested = A.Cell == TCell::Object || A.Cell == TCell::Coll ? GetPtr(P.Cell) : nullptr;
    if (attr_null_status)
      *attr_null_status = *P.Ind;
    if (attr_null_struct) {
      if (auto* N = Live<TObjInst>(Nested, KindObject))
        *attr_null_struct = N->Ind.data();
      else if (auto* C = Live<TCollInst>(Nested, KindColl))
        *attr_null_struct = &C->Ind;
      else if (A.Cell == TCell::Xml && LiveSessionInst(GetPtr(P.Cell), KindXml))
        *attr_null_struct = SessionInstIndicator(GetPtr(P.Cell));
      else
        *attr_null_struct = P.Ind;
    }
    if (attr_value)
      *attr_value = A.Cell == TCell::Bytes || A.Cell == TCell::Embedded ? P.Cell : GetPtr(P.Cell);
    if (attr_tdo)
      *attr_tdo = reinterpret_cast<OCIType*>(static_cast<THandle*>(A.Nested.get()));
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL ObjectSetAttr(OCIEnv* env, OCIError* err, void* instance, void*, OCIType*,
                                    const OraText** names, const ub4* lengths, ub4 name_count,
                                    const ub4*, ub4 index_count, OCIInd null_status, const void*,
                                    const void* attr_value) {
  return Guard(err, [&](TErr*) -> sword {
    const TPlace P = Locate(instance, names, lengths, name_count, index_count, EnvUtf16(env));
    const TAttrDesc& A = *P.Attr;
    if (null_status != IndNotNull) {
      std::fill(P.Ind, P.Ind + A.IndSize / IndicatorCell, IndNull);
      return OCI_SUCCESS;
    }
    if (!attr_value)
      BadArgument(13);
    if (A.Cell == TCell::Embedded || A.Cell == TCell::Object || A.Cell == TCell::Coll) {
      // The value is an instance of the attribute's type; its own
      // indicators come along.
      if (A.Cell == TCell::Embedded) {
        auto* From = Live<TObjInst>(attr_value, KindObject);
        if (!From || From->Type != A.Nested)
          BadArgument(13);
        FreeCell(A, P.Cell);
        CopyCell(A, From->Image.data(), From->Ind.data(), P.Cell, P.Ind);
        return OCI_SUCCESS;
      }
      void* Copy = CloneOwned(A.Cell, attr_value);
      if (!Copy)
        BadArgument(13);
      FreeCell(A, P.Cell);
      SetPtr(P.Cell, Copy);
      *P.Ind = IndNotNull;
      return OCI_SUCCESS;
    }
    if (A.Cell == TCell::Bytes) {
      std::memcpy(P.Cell, attr_value, A.Size);
    } else if (A.Cell == TCell::Foreign) {
      if (GetPtr(P.Cell) != attr_value)
        FreeCell(A, P.Cell);
      SetPtr(P.Cell, attr_value);
    } else {
      void* Copy = CloneOwned(A.Cell, attr_value);
      if (!Copy)
        BadArgument(13);
      FreeCell(A, P.Cell);
      SetPtr(P.Cell, Copy);
      if (A.Cell == TCell::Xml) { // a null document makes the attribute null
        *P.Ind = *SessionInstIndicator(Copy);
        return OCI_SUCCESS;
      }
    }
    *P.Ind = IndNotNull;
    return OCI_SUCCESS;
  });
}

oraboolean RENOVO_OCI_CALL RefIsNull(OCIEnv*, const OCIRef* ref) {
  const auto* R = Live<TRefInst>(ref, KindRef);
  return !R || R->Bytes.empty() ? 1 : 0;
}

// Makes a REF null; its type stays known for a later assign.
void RENOVO_OCI_CALL RefClear(OCIEnv*, OCIRef* ref) {
  if (auto* R = Live<TRefInst>(ref, KindRef))
    R->Bytes.clear();
}

// Copies a REF into *target, making a new REF there when it holds none.
sword RENOVO_OCI_CALL RefAssign(OCIEnv*, OCIError* err, const OCIRef* source, OCIRef** target) {
  return Guard(err, [&](TErr*) -> sword {
    const auto* From = Live<TRefInst>(source, KindRef);
    if (!From)
      BadArgument(3);
    if (!target)
      BadArgument(4);
    auto* To = *target ? Live<TRefInst>(*target, KindRef) : Make<TRefInst>();
    if (!To)
      BadArgument(4);
    if (To != From) {
      To->Bytes = From->Bytes;
      To->Schema = From->Schema;
      To->Name = From->Name;
      To->TypeOid = From->TypeOid;
    }
    *target = reinterpret_cast<OCIRef*>(To);
    return OCI_SUCCESS;
  });
}

// The REF's bytes as hex text in the caller's character set; a null REF
// gives an empty text.
sword RENOVO_OCI_CALL RefToHex(OCIEnv* env, OCIError* err, const OCIRef* ref, OraText* hex,
                               ub4* hex_length) {
  return Guard(err, [&](TErr*) -> sword {
    const auto* R = Live<TRefInst>(ref, KindRef);
    if (!R)
      BadArgument(3);
    if (!hex_length || (!hex && *hex_length > 0))
      BadArgument(hex_length ? 4 : 5);
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    Text.reserve(R->Bytes.size() * 2);
    for (const char C : R->Bytes) {
      Text += Digits[static_cast<unsigned char>(C) >> 4];
      Text += Digits[static_cast<unsigned char>(C) & 15];
    }
    const std::string Out = ToCallerText(EnvUtf16(env), Text);
    if (Out.size() > *hex_length) {
      const unsigned Room = *hex_length;
      *hex_length = static_cast<ub4>(Out.size());
      RaiseDirect(SDirectApiTextBuffer, {static_cast<unsigned>(Out.size()), Room});
    }
    if (!Out.empty())
      std::memcpy(hex, Out.data(), Out.size());
    *hex_length = static_cast<ub4>(Out.size());
    return OCI_SUCCESS;
  });
}

TCollInst& CollOf(const void* P, int Position) {
  auto* C = Live<TCollInst>(P, KindColl);
  if (!C)
    BadArgument(Position);
  return *C;
}

sword RENOVO_OCI_CALL CollSize(OCIEnv*, OCIError* err, const OCIColl* coll, sb4* size) {
  return Guard(err, [&](TErr*) -> sword {
    const TCollInst& C = CollOf(coll, 3);
    if (!size)
      BadArgument(4);
    *size = static_cast<sb4>(C.Elems.size());
    return OCI_SUCCESS;
  });
}

// A VARRAY's limit; 0 for a nested table, which has none.
sb4 RENOVO_OCI_CALL CollMax(OCIEnv*, const OCIColl* coll) {
  const auto* C = Live<TCollInst>(coll, KindColl);
  return C && C->Type->CollCode == OCI_TYPECODE_VARRAY ? C->Type->MaxSize : 0;
}

// Removes trim_num elements from the end, freeing what they own.
sword RENOVO_OCI_CALL CollTrim(OCIEnv*, OCIError* err, sb4 trim_num, OCIColl* coll) {
  return Guard(err, [&](TErr*) -> sword {
    TCollInst& C = CollOf(coll, 4);
    const sb4 Size = static_cast<sb4>(C.Elems.size());
    if (trim_num < 0 || trim_num > Size)
      RaiseDirect(SDirectApiIndexRange, {trim_num, 0, Size});
    for (sb4 I = 0; I < trim_num; ++I) {
      TElem& E = *C.Elems.back();
      if (E.Exists)
        FreeCell(C.Type->Element, E.Cell.data());
      C.Elems.pop_back();
    }
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL TableSize(OCIEnv*, OCIError* err, const OCIColl* tbl, sb4* size) {
  return Guard(err, [&](TErr*) -> sword {
    const TCollInst& C = CollOf(tbl, 3);
    if (!size)
      BadArgument(4);
    *size = static_cast<sb4>(
        std::count_if(C.Elems.begin(), C.Elems.end(), [](const auto& E) { return E->Exists; }));
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL TableNext(OCIEnv*, OCIError* err, sb4 index, const OCIColl* tbl,
                                sb4* next_index, oraboolean* exists) {
  return Guard(err, [&](TErr*) -> sword {
    const TCollInst& C = CollOf(tbl, 4);
    if (!next_index || !exists)
      BadArgument(next_index ? 6 : 5);
    *exists = 0;
    for (size_t I = index < 0 ? 0 : static_cast<size_t>(index) + 1; I < C.Elems.size(); ++I)
      if (C.Elems[I]->Exists) {
        *next_index = static_cast<sb4>(I);
        *exists = 1;
        break;
      }
    return OCI_SUCCESS;
  });
}

TElem& ExistingElem(TCollInst& C, sb4 index) {
  if (index < 0 || static_cast<size_t>(index) >= C.Elems.size() || !C.Elems[index]->Exists)
    RaiseDirect(SDirectApiNoElement, {index});
  return *C.Elems[index];
}

sword RENOVO_OCI_CALL TableDelete(OCIEnv*, OCIError* err, sb4 index, OCIColl* tbl) {
  return Guard(err, [&](TErr*) -> sword {
    TCollInst& C = CollOf(tbl, 4);
    if (C.Type->CollCode != OCI_TYPECODE_TABLE)
      BadArgument(4);
    TElem& E = ExistingElem(C, index);
    FreeCell(C.Type->Element, E.Cell.data());
    E.Exists = false;
    E.Ind = IndNull;
    return OCI_SUCCESS;
  });
}

// Stores the caller's element value (the value itself, or for owned kinds the
// string, locator, REF, instance or collection) with its indicator.
void StoreElem(TCollInst& C, TElem& E, const void* elem, const void* elemind) {
  const TAttrDesc& A = C.Type->Element;
  sb2 Ind = IndNotNull;
  if (elemind)
    std::memcpy(&Ind, elemind, sizeof Ind);
  if (Ind != IndNotNull || !elem) {
    // A null element keeps a fresh value a caller can fill in later.
    FreeCell(A, E.Cell.data());
    if (A.Cell == TCell::Object)
      SetPtr(E.Cell.data(), NewObject(A.Nested));
    else
      InitCell(A, E.Cell.data(), &E.Ind);
    E.Ind = IndNull;
    return;
  }
  if (A.Cell == TCell::Bytes) {
    std::memmove(E.Cell.data(), elem, A.Size);
  } else if (A.Cell == TCell::Foreign) {
    if (GetPtr(E.Cell.data()) != elem)
      FreeCell(A, E.Cell.data());
    SetPtr(E.Cell.data(), elem);
  } else if (GetPtr(E.Cell.data()) != elem) {
    void* Copy = CloneOwned(A.Cell, elem);
    if (!Copy)
      BadArgument(4);
    FreeCell(A, E.Cell.data());
    SetPtr(E.Cell.data(), Copy);
  }
  E.Ind = IndNotNull;
}

sword RENOVO_OCI_CALL CollAppend(OCIEnv*, OCIError* err, const void* elem, const void* elemind,
                                 OCIColl* coll) {
  return Guard(err, [&](TErr*) -> sword {
    TCollInst& C = CollOf(coll, 5);
    const sb4 Size = static_cast<sb4>(C.Elems.size());
    if (C.Type->CollCode == OCI_TYPECODE_VARRAY && C.Type->MaxSize > 0 && Size >= C.Type->MaxSize)
      RaiseDirect(SDirectApiIndexRange, {Size, 0, C.Type->MaxSize - 1});
    auto E = std::make_unique<TElem>();
    E->Cell.assign(C.Type->Element.Size, 0);
    StoreElem(C, *E, elem, elemind);
    C.Elems.push_back(std::move(E));
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL CollAssignElem(OCIEnv*, OCIError* err, sb4 index, const void* elem,
                                     const void* elemind, OCIColl* coll) {
  return Guard(err, [&](TErr*) -> sword {
    TCollInst& C = CollOf(coll, 6);
    const sb4 Size = static_cast<sb4>(C.Elems.size());
    if (index < 0 || index >= Size)
      RaiseDirect(SDirectApiIndexRange, {index, 0, Size - 1});
    TElem& E = *C.Elems[index];
    if (!E.Exists) {
      E.Exists = true;
      E.Cell.assign(C.Type->Element.Size, 0);
    }
    StoreElem(C, E, elem, elemind);
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL CollGetElem(OCIEnv*, OCIError* err, const OCIColl* coll, sb4 index,
                                  oraboolean* exists, void** elem, void** elemind) {
  return Guard(err, [&](TErr*) -> sword {
    TCollInst& C = CollOf(coll, 3);
    if (!exists || !elem)
      BadArgument(exists ? 6 : 5);
    *exists = 0;
    *elem = nullptr;
    if (elemind)
      *elemind = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= C.Elems.size() || !C.Elems[index]->Exists)
      return OCI_SUCCESS;
    TElem& E = *C.Elems[index];
    *exists = 1;
    *elem = E.Cell.data();
    if (elemind) {
      auto* O = C.Type->Element.Cell == TCell::Object
                    ? Live<TObjInst>(GetPtr(E.Cell.data()), KindObject)
                    : nullptr;
      *elemind = O ? static_cast<void*>(O->Ind.data()) : &E.Ind;
    }
    return OCI_SUCCESS;
  });
}

sword RENOVO_OCI_CALL CollAssign(OCIEnv*, OCIError* err, const OCIColl* rhs, OCIColl* lhs) {
  return Guard(err, [&](TErr*) -> sword {
    const TCollInst& From = CollOf(rhs, 3);
    TCollInst& To = CollOf(lhs, 4);
    if (From.Type != To.Type)
      BadArgument(4);
    CopyColl(From, To);
    return OCI_SUCCESS;
  });
}

// The parameter of one attribute (OCI_PTYPE_TYPE_ATTR) or a collection's
// element (OCI_PTYPE_TYPE_COLL).
std::unique_ptr<TParamHandle> AttributeParam(const TAttrDesc& A, bool Utf16, ub1 Kind) {
  auto P = std::make_unique<TParamHandle>();
  P->Utf16 = Utf16;
  P->ObjectKind = Kind;
  P->Owned = true;
  P->TypeCode = A.TypeCode;
  TDirectColumn& C = P->Column;
  C.Name = ToCallerText(Utf16, A.Name);
  const bool Text = A.Cell == TCell::String && A.TypeCode != OCI_TYPECODE_RAW;
  C.BufferSize = A.Length ? A.Length : static_cast<ub4>(A.Size);
  C.MaxChars = Text ? A.Length : 0;
  C.CsForm = A.National ? 2 : 1;
  C.Precision = static_cast<int8_t>(A.Precision);
  C.Scale = A.Scale;
  if (A.Nested || A.TypeCode == OCI_TYPECODE_REF) {
    C.TypeName = ToCallerText(Utf16, A.TypeName);
    C.SchemaName = ToCallerText(Utf16, A.TypeOwner);
  }
  return P;
}

} // namespace

std::unique_ptr<TParamHandle> DescribeObjectType(TSvc& S, bool Utf16, const void* Tdo,
                                                 const std::string& Name) {
  std::shared_ptr<TTypeDesc> T;
  if (Tdo) {
    T = SharedType(&S, Tdo, 3);
  } else {
    std::vector<std::string> Parts;
    if (!SplitObjectName(Name, Parts) || Parts.size() > 2)
      RaiseDirect(SDirectApiTypeNotFound, {u"", Utf8ToString(Name)});
    TTypeLoader Loader(S, Connected(&S));
    T = Loader.Load(Parts.size() > 1 ? Unquoted(Parts[0])
                    : S.Session      ? Unquoted(S.Session->User)
                                     : std::string(),
                    Unquoted(Parts.back()));
  }
  auto P = std::make_unique<TParamHandle>();
  P->Utf16 = Utf16;
  P->ObjectKind = OCI_PTYPE_TYPE;
  P->TypeCode = T->TypeCode;
  P->IsFinal = T->Final ? 1 : 0;
  P->Column.Name = ToCallerText(Utf16, T->Name);
  P->Column.SchemaName = ToCallerText(Utf16, T->Schema);
  P->SuperSchema = ToCallerText(Utf16, T->SuperSchema);
  P->SuperName = ToCallerText(Utf16, T->SuperName);
  if (T->TypeCode == OCI_TYPECODE_NAMEDCOLLECTION) {
    P->CollTypeCode = T->CollCode;
    P->ElementLimit = static_cast<ub4>(T->MaxSize);
    P->List = AttributeParam(T->Element, Utf16, OCI_PTYPE_TYPE_COLL);
    P->List->ElementLimit = P->ElementLimit;
  } else {
    P->List = std::make_unique<TParamHandle>();
    P->List->Utf16 = Utf16;
    P->List->IsList = true;
    for (const TAttrDesc& A : T->Attrs)
      P->List->Entries.push_back(AttributeParam(A, Utf16, OCI_PTYPE_TYPE_ATTR));
  }
  return P;
}

namespace {

sword RENOVO_OCI_CALL DefineObject(OCIDefine* defnp, OCIError* errhp, const OCIType* type,
                                   void** pgvpp, ub4*, void** indpp, ub4*) {
  auto* D = As<TDefine>(defnp, OCI_HTYPE_DEFINE);
  if (!D)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    // A named type's define takes instances; a REF's (110) takes REFs to
    // instances of the type.
    if (D->Type != SQLT_NTY && D->Type != SQLT_REF)
      RaiseDirect(SDirectApiNotObjectDefine, {});
    auto* T = As<TTypeDesc>(type, KindType);
    if (!T)
      BadArgument(3);
    if (!pgvpp)
      BadArgument(4);
    if (IsAnyData(*T))
      RaiseDirect(SDirectApiAnyDataWire, {});
    D->ObjectType = T->shared_from_this();
    D->Value = pgvpp;
    D->Size = static_cast<sb4>(PointerCell);
    D->ObjectInd = D->Type == SQLT_REF ? nullptr : indpp;
    return OCI_SUCCESS;
  });
}

// Pins are served as the caller's object layer asks for them: any version,
// for the session, without a lock; the object is read from the server.
sword RENOVO_OCI_CALL ObjectPin2(OCIEnv* env, const OCISvcCtx* svc, OCIError* err,
                                 OCIRef* object_ref, OCIComplexObject*, int pin_option,
                                 OCIDuration pin_duration, int lock_option, void** object) {
  auto* S = As<TSvc>(svc, OCI_HTYPE_SVCCTX);
  if (!S)
    return OCI_INVALID_HANDLE;
  return Guard(err, [&](TErr*) -> sword {
    const auto* R = Live<TRefInst>(object_ref, KindRef);
    if (!R)
      BadArgument(4);
    if (!object)
      BadArgument(9);
    const std::pair<int, int> Options[] = {{pin_option, OCI_PIN_ANY},
                                           {pin_duration, OCI_DURATION_SESSION},
                                           {lock_option, OCI_LOCK_NONE}};
    for (int I = 0; I < 3; ++I)
      if (Options[I].first != Options[I].second)
        RaiseDirect(SDirectApiPinOption, {I + 6, Options[I].first, Options[I].second});
    if (R->Bytes.empty())
      RaiseDirect(SDirectApiNullRef, {});
    TDirectConnection& Conn = Connected(S);
    TTypeLoader Loader(*S, Conn);
    // The REF's type, when it knows it, also gives the type OID of the bind.
    std::shared_ptr<TTypeDesc> T;
    if (!R->Name.empty())
      T = Loader.Load(R->Schema, R->Name);
    TDirectStatement Q(&Conn);
    Q.Prepare("SELECT DEREF(:1) FROM DUAL");
    TDirectBind B;
    B.Type = owRef;
    B.CsForm = 0;
    B.TypeOid = T ? T->Oid : R->TypeOid;
    TDirectValue V;
    V.Null = false;
    V.Bytes = R->Bytes;
    B.Values.push_back(std::move(V));
    Q.Binds().push_back(std::move(B));
    Q.Execute();
    if (Q.Fetch(1) == 0 || Q.Columns().empty() || Q.Columns()[0].Type != owObject ||
        Q.Rows()[0][0].Null)
      RaiseDirect(SDirectApiDanglingRef, {});
    if (!T)
      T = Loader.Load(Q.Columns()[0].SchemaName, Q.Columns()[0].TypeName);
    if (T->TypeCode != OCI_TYPECODE_OBJECT)
      RaiseDirect(SDirectApiDanglingRef, {});
    // A malformed image leaves no instance behind.
    void* Instance = nullptr;
    auto Drop = ScopeExit([&] { Release(Instance); });
    const auto* E = As<TEnv>(env, OCI_HTYPE_ENV);
    StoreObjectValue(Q.Rows()[0][0], T, &Instance, nullptr, DefaultCsid(0, S->Csid, E && E->Utf16),
                     Conn);
    KeepPinned(S->Session, Instance);
    *object = std::exchange(Instance, nullptr);
    return OCI_SUCCESS;
  });
}

// An object, collection or XMLType bind: the type and the caller's cells.
sword RENOVO_OCI_CALL BindObject(OCIBind* bindp, OCIError* errhp, const OCIType* type, void** pgvpp,
                                 ub4*, void** indpp, ub4*) {
  auto* B = As<TBind>(bindp, OCI_HTYPE_BIND);
  if (!B)
    return OCI_INVALID_HANDLE;
  return Guard(errhp, [&](TErr*) -> sword {
    // A named type's bind takes instances; a REF's (110) takes REFs to
    // instances of the type, and no indicator image.
    if (B->Type != SQLT_NTY && B->Type != SQLT_REF)
      RaiseDirect(SDirectApiNotObjectBind, {static_cast<int>(B->Type)});
    auto* T = As<TTypeDesc>(type, KindType);
    if (!T)
      BadArgument(3);
    if (IsAnyData(*T))
      RaiseDirect(SDirectApiAnyDataWire, {});
    if (!pgvpp)
      BadArgument(4);
    B->ObjectType = T->shared_from_this();
    B->ObjectCell = pgvpp;
    B->ObjectInd = B->Type == SQLT_REF ? nullptr : indpp;
    return OCI_SUCCESS;
  });
}

} // namespace

ub2 TypeDescCode(const OCISvcCtx* svc, const void* Tdo) {
  if (const auto* S = As<TSvc>(svc, OCI_HTYPE_SVCCTX))
    for (const auto& H : S->ObjectTypes)
      if (H.get() == Tdo)
        return static_cast<const TTypeDesc*>(H.get())->TypeCode;
  return 0;
}

void* CopyInstanceOf(ub2 TypeCode, const void* Tdo, const void* P) {
  if (TypeCode == OCI_TYPECODE_REF)
    return CloneOwned(TCell::Ref, P);
  if (const auto* O = Live<TObjInst>(P, KindObject))
    return TypeCode == OCI_TYPECODE_OBJECT && O->Type.get() == Tdo
               ? CloneInstance<TObjInst>(P, KindObject)
               : nullptr;
  if (const auto* C = Live<TCollInst>(P, KindColl))
    return TypeCode == OCI_TYPECODE_NAMEDCOLLECTION && C->Type.get() == Tdo
               ? CloneInstance<TCollInst>(P, KindColl)
               : nullptr;
  return nullptr;
}

sb2* InstanceIndicator(void* P) {
  if (auto* O = Live<TObjInst>(P, KindObject))
    return O->Ind.data();
  if (auto* C = Live<TCollInst>(P, KindColl))
    return &C->Ind;
  return nullptr;
}

void ReadObjectImageOf(const TDictionaryQuery& Query, const std::string& Schema,
                       const std::string& Name, const std::string& Image) {
  TSvc S;
  const std::shared_ptr<THandle> Type = TTypeLoader(S, Query).Load(Schema, Name);
  TDirectConnection Unconnected; // an XMLType sent as a CLOB cannot be read here
  TDirectValue V;
  V.Null = false;
  V.Bytes = Image;
  void* Instance = nullptr;
  auto Free = ScopeExit([&] {
    if (Instance)
      Release(Instance);
  });
  StoreObjectValue(V, Type, &Instance, nullptr, 0, Unconnected);
  StoreObjectValue(V, Type, &Instance, nullptr, 0, Unconnected);
}

bool FreeObjectInstance(void* P) {
  return Release(P);
}

bool FreeCallersInstance(THandle* H) {
  if (H->Kind != KindObject && H->Kind != KindColl && H->Kind != KindRef && H->Kind != KindString)
    return false;
  return Release(H);
}

void KeepAsInstancePart(const void* P) {
  Enlist(P);
}

void FillDirectObjectAPI(TOCI8API& API) {
  API.OCITypeByName = &TypeByName;
  API.OCIObjectNew = &ObjectNew;
  API.OCIObjectCopy = &ObjectCopy;
  API.OCIObjectFree = &ObjectFree;
  API.OCIObjectPtr = &ObjectPtr;
  API.OCIObjectGetInd = &ObjectGetInd;
  API.OCIObjectGetAttr = &ObjectGetAttr;
  API.OCIObjectSetAttr = &ObjectSetAttr;
  API.OCIRefIsNull = &RefIsNull;
  API.OCIRefClear = &RefClear;
  API.OCIRefAssign = &RefAssign;
  API.OCIRefToHex = &RefToHex;
  API.OCIObjectPin2 = &ObjectPin2;
  API.OCITableSize = &TableSize;
  API.OCITableNext = &TableNext;
  API.OCITableDelete = &TableDelete;
  API.OCICollSize = &CollSize;
  API.OCICollAppend = &CollAppend;
  API.OCICollTrim = &CollTrim;
  API.OCICollMax = &CollMax;
  API.OCICollAssign = &CollAssign;
  API.OCICollAssignElem = &CollAssignElem;
  API.OCICollGetElem = &CollGetElem;
  API.OCIDefineObject = &DefineObject;
  API.OCIBindObject = &BindObject;
}

} // namespace renovo

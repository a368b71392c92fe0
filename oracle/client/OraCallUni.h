// oracle/client/OraCallUni.h - the call-interface unit: the call tables
// through which every Oracle call goes (filled from a client library or by the
// Direct layer), text marshalling for the interface, Oracle character sets of
// code pages, and Oracle format models that write dates and times the way the
// process settings do.
#pragma once

#include "oracle/client/OCIEntries.h"
#include "oracle/client/OCITypes.h"
#include "oracle/client/OraErrorUni.h"
#include "platform/DynLib.h"
#include "platform/Types.h"
#include "rtl/SyncObjs.h"

#include <cstdint>

namespace renovo {

class TOracleHome;
class TOCISvcCtx;

// ---------------------------------------------------------------------------
// The not-linked stubs

// Raises "OCI function is not linked".
[[noreturn]] void OCINotLinked();

// The stub of an entry type: takes the entry's arguments, so that calling it
// through the entry is well-defined, and raises "OCI function is not linked".
template <typename Fn>
struct TOCIStub;
template <typename R, typename... A>
struct TOCIStub<R(RENOVO_OCI_CALL*)(A...)> {
  static R RENOVO_OCI_CALL Call(A...) { OCINotLinked(); }
};
template <typename Fn>
constexpr Fn OCIStub() {
  return &TOCIStub<Fn>::Call;
}
// Whether an entry holds its stub.
template <typename Fn>
bool IsOCIStub(Fn Entry) {
  return Entry == &TOCIStub<Fn>::Call;
}

// The entry types, named as the entries with a leading underscore.
#define RENOVO_OCI_ENTRY_TYPE(G, F, E, R, P) using _##F = R(RENOVO_OCI_CALL*) P;
RENOVO_OCI8_ENTRIES(RENOVO_OCI_ENTRY_TYPE)
#undef RENOVO_OCI_ENTRY_TYPE
#define RENOVO_OCI_ENTRY_TYPE(F, R, P) using _##F = R(RENOVO_OCI_CALL*) P;
RENOVO_OCI7_ENTRIES(RENOVO_OCI_ENTRY_TYPE)
RENOVO_MTS_ENTRIES(RENOVO_OCI_ENTRY_TYPE)
#undef RENOVO_OCI_ENTRY_TYPE

// ---------------------------------------------------------------------------
// Call tables

// The base of all call tables: owned by one Oracle home, filled once on first
// use, back on the stubs after Release. Init and Release are serialised by
// the table's lock; entries are read without one.
class TOCIAPI : public TObject {
  RENOVO_CLASS(TOCIAPI)
public:
  // A derived constructor calls its own Release, so that every entry holds
  // its stub from the start.
  explicit TOCIAPI(TOracleHome* AHome);
  ~TOCIAPI() override;
  TOCIAPI(const TOCIAPI&) = delete;
  TOCIAPI& operator=(const TOCIAPI&) = delete;

  virtual void Init() = 0;
  virtual void Release() = 0;

  TOracleHome* Home() const { return FHome; }
  bool Inited() const { return FInited; }

  // The address of export Name in the home's OCI library; nullptr when the
  // library is not loaded or lacks it (the caller keeps the stub).
  void* GetProc(const char* Name) const;
  // The same from the home's separate client library when one is loaded,
  // else from the OCI library.
  void* GetClientProc(const char* Name) const;
  static bool HasProc(TLibHandle Library, const char* Name);

protected:
  TCriticalSection hInitLock;
  TOracleHome* FHome; // not owned: the home owns the table
  bool FInited = false;
};

// The groups in which TOCI8API::Init fills its entries.
enum TOCIEntryGroup : uint8_t {
  egBase,        // from the OCI library when the home allows the OCI80 style
  egObject,      // the object interface, with the base group, when OCIObjectSupport
  egV8100,       // client version 8100 and above
  egV9000,       // client version 9000 and above
  egV9000Client, // the same, from the separate client library when one is loaded
  egV10000,      // client version 10000 and above
  egDirectOnly,  // never from a library: only the Direct layer serves them
};

// Process-wide switch: when false, Init leaves the object group on the stub.
extern bool OCIObjectSupport;

// The version 8 and later call table: one typed entry per entry point.
class TOCI8API : public TOCIAPI {
  RENOVO_CLASS(TOCI8API)
public:
  explicit TOCI8API(TOracleHome* AHome);
  ~TOCI8API() override;

#define RENOVO_OCI_ENTRY_FIELD(G, F, E, R, P) _##F F = OCIStub<_##F>();
  RENOVO_OCI8_ENTRIES(RENOVO_OCI_ENTRY_FIELD)
#undef RENOVO_OCI_ENTRY_FIELD

  // Fills the groups the home's call styles and client version allow; an
  // export the library lacks keeps its stub.
  void Init() override;
  // Every entry back to its stub.
  void Release() override;

  // What the entries are, for whoever fills or inspects the table.
  struct TEntryInfo {
    const char* Field;  // "OCIAttrGet1"
    const char* Export; // "OCIAttrGet"
    TOCIEntryGroup Group;
  };
  static int EntryCount();
  static const TEntryInfo& EntryInfo(int Index);
  // Whether entry Index holds something other than its stub.
  bool EntryLinked(int Index) const;

  // Status checks: a non-zero Status raises EOraError through this table's
  // OCIErrorGet (status 1 raises nothing).
  void Check(sword Status, const TOCISvcCtx* SvcCtx) const;
  void Check(sword Status, bool UnicodeEnv, OCIError* hOCIError) const;
  void DoOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx) const;
  void DoOraError(sword ErrorCode, bool UnicodeEnv, OCIError* hOCIError) const;
  int GetOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx, String& ErrorMsg) const;
  int GetOraError(sword ErrorCode, const TOCISvcCtx* SvcCtx) const;

  // Bytes the environment of the service context has allocated (attributes
  // 30 and 84 of the environment handle).
  ub4 GetHeapAlloc(const TOCISvcCtx* SvcCtx) const;
  ub4 GetSharedHeapAlloc(const TOCISvcCtx* SvcCtx) const;
  // Whether the environment handle is a UTF-16 one (attribute 209); false
  // for clients below 9000.
  bool IsUnicodeEnv(OCIEnv* hOCIEnv, OCIError* hOCIError) const;

protected:
  void ResetEntries();
  void SetEntry(int Index, void* Address);
};

// Fills a Direct table with the Direct layer's routines. The Direct layer
// installs it during its Initialize; oracle/client never names that layer.
using TDirectAPIFiller = void (*)(TOCI8API& API);
// Installs Filler (nullptr removes it) and returns the previous one.
TDirectAPIFiller SetDirectAPIFiller(TDirectAPIFiller Filler);

// The table of the Direct home: Init hands the table to the installed filler
// instead of loading anything; without a filler every entry stays on its stub.
class TDirectAPI : public TOCI8API {
  RENOVO_CLASS(TDirectAPI)
public:
  explicit TDirectAPI(TOracleHome* AHome);
  ~TDirectAPI() override;
  void Init() override;
};

// The version 7 table.
class TOCI7API : public TOCIAPI {
  RENOVO_CLASS(TOCI7API)
public:
  explicit TOCI7API(TOracleHome* AHome);
  ~TOCI7API() override;

#define RENOVO_OCI_ENTRY_FIELD(F, R, P) _##F F = OCIStub<_##F>();
  RENOVO_OCI7_ENTRIES(RENOVO_OCI_ENTRY_FIELD)
#undef RENOVO_OCI_ENTRY_FIELD

  void Init() override;
  void Release() override;

  static bool GetThreadSafety();
  // Only when the home allows the version 7 style: stores Value and calls
  // opinit(0) when the library exports it.
  void SetThreadSafety(bool Value);
};

// The table of the distributed-transaction library.
class TMTSAPI : public TOCIAPI {
  RENOVO_CLASS(TMTSAPI)
public:
  explicit TMTSAPI(TOracleHome* AHome);
  ~TMTSAPI() override;

#define RENOVO_OCI_ENTRY_FIELD(F, R, P) _##F F = OCIStub<_##F>();
  RENOVO_MTS_ENTRIES(RENOVO_OCI_ENTRY_FIELD)
#undef RENOVO_OCI_ENTRY_FIELD

  // Loads the library from the directory of the home's OCI library; raises
  // "Cannot load MTS: " + path when it cannot. Nothing for the Direct home.
  void Init() override;
  void Release() override;

private:
  TLibHandle hMTSLib = nullptr;
};

// ---------------------------------------------------------------------------
// Text marshalling

// Text for the interface: in a Unicode environment S's own UTF-16 characters
// (valid while S lives unchanged) and Size their bytes; otherwise a new block
// with the ANSI bytes and a terminating zero, Size the bytes without it.
void* StringToOCIBuffer(const String& S, ub4& Size, bool UnicodeEnv);
// Frees a block of StringToOCIBuffer; nothing in a Unicode environment.
void FreeOCIBuffer(void* Buffer, bool UnicodeEnv);
// A zero-terminated UTF-16 or ANSI text.
String OCIBufferToString(const void* Buffer, bool UnicodeEnv);
// A text of Size bytes: Size / 2 UTF-16 characters or Size ANSI bytes.
String OCIBufferToStringLen(const void* Buffer, size_t Size, bool UnicodeEnv);
// Bytes per character of interface text.
inline int OCICharSize(bool UnicodeEnv) {
  return UnicodeEnv ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Character sets and format models

// The Oracle character-set id of a Windows code page; 0 for a page Oracle
// has no set for. 65001 (UTF-8) answers DefaultCharsetForVersion(Version).
int CodePageToCharsetId(uint32_t CodePage, int Version);
// The UTF-8 character set of a client version number (10201 for 10.2.0.1):
// 873 above 8999, 871 from 8000, 870 from 7000, 0 below.
int DefaultCharsetForVersion(int Version);
// The most bytes one character of the set can take.
int MaxCharBytes(int CharsetId);
// The character width class: 1 below 1000, 4 for 1860 and 1863, else 2.
int CharsetCharWidth(int CharsetId);

// Oracle datetime format models built from the process settings' short date
// and long time formats and separators.
String GetOraDateFormat();
String GetOraTimeFormat(bool WithFraction);
// The date and time models joined by a blank; the time has fractions when
// Precision is not 0.
String GetOraTimeStampFormat(int Precision);
// GetOraTimeStampFormat + " TZH:TZM".
String GetOraTimeStampTZFormat(int Precision);

} // namespace renovo

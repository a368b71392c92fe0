// rtl/SysUtils.h - exceptions, assertions, and the runtime's string and
// integer routines with Format.
#pragma once

#include "rtl/ResStr.h"
#include "rtl/System.h"

#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

namespace renovo {

// ---------------------------------------------------------------------------
// Format arguments

class Variant;

// One argument of Format: an integer, a float, text, a character, a Boolean,
// a pointer or a Currency. Text arguments are views: the argument list lives
// only for the call.
class TVarRec {
public:
  enum TKind : uint8_t {
    vtInteger,  // signed, 32 bits wide
    vtInt64,    // signed, 64 bits wide
    vtCardinal, // unsigned, 32 bits wide
    vtUInt64,   // unsigned, 64 bits wide
    vtExtended,
    vtUnicodeString,
    vtAnsiString,
    vtWideChar,
    vtBoolean,
    vtPointer,
    vtCurrency, // Int64 holding the value times 10 000
    vtVariant,
  };

  TVarRec(int V) : FKind(vtInteger), FInt(V) {}
  TVarRec(long V) : FKind(sizeof(long) == 4 ? vtInteger : vtInt64), FInt(V) {}
  TVarRec(long long V) : FKind(vtInt64), FInt(V) {}
  TVarRec(unsigned V) : FKind(vtCardinal), FUInt(V) {}
  TVarRec(unsigned long V) : FKind(sizeof(long) == 4 ? vtCardinal : vtUInt64), FUInt(V) {}
  TVarRec(unsigned long long V) : FKind(vtUInt64), FUInt(V) {}
  TVarRec(double V) : FKind(vtExtended), FExt(V) {}
  TVarRec(long double V) : FKind(vtExtended), FExt(V) {}
  TVarRec(bool V) : FKind(vtBoolean), FInt(V) {}
  TVarRec(char16_t V) : FKind(vtWideChar), FInt(V) {}
  TVarRec(const String& V) : FKind(vtUnicodeString), FStr(V) {}
  TVarRec(StringView V) : FKind(vtUnicodeString), FStr(V) {}
  TVarRec(const char16_t* V) : FKind(vtUnicodeString), FStr(V ? StringView(V) : StringView()) {}
  TVarRec(const AnsiString& V) : FKind(vtAnsiString), FAnsi(V) {}
  TVarRec(const char* V)
      : FKind(vtAnsiString), FAnsi(V ? std::string_view(V) : std::string_view()) {}
  TVarRec(const void* V) : FKind(vtPointer), FPtr(V) {}
  TVarRec(const Variant& V) : FKind(vtVariant), FPtr(&V) {}
  static TVarRec FromCurrency(int64_t Scaled) {
    TVarRec R(static_cast<long long>(Scaled));
    R.FKind = vtCurrency;
    return R;
  }

  TKind Kind() const { return FKind; }
  bool IsInteger() const { return FKind <= vtUInt64; }
  int64_t AsInt64() const { return FInt; }
  uint64_t AsUInt64() const { return FUInt; }
  Extended AsExtended() const { return FExt; }
  StringView AsString() const { return FStr; }
  std::string_view AsAnsi() const { return FAnsi; }
  const void* AsPointer() const { return FPtr; }
  const Variant& AsVariant() const { return *static_cast<const Variant*>(FPtr); }

private:
  TKind FKind;
  union {
    int64_t FInt;
    uint64_t FUInt;
    Extended FExt;
    const void* FPtr;
  };
  StringView FStr;
  std::string_view FAnsi;
};

using TVarRecs = std::initializer_list<TVarRec>;

// Formats Args by Fmt: "%" [index ":"] ["-"] [width] ["." precision] type with
// the types d u x s c p (integers, text, characters, pointers) and e f g n m
// (numbers with the process format settings); "*" takes a width, precision or
// index from the arguments; "%%" is a percent sign. A bad specifier or an
// argument of the wrong kind raises EConvertError.
String Format(StringView Fmt, TVarRecs Args);
// The same with an argument array built at run time.
String Format(StringView Fmt, const TVarRec* Args, size_t Count);

// The message of Id formatted with Args.
String FormatRes(TMessageId Id, TVarRecs Args);

// What Format and StrToBool take from the units above SysUtils, which raise
// through it: the text of float and Currency arguments (FloatText), of
// Variant arguments (Variants), and the reading of float text. rtl's
// Initialize installs them (RtlInit.cpp); before, such an argument raises
// EAssertionFailed.
struct TFormatHooks {
  // Type is one of e f g n m; Prec is -1 when the specifier gives none.
  String (*FloatArg)(Char Type, const TVarRec& Arg, int Prec);
  String (*VariantText)(const Variant& Value);
  bool (*TryTextToFloat)(StringView S, Extended& Value);
};
void SetFormatHooks(const TFormatHooks& Hooks);

// ---------------------------------------------------------------------------
// Exceptions

// The root of every error. Thrown by value, caught by reference. what() gives
// the message in UTF-8.
class Exception : public TObject, public std::exception {
public:
  static const TClassDesc ClassDesc;
  static TClass StaticClass() { return &ClassDesc; }
  TClass ClassType() const override;

  Exception() = default;
  explicit Exception(String Msg) : FMessage(std::move(Msg)) {}
  Exception(StringView Fmt, TVarRecs Args) : FMessage(Format(Fmt, Args)) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override;

  const String& Message() const { return FMessage; }
  void SetMessage(String Msg);
  const char* what() const noexcept override;

  // A copy of the same class, for errors kept unraised or passed on later.
  virtual std::unique_ptr<Exception> Clone() const;
  // Throws a copy of the same class.
  [[noreturn]] virtual void Raise() const;

private:
  String FMessage;
  mutable std::string FWhat;
};

// The members every exception class declares: its class descriptor, inherited
// constructors, Clone and Raise. Pair with RENOVO_CLASS_IMPL in a .cpp.
#define RENOVO_EXCEPTION(Cls, Parent)                                                              \
  RENOVO_CLASS(Cls)                                                                                \
public:                                                                                            \
  using Parent::Parent;                                                                            \
  std::unique_ptr<::renovo::Exception> Clone() const override {                                    \
    return std::make_unique<Cls>(*this);                                                           \
  }                                                                                                \
  [[noreturn]] void Raise() const override {                                                       \
    throw *this;                                                                                   \
  }                                                                                                \
                                                                                                   \
private:

#define RENOVO_DECLARE_EXCEPTION(Cls, Parent)                                                      \
  class Cls : public Parent {                                                                      \
    RENOVO_EXCEPTION(Cls, Parent)                                                                  \
  };

// Silent: ends an operation without an error being shown.
RENOVO_DECLARE_EXCEPTION(EAbort, Exception)
RENOVO_DECLARE_EXCEPTION(EConvertError, Exception)
RENOVO_DECLARE_EXCEPTION(EAbstractError, Exception)
RENOVO_DECLARE_EXCEPTION(EListError, Exception)
RENOVO_DECLARE_EXCEPTION(EStringListError, Exception)
RENOVO_DECLARE_EXCEPTION(EOutOfMemory, Exception)
// The system refused a resource other than memory (a timer, a handle).
RENOVO_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory)
RENOVO_DECLARE_EXCEPTION(EInvalidCast, Exception)
RENOVO_DECLARE_EXCEPTION(EInvalidOperation, Exception)
RENOVO_DECLARE_EXCEPTION(EArgumentException, Exception)
RENOVO_DECLARE_EXCEPTION(EIntError, Exception)
RENOVO_DECLARE_EXCEPTION(ERangeError, EIntError)
RENOVO_DECLARE_EXCEPTION(EIntOverflow, EIntError)
RENOVO_DECLARE_EXCEPTION(EDivByZero, EIntError)
RENOVO_DECLARE_EXCEPTION(EMathError, Exception)
RENOVO_DECLARE_EXCEPTION(EOverflow, EMathError)
RENOVO_DECLARE_EXCEPTION(EUnderflow, EMathError)
RENOVO_DECLARE_EXCEPTION(EZeroDivide, EMathError)
RENOVO_DECLARE_EXCEPTION(EInvalidOp, EMathError)
RENOVO_DECLARE_EXCEPTION(EStreamError, Exception)
RENOVO_DECLARE_EXCEPTION(EFCreateError, EStreamError)
RENOVO_DECLARE_EXCEPTION(EFOpenError, EStreamError)
RENOVO_DECLARE_EXCEPTION(EReadError, EStreamError)
RENOVO_DECLARE_EXCEPTION(EWriteError, EStreamError)
RENOVO_DECLARE_EXCEPTION(EComponentError, Exception)
RENOVO_DECLARE_EXCEPTION(EThread, Exception)
RENOVO_DECLARE_EXCEPTION(EDatabaseError, Exception)

// An operating-system call failed; ErrorCode is the OS's code.
class EOSError : public Exception {
  RENOVO_EXCEPTION(EOSError, Exception)
public:
  EOSError(String Msg, int Code) : Exception(std::move(Msg)), FErrorCode(Code) {}
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode = 0;
};

// Raises EOSError SOSError with Code and the OS's text for it.
[[noreturn]] void RaiseLastOSError(int Code);

// A consistency check failed: a bug of ours, never bad input.
class EAssertionFailed : public Exception {
  RENOVO_EXCEPTION(EAssertionFailed, Exception)
public:
  // Message is "<Text> (<UnitName>, line <Line>)".
  EAssertionFailed(StringView Text, StringView UnitName, int Line);
  const String& UnitName() const { return FUnitName; }
  int Line() const { return FLine; }

private:
  String FUnitName;
  int FLine = 0;
};

// Consistency checks: throw EAssertionFailed (SAssertionFailure and the
// source file and line) when the condition is false. Off in Release builds.
#if RENOVO_ASSERTIONS
#define RENOVO_ASSERT(Cond)                                                                        \
  ((Cond) ? (void)0 : ::renovo::AssertionFailed(nullptr, __FILE__, __LINE__))
#define RENOVO_ASSERT_MSG(Cond, Text)                                                              \
  ((Cond) ? (void)0 : ::renovo::AssertionFailed(Text, __FILE__, __LINE__))
#else
#define RENOVO_ASSERT(Cond) ((void)0)
#define RENOVO_ASSERT_MSG(Cond, Text) ((void)0)
#endif

// The exception being handled, as an owned copy (an Exception wrapping the
// text of any other std::exception). Call only inside a catch block.
std::unique_ptr<Exception> AcquireExceptionObject();

// Where errors that reach the top of an event handler, timer or thread go.
// The default hook ignores EAbort and writes other messages to stderr.
using TExceptionHook = void (*)(const Exception& E);
TExceptionHook SetApplicationExceptionHook(TExceptionHook Hook);
void HandleApplicationException(const Exception& E);
// Whether the program installed a hook of its own (the default one only
// writes to stderr, where a console program or a service loses it).
bool ApplicationExceptionHookInstalled();

// Where a warning for the user goes (what a desktop shows in a message box
// with this caption, returning when it is closed). The default hook writes
// "Caption: Text" to stderr.
using TWarningHook = void (*)(const String& Caption, const String& Text);
TWarningHook SetWarningHook(TWarningHook Hook);
void ShowWarning(const String& Caption, const String& Text);

// ---------------------------------------------------------------------------
// Strings. Positions are 1-based, in UTF-16 code units.

// Removes leading and trailing characters up to and including blank (<= U+0020).
String Trim(StringView S);
String TrimLeft(StringView S);
String TrimRight(StringView S);
// Position of Sub in S from Offset, 0 when absent or when Sub is empty.
int Pos(StringView Sub, StringView S, int Offset = 1);
// Up to Count characters from Index; out-of-range arguments are clipped.
String Copy(StringView S, int Index, int Count);
void Insert(StringView Source, String& S, int Index);
void Delete(String& S, int Index, int Count);

enum TReplaceFlag : uint8_t { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag, 2>;
String StringReplace(StringView S, StringView OldPattern, StringView NewPattern,
                     TReplaceFlags Flags);

// Letter case of a to z only.
inline Char UpCase(Char C) {
  return C >= u'a' && C <= u'z' ? static_cast<Char>(C - (u'a' - u'A')) : C;
}
inline Char LowCase(Char C) {
  return C >= u'A' && C <= u'Z' ? static_cast<Char>(C + (u'a' - u'A')) : C;
}
String UpperCase(StringView S);
String LowerCase(StringView S);
// Case in the user's locale.
String AnsiUpperCase(StringView S);
String AnsiLowerCase(StringView S);
// Ordinal comparisons: negative, 0 or positive; CompareText folds a to z only.
int CompareStr(StringView A, StringView B);
int CompareText(StringView A, StringView B);
bool SameStr(StringView A, StringView B);
bool SameText(StringView A, StringView B);
// Comparisons in the user's locale.
int AnsiCompareStr(StringView A, StringView B);
int AnsiCompareText(StringView A, StringView B);
bool AnsiSameText(StringView A, StringView B);
// Whether A and B name the same thing letter case aside, where the texts
// alone decide, so that lookups by name need not ask the locale for every
// pair: 1 when they are identical; 0 when both consist of ASCII letters,
// digits and "_" and differ beyond ASCII letter case (no locale makes
// different letters the same); -1 when the locale must decide.
int QuickSameName(StringView A, StringView B);
// A hash under which names QuickSameName may see alike hash alike: of
// Name's ASCII upper case, when Name consists of ASCII letters, digits and
// "_" only (False, Hash undefined, for any other character).
bool FoldNameHash(StringView Name, uint64_t& Hash);
// FoldNameHash of an object's name, made on the first Get after a Reset (a
// new name) and kept for the following ones.
class TFoldedNameHash {
public:
  // False when Name is not plain (Hash undefined). Name is the name the
  // object holds now.
  bool Get(StringView Name, uint64_t& Hash) const;
  void Reset() { FState = 0; }

private:
  mutable uint64_t FHash = 0;
  mutable int8_t FState = 0; // 1: FHash holds it, -1: not plain, 0: not made
};
bool AnsiSameStr(StringView A, StringView B);

// S between single quotes, embedded quotes doubled.
String QuotedStr(StringView S);
String AnsiQuotedStr(StringView S, Char Quote);
// Removes the quotes of a quoted S and undoubles embedded ones; S unchanged
// when it does not begin with Quote.
String AnsiDequotedStr(StringView S, Char Quote);
// Takes the quoted text at the start of S, advances S past it.
String AnsiExtractQuotedStr(StringView& S, Char Quote);

// ---------------------------------------------------------------------------
// Integers and Booleans as text

String IntToStr(int64_t Value);
String UIntToStr(uint64_t Value);
// Upper-case hexadecimal with at least Digits digits.
String IntToHex(uint64_t Value, int Digits);

// Decimal, or hexadecimal after "$", "x", "X", "0x" or "0X"; an optional sign
// and leading blanks. Anything else, or a value out of range, raises
// EConvertError SInvalidInteger.
int32_t StrToInt(StringView S);
int64_t StrToInt64(StringView S);
uint32_t StrToUInt(StringView S);
uint64_t StrToUInt64(StringView S);
bool TryStrToInt(StringView S, int32_t& Value);
bool TryStrToInt64(StringView S, int64_t& Value);
bool TryStrToUInt(StringView S, uint32_t& Value);
bool TryStrToUInt64(StringView S, uint64_t& Value);
int32_t StrToIntDef(StringView S, int32_t Default);
int64_t StrToInt64Def(StringView S, int64_t Default);

// "True"/"False" (any case) or a number: integer text as StrToInt reads it,
// or float text as StrToFloat reads it (non-zero is True).
bool StrToBool(StringView S);
bool TryStrToBool(StringView S, bool& Value);
bool StrToBoolDef(StringView S, bool Default);
// "True"/"False" with UseBoolStrs, else "-1"/"0".
String BoolToStr(bool B, bool UseBoolStrs = false);

} // namespace renovo

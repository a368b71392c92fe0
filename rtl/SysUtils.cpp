// rtl/SysUtils.cpp - exceptions, assertions, string and integer routines, Format.
#include "rtl/SysUtils.h"

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "rtl/RtlConsts.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace renovo {

// ---------------------------------------------------------------------------
// Exceptions

const TClassDesc Exception::ClassDesc = {u"Exception", &TObject::ClassDesc, nullptr, nullptr};
TClass Exception::ClassType() const {
  return &ClassDesc;
}
Exception::~Exception() = default;

void Exception::SetMessage(String Msg) {
  FMessage = std::move(Msg);
  FWhat.clear();
}

const char* Exception::what() const noexcept {
  if (FWhat.empty() && !FMessage.empty()) {
    try {
      FWhat = StringToUtf8(FMessage);
    } catch (...) {
      return "Exception";
    }
  }
  return FWhat.c_str();
}

std::unique_ptr<Exception> Exception::Clone() const {
  return std::make_unique<Exception>(*this);
}

void Exception::Raise() const {
  throw *this;
}

RENOVO_CLASS_IMPL(EAbort, Exception)
RENOVO_CLASS_IMPL(EConvertError, Exception)
RENOVO_CLASS_IMPL(EAbstractError, Exception)
RENOVO_CLASS_IMPL(EListError, Exception)
RENOVO_CLASS_IMPL(EStringListError, Exception)
RENOVO_CLASS_IMPL(EOutOfMemory, Exception)
RENOVO_CLASS_IMPL(EOutOfResources, EOutOfMemory)
RENOVO_CLASS_IMPL(EInvalidCast, Exception)
RENOVO_CLASS_IMPL(EInvalidOperation, Exception)
RENOVO_CLASS_IMPL(EArgumentException, Exception)
RENOVO_CLASS_IMPL(EIntError, Exception)
RENOVO_CLASS_IMPL(ERangeError, EIntError)
RENOVO_CLASS_IMPL(EIntOverflow, EIntError)
RENOVO_CLASS_IMPL(EDivByZero, EIntError)
RENOVO_CLASS_IMPL(EMathError, Exception)
RENOVO_CLASS_IMPL(EOverflow, EMathError)
RENOVO_CLASS_IMPL(EUnderflow, EMathError)
RENOVO_CLASS_IMPL(EZeroDivide, EMathError)
RENOVO_CLASS_IMPL(EInvalidOp, EMathError)
RENOVO_CLASS_IMPL(EStreamError, Exception)
RENOVO_CLASS_IMPL(EFCreateError, EStreamError)
RENOVO_CLASS_IMPL(EFOpenError, EStreamError)
RENOVO_CLASS_IMPL(EReadError, EStreamError)
RENOVO_CLASS_IMPL(EWriteError, EStreamError)
RENOVO_CLASS_IMPL(EComponentError, Exception)
RENOVO_CLASS_IMPL(EThread, Exception)
RENOVO_CLASS_IMPL(EDatabaseError, Exception)
RENOVO_CLASS_IMPL(EOSError, Exception)
RENOVO_CLASS_IMPL(EAssertionFailed, Exception)

// System's class references raise through the exceptions defined here.
TObject* TClassDesc::Create() const {
  if (!Factory)
    throw EAbstractError(FormatRes(SCannotCreateClass, {String(Name)}));
  return Factory();
}

TComponent* TClassDesc::CreateComponent(TComponent* Owner) const {
  if (!ComponentFactory)
    throw EAbstractError(FormatRes(SCannotCreateClass, {String(Name)}));
  return ComponentFactory(Owner);
}

void RaiseLastOSError(int Code) {
  throw EOSError(FormatRes(SOSError, {Code, SysErrorMessage(Code)}), Code);
}

EAssertionFailed::EAssertionFailed(StringView Text, StringView UnitName, int Line)
    : Exception(FormatRes(SAssertError, {Text, UnitName, Line})), FUnitName(UnitName), FLine(Line) {
}

void AssertionFailed(const char* Text, const char* File, int Line) {
  const char* Base = std::strrchr(File, '/');
  const String Unit = Utf8ToString(Base ? Base + 1 : File);
  const String Msg = Text ? Utf8ToString(Text) : LoadResString(SAssertionFailure);
  throw EAssertionFailed(Msg, Unit, Line);
}

std::unique_ptr<Exception> AcquireExceptionObject() {
  try {
    throw;
  } catch (const Exception& E) {
    return E.Clone();
  } catch (const std::exception& E) {
    return std::make_unique<Exception>(Utf8ToString(E.what()));
  } catch (...) {
    return std::make_unique<Exception>(String(u"Unknown exception"));
  }
}

static void DefaultExceptionHook(const Exception& E) {
  if (dynamic_cast<const EAbort*>(&E))
    return;
  std::fprintf(stderr, "%s: %s\n", StringToUtf8(E.ClassName()).c_str(), E.what());
}

static TExceptionHook ApplicationExceptionHook = DefaultExceptionHook;

TExceptionHook SetApplicationExceptionHook(TExceptionHook Hook) {
  TExceptionHook Previous = ApplicationExceptionHook;
  ApplicationExceptionHook = Hook ? Hook : DefaultExceptionHook;
  return Previous;
}

void HandleApplicationException(const Exception& E) {
  ApplicationExceptionHook(E);
}

static void DefaultWarningHook(const String& Caption, const String& Text) {
  std::fprintf(stderr, "%s: %s\n", StringToUtf8(Caption).c_str(), StringToUtf8(Text).c_str());
}

static TWarningHook WarningHook = DefaultWarningHook;

TWarningHook SetWarningHook(TWarningHook Hook) {
  TWarningHook Previous = WarningHook;
  WarningHook = Hook ? Hook : DefaultWarningHook;
  return Previous;
}

void ShowWarning(const String& Caption, const String& Text) {
  WarningHook(Caption, Text);
}

bool ApplicationExceptionHookInstalled() {
  return ApplicationExceptionHook != DefaultExceptionHook;
}

// ---------------------------------------------------------------------------
// Format

static TFormatHooks FormatHooks = {};

void SetFormatHooks(const TFormatHooks& Hooks) {
  FormatHooks = Hooks;
}

namespace {

// Reads one format specifier and writes its text.
class TFormatter {
public:
  TFormatter(StringView Fmt, const TVarRec* Args, size_t Count)
      : FFmt(Fmt), FArgs(Args), FCount(Count) {}

  String Run() {
    String Out;
    Out.reserve(FFmt.size() + 16);
    size_t I = 0;
    while (I < FFmt.size()) {
      const size_t Next = FFmt.find(u'%', I);
      if (Next == StringView::npos) {
        Out.append(FFmt.substr(I));
        break;
      }
      Out.append(FFmt.substr(I, Next - I));
      I = Next + 1;
      if (I < FFmt.size() && FFmt[I] == u'%') {
        Out.push_back(u'%');
        ++I;
        continue;
      }
      I = Spec(I, Out);
    }
    return Out;
  }

private:
  [[noreturn]] void Invalid() const { throw EConvertError(FormatRes(SInvalidFormat, {FFmt})); }

  const TVarRec& NextArg() {
    if (FNext >= FCount)
      throw EConvertError(FormatRes(SArgumentMissing, {FFmt}));
    return FArgs[FNext++];
  }

  // Digits or "*" at I; -1 when neither is there.
  int Number(size_t& I) {
    if (I < FFmt.size() && FFmt[I] == u'*') {
      ++I;
      const TVarRec& A = NextArg();
      if (A.Kind() != TVarRec::vtInteger)
        Invalid();
      return static_cast<int>(A.AsInt64());
    }
    if (I >= FFmt.size() || FFmt[I] < u'0' || FFmt[I] > u'9')
      return -1;
    int64_t N = 0;
    while (I < FFmt.size() && FFmt[I] >= u'0' && FFmt[I] <= u'9') {
      N = N * 10 + (FFmt[I] - u'0');
      if (N > 0x7FFFFFFF)
        Invalid();
      ++I;
    }
    return static_cast<int>(N);
  }

  size_t Spec(size_t I, String& Out) {
    int Width = Number(I);
    if (I < FFmt.size() && FFmt[I] == u':') {
      ++I;
      if (Width < 0)
        Invalid();
      FNext = static_cast<size_t>(Width);
      Width = -1;
    }
    bool Left = false;
    if (I < FFmt.size() && FFmt[I] == u'-') {
      Left = true;
      ++I;
    }
    if (Width < 0)
      Width = Number(I);
    int Prec = -1;
    if (I < FFmt.size() && FFmt[I] == u'.') {
      ++I;
      Prec = Number(I);
      if (Prec < 0)
        Prec = 0;
    }
    if (I >= FFmt.size())
      Invalid();
    Char Type = FFmt[I++];
    if (Type >= u'A' && Type <= u'Z')
      Type = static_cast<Char>(Type + 32);
    String Text = Convert(Type, Prec, NextArg());
    if (Width > 0 && Text.size() < static_cast<size_t>(Width)) {
      if (Left)
        Text.append(Width - Text.size(), u' ');
      else
        Text.insert(0, Width - Text.size(), u' ');
    }
    Out += Text;
    return I;
  }

  static String ZeroPad(String Digits, int Prec) {
    if (Prec > 0 && Digits.size() < static_cast<size_t>(Prec))
      Digits.insert(0, Prec - Digits.size(), u'0');
    return Digits;
  }

  String Convert(Char Type, int Prec, const TVarRec& A) {
    using K = TVarRec;
    switch (Type) {
    case u'd':
      if (!A.IsInteger())
        Invalid();
      if (A.Kind() == K::vtCardinal || A.Kind() == K::vtUInt64)
        return ZeroPad(UIntToStr(A.AsUInt64()), Prec);
      if (A.AsInt64() < 0) {
        const uint64_t Mag = 0 - static_cast<uint64_t>(A.AsInt64());
        return u"-" + ZeroPad(UIntToStr(Mag), Prec);
      }
      return ZeroPad(UIntToStr(static_cast<uint64_t>(A.AsInt64())), Prec);
    case u'u':
      if (!A.IsInteger())
        Invalid();
      return ZeroPad(UIntToStr(Unsigned(A)), Prec);
    case u'x':
      if (!A.IsInteger())
        Invalid();
      return ZeroPad(IntToHex(Unsigned(A), 0), Prec);
    case u's': {
      String S;
      switch (A.Kind()) {
      case K::vtUnicodeString:
        S = String(A.AsString());
        break;
      case K::vtAnsiString:
        S = AnsiToString(A.AsAnsi());
        break;
      case K::vtWideChar:
        S = String(1, static_cast<Char>(A.AsInt64()));
        break;
      case K::vtVariant:
        RENOVO_ASSERT_MSG(FormatHooks.VariantText, "rtl not started");
        S = FormatHooks.VariantText(A.AsVariant());
        break;
      default:
        Invalid();
      }
      if (Prec >= 0 && S.size() > static_cast<size_t>(Prec))
        S.resize(Prec);
      return S;
    }
    case u'c':
      if (A.Kind() != K::vtWideChar)
        Invalid();
      return String(1, static_cast<Char>(A.AsInt64()));
    case u'p':
      if (A.Kind() != K::vtPointer)
        Invalid();
      return IntToHex(reinterpret_cast<uintptr_t>(A.AsPointer()), sizeof(void*) * 2);
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm':
      if (A.Kind() != K::vtExtended && A.Kind() != K::vtCurrency)
        Invalid();
      RENOVO_ASSERT_MSG(FormatHooks.FloatArg, "rtl not started");
      return FormatHooks.FloatArg(Type, A, Prec);
    default:
      Invalid();
    }
  }

  static uint64_t Unsigned(const TVarRec& A) {
    // Negative values show their two's complement in the argument's width.
    if (A.Kind() == TVarRec::vtInteger)
      return static_cast<uint32_t>(A.AsInt64());
    return A.AsUInt64();
  }

  StringView FFmt;
  const TVarRec* FArgs;
  size_t FCount;
  size_t FNext = 0;
};

} // namespace

String Format(StringView Fmt, TVarRecs Args) {
  return TFormatter(Fmt, Args.begin(), Args.size()).Run();
}

String Format(StringView Fmt, const TVarRec* Args, size_t Count) {
  return TFormatter(Fmt, Args, Count).Run();
}

String FormatRes(TMessageId Id, TVarRecs Args) {
  return Format(LoadResString(Id), Args);
}

// ---------------------------------------------------------------------------
// Strings

static bool IsTrimBlank(Char C) {
  return C <= u' ';
}

String Trim(StringView S) {
  size_t B = 0, E = S.size();
  while (B < E && IsTrimBlank(S[B]))
    ++B;
  while (E > B && IsTrimBlank(S[E - 1]))
    --E;
  return String(S.substr(B, E - B));
}

String TrimLeft(StringView S) {
  size_t B = 0;
  while (B < S.size() && IsTrimBlank(S[B]))
    ++B;
  return String(S.substr(B));
}

String TrimRight(StringView S) {
  size_t E = S.size();
  while (E > 0 && IsTrimBlank(S[E - 1]))
    --E;
  return String(S.substr(0, E));
}

int Pos(StringView Sub, StringView S, int Offset) {
  if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size())
    return 0;
  const size_t P = S.find(Sub, Offset - 1);
  return P == StringView::npos ? 0 : static_cast<int>(P + 1);
}

String Copy(StringView S, int Index, int Count) {
  if (Index < 1)
    Index = 1;
  if (Count <= 0 || static_cast<size_t>(Index) > S.size())
    return String();
  return String(S.substr(Index - 1, static_cast<size_t>(Count)));
}

void Insert(StringView Source, String& S, int Index) {
  if (Index < 1)
    Index = 1;
  const size_t At = static_cast<size_t>(Index) > S.size() ? S.size() : Index - 1;
  S.insert(At, Source);
}

void Delete(String& S, int Index, int Count) {
  if (Index < 1 || static_cast<size_t>(Index) > S.size() || Count <= 0)
    return;
  S.erase(Index - 1, static_cast<size_t>(Count));
}

String UpperCase(StringView S) {
  String R(S);
  for (Char& C : R)
    C = UpCase(C);
  return R;
}

String LowerCase(StringView S) {
  String R(S);
  for (Char& C : R)
    C = LowCase(C);
  return R;
}

String AnsiUpperCase(StringView S) {
  return LocaleUpperCase(S);
}

String AnsiLowerCase(StringView S) {
  return LocaleLowerCase(S);
}

String StringReplace(StringView S, StringView OldPattern, StringView NewPattern,
                     TReplaceFlags Flags) {
  if (OldPattern.empty())
    return String(S);
  const bool IgnoreCase = Flags.Contains(rfIgnoreCase);
  const String SearchIn = IgnoreCase ? AnsiUpperCase(S) : String();
  const String Pattern = IgnoreCase ? AnsiUpperCase(OldPattern) : String(OldPattern);
  const StringView Hay = IgnoreCase ? StringView(SearchIn) : S;
  // Case mapping that changes the length would misalign positions; fall back to ordinal.
  const bool Aligned = !IgnoreCase || SearchIn.size() == S.size();
  const StringView Needle = Aligned ? StringView(Pattern) : OldPattern;
  const StringView Where = Aligned ? Hay : S;
  String R;
  size_t I = 0;
  while (true) {
    const size_t P = Where.find(Needle, I);
    if (P == StringView::npos)
      break;
    R.append(S.substr(I, P - I));
    R.append(NewPattern);
    I = P + Needle.size();
    if (!Flags.Contains(rfReplaceAll))
      break;
  }
  R.append(S.substr(I));
  return R;
}

static int Sign(int V) {
  return (V > 0) - (V < 0);
}

int CompareStr(StringView A, StringView B) {
  return Sign(A.compare(B));
}

int CompareText(StringView A, StringView B) {
  const size_t N = A.size() < B.size() ? A.size() : B.size();
  for (size_t I = 0; I < N; ++I) {
    const Char X = UpCase(A[I]), Y = UpCase(B[I]);
    if (X != Y)
      return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameStr(StringView A, StringView B) {
  // The character traits compare one unit at a time; the bytes are equal
  // exactly when the units are.
  return A.size() == B.size() &&
         (A.empty() || std::memcmp(A.data(), B.data(), A.size() * sizeof(Char)) == 0);
}

bool SameText(StringView A, StringView B) {
  return A.size() == B.size() && CompareText(A, B) == 0;
}

int AnsiCompareStr(StringView A, StringView B) {
  return LocaleCompare(A, B, /*IgnoreCase=*/false);
}

int AnsiCompareText(StringView A, StringView B) {
  return LocaleCompare(A, B, /*IgnoreCase=*/true);
}

bool AnsiSameText(StringView A, StringView B) {
  // Field and parameter names mostly settle without the locale's collator.
  if (const int Quick = QuickSameName(A, B); Quick >= 0)
    return Quick == 1;
  return AnsiCompareText(A, B) == 0;
}

// The ASCII upper case of a name character (ASCII letter, digit, "_"); 0 for
// any other character.
static constexpr auto NameFold = [] {
  std::array<uint8_t, 128> Table{};
  for (int C = 0; C < 128; ++C)
    if ((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || C == '_')
      Table[C] = static_cast<uint8_t>(C);
    else if (C >= 'a' && C <= 'z')
      Table[C] = static_cast<uint8_t>(C - 32);
  return Table;
}();

static uint8_t FoldNameChar(Char C) {
  return C < 128 ? NameFold[C] : 0;
}

bool FoldNameHash(StringView Name, uint64_t& Hash) {
  uint64_t H = 14695981039346656037ull; // FNV-1a
  for (const Char C : Name) {
    const uint8_t F = FoldNameChar(C);
    if (!F)
      return false;
    H = (H ^ F) * 1099511628211ull;
  }
  Hash = H;
  return true;
}

bool TFoldedNameHash::Get(StringView Name, uint64_t& Hash) const {
  if (FState == 0)
    FState = FoldNameHash(Name, FHash) ? 1 : -1;
  Hash = FHash;
  return FState > 0;
}

int QuickSameName(StringView A, StringView B) {
  if (SameStr(A, B))
    return 1;
  const StringView& Shorter = A.size() <= B.size() ? A : B;
  const StringView& Longer = A.size() <= B.size() ? B : A;
  bool Differ = A.size() != B.size();
  for (size_t I = 0; I < Shorter.size(); ++I) {
    const uint8_t X = FoldNameChar(Shorter[I]), Y = FoldNameChar(Longer[I]);
    if (!X || !Y)
      return -1;
    Differ |= X != Y;
  }
  for (size_t I = Shorter.size(); I < Longer.size(); ++I)
    if (!FoldNameChar(Longer[I]))
      return -1;
  return Differ ? 0 : -1;
}

bool AnsiSameStr(StringView A, StringView B) {
  return AnsiCompareStr(A, B) == 0;
}

String QuotedStr(StringView S) {
  return AnsiQuotedStr(S, u'\'');
}

String AnsiQuotedStr(StringView S, Char Quote) {
  String R;
  R.reserve(S.size() + 2);
  R.push_back(Quote);
  for (Char C : S) {
    if (C == Quote)
      R.push_back(Quote);
    R.push_back(C);
  }
  R.push_back(Quote);
  return R;
}

String AnsiExtractQuotedStr(StringView& S, Char Quote) {
  if (S.empty() || S[0] != Quote)
    return String();
  String R;
  size_t I = 1;
  while (I < S.size()) {
    if (S[I] == Quote) {
      if (I + 1 < S.size() && S[I + 1] == Quote) {
        R.push_back(Quote);
        I += 2;
        continue;
      }
      ++I; // the closing quote
      break;
    }
    R.push_back(S[I++]);
  }
  S.remove_prefix(I);
  return R;
}

String AnsiDequotedStr(StringView S, Char Quote) {
  StringView Rest = S;
  String R = AnsiExtractQuotedStr(Rest, Quote);
  if ((R.empty() || Rest.empty()) && !S.empty() && (S.front() != Quote || S.back() != Quote))
    return String(S);
  return R;
}

// ---------------------------------------------------------------------------
// Integers and Booleans

String UIntToStr(uint64_t Value) {
  Char Buf[24];
  Char* P = Buf + 24;
  do {
    *--P = static_cast<Char>(u'0' + Value % 10);
    Value /= 10;
  } while (Value);
  return String(P, Buf + 24);
}

String IntToStr(int64_t Value) {
  if (Value < 0)
    return u"-" + UIntToStr(0 - static_cast<uint64_t>(Value));
  return UIntToStr(static_cast<uint64_t>(Value));
}

String IntToHex(uint64_t Value, int Digits) {
  static const char16_t Hex[] = u"0123456789ABCDEF";
  Char Buf[16];
  int N = 0;
  do {
    Buf[15 - N++] = Hex[Value & 15];
    Value >>= 4;
  } while (Value);
  String R(Buf + 16 - N, Buf + 16);
  if (Digits > N)
    R.insert(0, Digits - N, u'0');
  return R;
}

// Parses S into a magnitude and a sign. Hex digits may fill Bits as a bit
// pattern; decimal magnitudes must fit Limit (for a negative value, Limit + 1).
static bool ParseInteger(StringView S, int Bits, bool Signed, uint64_t& Result) {
  size_t I = 0;
  while (I < S.size() && S[I] == u' ')
    ++I;
  bool Neg = false;
  if (I < S.size() && (S[I] == u'+' || S[I] == u'-')) {
    Neg = S[I] == u'-';
    ++I;
  }
  bool HexForm = false;
  if (I < S.size() && (S[I] == u'$' || S[I] == u'x' || S[I] == u'X')) {
    HexForm = true;
    ++I;
  } else if (I + 1 < S.size() && S[I] == u'0' && (S[I + 1] == u'x' || S[I + 1] == u'X')) {
    HexForm = true;
    I += 2;
  }
  if (I >= S.size())
    return false;
  const uint64_t WidthMax = Bits == 64 ? ~uint64_t(0) : (uint64_t(1) << Bits) - 1;
  uint64_t V = 0;
  for (; I < S.size(); ++I) {
    const Char C = S[I];
    unsigned D;
    if (C >= u'0' && C <= u'9')
      D = C - u'0';
    else if (HexForm && C >= u'a' && C <= u'f')
      D = C - u'a' + 10;
    else if (HexForm && C >= u'A' && C <= u'F')
      D = C - u'A' + 10;
    else
      return false;
    const unsigned Base = HexForm ? 16 : 10;
    if (V > (WidthMax - D) / Base)
      return false;
    V = V * Base + D;
  }
  if (HexForm) {
    // A hexadecimal literal is a bit pattern of the target width.
    Result = Neg ? (0 - V) & WidthMax : V;
    return true;
  }
  if (Signed) {
    const uint64_t Max = (uint64_t(1) << (Bits - 1)) - 1;
    if (V > Max + (Neg ? 1 : 0))
      return false;
    Result = Neg ? (0 - V) & WidthMax : V;
    return true;
  }
  if (Neg && V != 0)
    return false;
  Result = V;
  return true;
}

bool TryStrToInt(StringView S, int32_t& Value) {
  uint64_t V;
  if (!ParseInteger(S, 32, true, V))
    return false;
  Value = static_cast<int32_t>(static_cast<uint32_t>(V));
  return true;
}

bool TryStrToInt64(StringView S, int64_t& Value) {
  uint64_t V;
  if (!ParseInteger(S, 64, true, V))
    return false;
  Value = static_cast<int64_t>(V);
  return true;
}

bool TryStrToUInt(StringView S, uint32_t& Value) {
  uint64_t V;
  if (!ParseInteger(S, 32, false, V))
    return false;
  Value = static_cast<uint32_t>(V);
  return true;
}

bool TryStrToUInt64(StringView S, uint64_t& Value) {
  return ParseInteger(S, 64, false, Value);
}

[[noreturn]] static void InvalidInteger(StringView S) {
  throw EConvertError(FormatRes(SInvalidInteger, {S}));
}

int32_t StrToInt(StringView S) {
  int32_t V;
  if (!TryStrToInt(S, V))
    InvalidInteger(S);
  return V;
}

int64_t StrToInt64(StringView S) {
  int64_t V;
  if (!TryStrToInt64(S, V))
    InvalidInteger(S);
  return V;
}

uint32_t StrToUInt(StringView S) {
  uint32_t V;
  if (!TryStrToUInt(S, V))
    InvalidInteger(S);
  return V;
}

uint64_t StrToUInt64(StringView S) {
  uint64_t V;
  if (!TryStrToUInt64(S, V))
    InvalidInteger(S);
  return V;
}

int32_t StrToIntDef(StringView S, int32_t Default) {
  int32_t V;
  return TryStrToInt(S, V) ? V : Default;
}

int64_t StrToInt64Def(StringView S, int64_t Default) {
  int64_t V;
  return TryStrToInt64(S, V) ? V : Default;
}

bool TryStrToBool(StringView S, bool& Value) {
  if (AnsiSameText(S, u"True")) {
    Value = true;
    return true;
  }
  if (AnsiSameText(S, u"False")) {
    Value = false;
    return true;
  }
  int64_t N;
  if (TryStrToInt64(S, N)) {
    Value = N != 0;
    return true;
  }
  Extended F;
  RENOVO_ASSERT_MSG(FormatHooks.TryTextToFloat, "rtl not started");
  if (FormatHooks.TryTextToFloat(S, F)) {
    Value = F != 0;
    return true;
  }
  return false;
}

bool StrToBool(StringView S) {
  bool V;
  if (!TryStrToBool(S, V))
    throw EConvertError(FormatRes(SInvalidBoolean, {S}));
  return V;
}

bool StrToBoolDef(StringView S, bool Default) {
  bool V;
  return TryStrToBool(S, V) ? V : Default;
}

String BoolToStr(bool B, bool UseBoolStrs) {
  if (UseBoolStrs)
    return B ? u"True" : u"False";
  return B ? u"-1" : u"0";
}

// A holder has no caller to raise to: the error goes to the application's
// handler and the object is deleted all the same.
void TObjectDeleter::operator()(TObject* Obj) const noexcept {
  if (!Obj)
    return;
  try {
    Obj->Free();
  } catch (...) {
    try {
      HandleApplicationException(*AcquireExceptionObject());
    } catch (...) {
      // A hook that raises has no one to raise to here.
    }
  }
}

} // namespace renovo

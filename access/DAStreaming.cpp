// access/DAStreaming.cpp - the component stream's value form.
#include "access/DAStreaming.h"

#include "platform/CodePages.h"
#include "rtl/DBTypes.h"
#include "rtl/RtlConsts.h"
#include "rtl/Streams.h"
#include "rtl/VariantKinds.h"

#include <cstring>

namespace renovo {

// The longest text or byte value read (a corrupt length must not allocate
// gigabytes before the stream runs dry).
constexpr int64_t MaxStreamValueSize = 64 * 1024 * 1024;

[[noreturn]] static void BadValue() {
  throw EReadError(LoadResString(SReadError));
}

// ---------------------------------------------------------------------------
// TStreamValueWriter

void TStreamValueWriter::Write(const void* Data, int Count) {
  FStream.WriteBuffer(Data, Count);
}

void TStreamValueWriter::WriteValueType(TStreamValueType Value) {
  const uint8_t B = Value;
  Write(&B, 1);
}

void TStreamValueWriter::WriteInteger(int64_t Value) {
  uint8_t Bytes[9];
  int Size;
  if (Value >= INT8_MIN && Value <= INT8_MAX) {
    Bytes[0] = vaInt8;
    Size = 1;
  } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
    Bytes[0] = vaInt16;
    Size = 2;
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    Bytes[0] = vaInt32;
    Size = 4;
  } else {
    Bytes[0] = vaInt64;
    Size = 8;
  }
  for (int I = 0; I < Size; ++I)
    Bytes[1 + I] = static_cast<uint8_t>(static_cast<uint64_t>(Value) >> (8 * I));
  Write(Bytes, 1 + Size);
}

void TStreamValueWriter::WriteBoolean(bool Value) {
  WriteValueType(Value ? vaTrue : vaFalse);
}

void TStreamValueWriter::WriteString(StringView Value) {
  WriteValueType(vaWString);
  const uint32_t Count = static_cast<uint32_t>(Value.size());
  uint8_t Length[4] = {uint8_t(Count), uint8_t(Count >> 8), uint8_t(Count >> 16),
                       uint8_t(Count >> 24)};
  Write(Length, 4);
  for (Char C : Value) {
    const uint8_t Unit[2] = {uint8_t(C), uint8_t(C >> 8)};
    Write(Unit, 2);
  }
}

void TStreamValueWriter::WritePropName(StringView Value) {
  const AnsiString Name = StringToAnsi(Value);
  const uint8_t Length = static_cast<uint8_t>(Name.size() < 255 ? Name.size() : 255);
  Write(&Length, 1);
  Write(Name.data(), Length);
}

void TStreamValueWriter::WriteIdent(StringView Value) {
  WriteValueType(vaIdent);
  WritePropName(Value);
}

void TStreamValueWriter::WriteVariant(const Variant& Value) {
  const TVarType Kind = Value.VType();
  // A stream's integers are signed: varUInt64 has no value type to go in.
  if (VarTypeIsInteger(Kind) && Kind != varUInt64) {
    WriteInteger(Value.AsInt64());
    return;
  }
  switch (Kind) {
  case varEmpty:
    WriteValueType(vaNil);
    return;
  case varNull:
    WriteValueType(vaNull);
    return;
  case varBoolean:
    WriteBoolean(Value.AsBoolean());
    return;
  case varSingle: {
    WriteValueType(vaSingle);
    const float F = Value.AsSingle();
    Write(&F, 4);
    return;
  }
  case varDouble:
  case varDate: {
    WriteValueType(Kind == varDate ? vaDate : vaDouble);
    const double D = Kind == varDate ? Value.AsDateTime() : Value.AsDouble();
    Write(&D, 8);
    return;
  }
  case varCurrency: {
    WriteValueType(vaCurrency);
    const int64_t Scaled = Value.AsCurrency().Scaled();
    Write(&Scaled, 8);
    return;
  }
  case varString: {
    const AnsiString S = Value.AsAnsiString();
    WriteValueType(vaLString);
    const uint32_t Count = static_cast<uint32_t>(S.size());
    Write(&Count, 4);
    Write(S.data(), static_cast<int>(Count));
    return;
  }
  case varOleStr:
  case varUString:
    WriteString(Value.AsString());
    return;
  default:
    break;
  }
  if (VarIsByteArray(Value)) {
    const TBytes Bytes = VarArrayToBytes(Value);
    WriteValueType(vaBinary);
    const uint32_t Count = static_cast<uint32_t>(Bytes.size());
    Write(&Count, 4);
    Write(Bytes.data(), static_cast<int>(Count));
    return;
  }
  throw EWriteError(LoadResString(SWriteError));
}

// ---------------------------------------------------------------------------
// TStreamValueReader

void TStreamValueReader::Read(void* Data, int Count) {
  if (Count > 0 && FStream.Read(Data, Count) != Count)
    BadValue();
}

TStreamValueType TStreamValueReader::NextValue() {
  const TStreamValueType Type = ReadValueType();
  FStream.Seek(int64_t(-1), soCurrent);
  return Type;
}

TStreamValueType TStreamValueReader::ReadValueType() {
  uint8_t B = 0;
  Read(&B, 1);
  return static_cast<TStreamValueType>(B);
}

void TStreamValueReader::ReadValue(TStreamValueType Expected) {
  if (ReadValueType() != Expected)
    BadValue();
}

AnsiString TStreamValueReader::ReadBytes(int64_t Count) {
  if (Count < 0 || Count > MaxStreamValueSize || Count > FStream.Size() - FStream.Position())
    BadValue();
  AnsiString S(static_cast<size_t>(Count), '\0');
  Read(S.data(), static_cast<int>(Count));
  return S;
}

static int64_t LittleEndian(const uint8_t* Bytes, int Size) {
  uint64_t V = 0;
  for (int I = Size - 1; I >= 0; --I)
    V = V << 8 | Bytes[I];
  // Sign-extend from Size bytes.
  const int Shift = 64 - 8 * Size;
  return Shift ? static_cast<int64_t>(V << Shift) >> Shift : static_cast<int64_t>(V);
}

Variant TStreamValueReader::ReadValueOf(TStreamValueType Type) {
  uint8_t Bytes[8];
  switch (Type) {
  case vaNil:
    return Variant();
  case vaNull:
    return Null();
  case vaFalse:
    return Variant(false);
  case vaTrue:
    return Variant(true);
  case vaInt8:
    Read(Bytes, 1);
    return Variant(int32_t(LittleEndian(Bytes, 1)));
  case vaInt16:
    Read(Bytes, 2);
    return Variant(int32_t(LittleEndian(Bytes, 2)));
  case vaInt32:
    Read(Bytes, 4);
    return Variant(int32_t(LittleEndian(Bytes, 4)));
  case vaInt64:
    Read(Bytes, 8);
    return Variant(static_cast<long long>(LittleEndian(Bytes, 8)));
  case vaSingle: {
    float F;
    Read(&F, 4);
    return Variant(F);
  }
  case vaDouble: {
    double D;
    Read(&D, 8);
    return Variant(D);
  }
  case vaDate: {
    double D;
    Read(&D, 8);
    return Variant::FromDate(D);
  }
  case vaCurrency:
    Read(Bytes, 8);
    return Variant(Currency::FromScaled(LittleEndian(Bytes, 8)));
  case vaString:
  case vaIdent: {
    Read(Bytes, 1);
    return Variant(AnsiToString(ReadBytes(Bytes[0])));
  }
  case vaLString:
  case vaUTF8String: {
    Read(Bytes, 4);
    const AnsiString S = ReadBytes(LittleEndian(Bytes, 4) & 0xFFFFFFFF);
    return Variant(Type == vaUTF8String ? Utf8ToString(S) : AnsiToString(S));
  }
  case vaWString: {
    Read(Bytes, 4);
    const AnsiString Raw = ReadBytes(2 * (LittleEndian(Bytes, 4) & 0xFFFFFFFF));
    String S(Raw.size() / 2, u'\0');
    for (size_t I = 0; I < S.size(); ++I)
      S[I] = static_cast<Char>(uint8_t(Raw[2 * I]) | uint8_t(Raw[2 * I + 1]) << 8);
    return Variant(S);
  }
  case vaBinary: {
    Read(Bytes, 4);
    const AnsiString Raw = ReadBytes(LittleEndian(Bytes, 4) & 0xFFFFFFFF);
    return BytesToVarArray(TBytes(Raw.begin(), Raw.end()));
  }
  default:
    BadValue();
  }
}

int64_t TStreamValueReader::ReadInteger() {
  const TStreamValueType Type = ReadValueType();
  if (Type != vaInt8 && Type != vaInt16 && Type != vaInt32 && Type != vaInt64)
    BadValue();
  return ReadValueOf(Type).AsInt64();
}

bool TStreamValueReader::ReadBoolean() {
  const TStreamValueType Type = ReadValueType();
  if (Type != vaFalse && Type != vaTrue)
    BadValue();
  return Type == vaTrue;
}

String TStreamValueReader::ReadString() {
  const TStreamValueType Type = ReadValueType();
  if (Type != vaString && Type != vaLString && Type != vaWString && Type != vaUTF8String)
    BadValue();
  return ReadValueOf(Type).AsString();
}

String TStreamValueReader::ReadIdent() {
  ReadValue(vaIdent);
  return ReadValueOf(vaIdent).AsString();
}

String TStreamValueReader::ReadPropName() {
  return ReadValueOf(vaString).AsString();
}

Variant TStreamValueReader::ReadVariant() {
  return ReadValueOf(ReadValueType());
}

bool TStreamValueReader::EndOfList() {
  if (NextValue() != vaNull)
    return false;
  ReadValueType();
  return true;
}

} // namespace renovo

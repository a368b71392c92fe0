// core/MemDataPrivate.h - what the record set's units (MemData*.cpp) share
// and nobody else uses: slots and words of record buffers, and the
// conversions the Variant and comparison units both make.
#pragma once

#include "core/CLRClasses.h"
#include "core/MemData.h"

#include <cstdint>
#include <cstring>

namespace renovo {

class Variant;

inline uint8_t* At(void* RecBuf, int Offset) {
  return static_cast<uint8_t*>(RecBuf) + Offset;
}

inline void* ReadSlot(const void* Slot) {
  return Marshal::ReadIntPtr(Slot);
}

inline void WriteSlot(void* Slot, void* Value) {
  Marshal::WriteIntPtr(Slot, Value);
}

inline bool IsHeapString(uint16_t DataType) {
  return DataType == dtExtAStr || DataType == dtExtWStr || DataType == dtExtVarBytes;
}

inline uint16_t ReadWord(const void* P) {
  uint16_t W;
  std::memcpy(&W, P, sizeof(W));
  return W;
}

inline void WriteWord(void* P, uint16_t W) {
  std::memcpy(P, &W, sizeof(W));
}

template <typename T>
T ReadValue(const void* Buf) {
  T Value;
  std::memcpy(&Value, Buf, sizeof(T));
  return Value;
}

// At most MaxLen bytes of Source up to its zero byte, then a zero byte.
void CopyAnsiL(char* Dest, const char* Source, int MaxLen);

// Visits the complex top-level fields that are not calculated; blob fields
// only WithBlob.
template <typename F>
void ForEachComplexField(const TFieldDescs& Fields, bool WithBlob, F Visit) {
  for (int I = 0; I < Fields.Count(); ++I) {
    TFieldDesc* Desc = Fields.Items(I);
    if (Desc && Desc->IsComplex() && !Desc->HasParent() && Desc->FieldDescKind() != fdkCalculated &&
        (WithBlob || !Desc->IsBlob()))
      Visit(Desc);
  }
}

// Raises EConvertError with the text of SCannotConvertType.
[[noreturn]] void RaiseCannotConvert();

// Copies the elements of a byte array into Dest.
void CopyByteArray(const Variant& Value, void* Dest, int Count);

} // namespace renovo

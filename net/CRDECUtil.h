// net/CRDECUtil.h - byte routines shared by the ciphers, the hashes and the
// random generators: rotations, byte swaps, buffer XOR, the congruential fill,
// comparison and the counter increments of the counter modes.
#pragma once

#include <cstdint>

namespace renovo {

// 32-bit rotate left by Shift mod 32.
uint32_t RotateLeft32(uint32_t Value, int Shift);
// The four low bits of Value in reverse order (1 gives 8, 2 gives 4, 3 gives 12).
uint32_t ReverseNibbleBits(uint32_t Value);
uint32_t ByteSwap32(uint32_t Value);
uint64_t ByteSwap64(uint64_t Value);
// ByteSwap32 of Count words from Source to Dest; Dest may equal Source.
void ByteSwapBuffer32(const void* Source, void* Dest, int Count);
// ByteSwap64 of Count 64-bit words from Source to Dest; Dest may equal Source.
void ByteSwapBuffer64(const void* Source, void* Dest, int Count);
// Dest bytes from 4 * WordIndex on ^= Count bytes of Source (Count need not be
// a multiple of 4).
void XorBuffers(uint8_t* Dest, int WordIndex, const uint8_t* Source, int Count);
// For each of Count bytes b of Buffer: Register := ((Register with its low byte
// XORed by b) * 134775813 + 1) mod 2^32, and b := Register shr 24. Returns the
// register, unchanged when Buffer is null or Count <= 0.
uint32_t LcgXorFill(uint32_t Register, uint8_t* Buffer, int Count);
// 0 when Count bytes of A and B are equal, else A's first differing byte minus B's.
int CompareByteBuffers(const uint8_t* A, const uint8_t* B, int Count);
// Value stored big-endian at Buffer + Offset.
void PutUInt32BE(uint32_t Value, uint8_t* Buffer, int Offset);

// The counter of the CTR mode: bytes 1 .. Size - 1 of Block are one big-endian
// number incremented by one; byte 0 never changes, and all 0xFF wraps to zero.
void IncrementCounter(uint8_t* Block, int Size);
// The counter of the GCM mode (NIST SP 800-38D inc32): the last four bytes of
// the 16-byte Block are a big-endian number incremented modulo 2^32; the first
// twelve bytes never change.
void IncrementCounter32(uint8_t* Block);

} // namespace renovo

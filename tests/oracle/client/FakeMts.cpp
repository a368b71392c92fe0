// tests/oracle/client/FakeMts.cpp - a fake distributed-transaction library:
// exports the six entries a home loads from its distributed-transaction
// library and forwards each to the routine the test hands it, so that the
// calls land in the fake client library's log, handle count and injected
// failures. It links nothing of the project.
#include "FakeExport.h"

#include <cstdint>
#include <cstring>

namespace {
using TSvcGet = int32_t(FAKE_CALL*)(unsigned char*, unsigned char*, unsigned char*, void**, void**,
                                    uint32_t);
using TSvcRel = int32_t(FAKE_CALL*)(void*);
using TJoinTxn = int32_t(FAKE_CALL*)(void*, void*);
using TEnlCtxGet = int32_t(FAKE_CALL*)(unsigned char*, unsigned char*, unsigned char*, void*, void*,
                                       uint32_t, void**);
using TEnlCtxRel = int32_t(FAKE_CALL*)(void*);
using TSvcEnlist = int32_t(FAKE_CALL*)(void*, void*, void*, uint32_t);

struct {
  TSvcGet SvcGet;
  TSvcRel SvcRel;
  TJoinTxn JoinTxn;
  TEnlCtxGet EnlCtxGet;
  TEnlCtxRel EnlCtxRel;
  TSvcEnlist SvcEnlist;
} To = {};

// An entry not handed over fails like a library that lost its service.
constexpr int32_t NotForwarded = -1;
} // namespace

// Test control: the routine that serves the entry Name from now on.
FAKE_EXPORT void FAKE_CALL FakeMtsForward(const char* Name, void* Routine) {
  struct {
    const char* Name;
    void** Slot;
  } const Slots[] = {
      {"OraMTSSvcGet", reinterpret_cast<void**>(&To.SvcGet)},
      {"OraMTSSvcRel", reinterpret_cast<void**>(&To.SvcRel)},
      {"OraMTSJoinTxn", reinterpret_cast<void**>(&To.JoinTxn)},
      {"OraMTSEnlCtxGet", reinterpret_cast<void**>(&To.EnlCtxGet)},
      {"OraMTSEnlCtxRel", reinterpret_cast<void**>(&To.EnlCtxRel)},
      {"OraMTSSvcEnlist", reinterpret_cast<void**>(&To.SvcEnlist)},
  };
  for (const auto& S : Slots)
    if (std::strcmp(S.Name, Name) == 0)
      *S.Slot = Routine;
}

FAKE_EXPORT int32_t FAKE_CALL OraMTSSvcGet(unsigned char* u, unsigned char* p, unsigned char* d,
                                           void** svc, void** env, uint32_t flags) {
  return To.SvcGet ? To.SvcGet(u, p, d, svc, env, flags) : NotForwarded;
}
FAKE_EXPORT int32_t FAKE_CALL OraMTSSvcRel(void* svc) {
  return To.SvcRel ? To.SvcRel(svc) : NotForwarded;
}
FAKE_EXPORT int32_t FAKE_CALL OraMTSJoinTxn(void* svc, void* trans) {
  return To.JoinTxn ? To.JoinTxn(svc, trans) : NotForwarded;
}
FAKE_EXPORT int32_t FAKE_CALL OraMTSEnlCtxGet(unsigned char* u, unsigned char* p, unsigned char* d,
                                              void* svc, void* err, uint32_t flags, void** ctx) {
  return To.EnlCtxGet ? To.EnlCtxGet(u, p, d, svc, err, flags, ctx) : NotForwarded;
}
FAKE_EXPORT int32_t FAKE_CALL OraMTSEnlCtxRel(void* ctx) {
  return To.EnlCtxRel ? To.EnlCtxRel(ctx) : NotForwarded;
}
FAKE_EXPORT int32_t FAKE_CALL OraMTSSvcEnlist(void* svc, void* err, void* trans, uint32_t flags) {
  return To.SvcEnlist ? To.SvcEnlist(svc, err, trans, flags) : NotForwarded;
}

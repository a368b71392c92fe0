// tests/oracle/client/FakeExport.h - how the fake client libraries export
// their entries: unmangled, with the calling convention of the call
// interface.
#pragma once

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#define FAKE_CALL __cdecl
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#define FAKE_CALL
#endif

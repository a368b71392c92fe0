// testing/ProviderCalls.h - the kinds of provider calls a test provider can
// inject faults into (testing/ProviderFixture.h offers them to the suites).
#pragma once

namespace renovo {

// pcConnect and pcClose are offered by the SQLite test provider only (a
// connect, and a record set's close once its cursor is closed).
enum TProviderCall { pcPrepare, pcExecute, pcFetch, pcCommit, pcConnect, pcClose, pcCount };

} // namespace renovo

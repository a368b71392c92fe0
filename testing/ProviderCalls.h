// testing/ProviderCalls.h - the kinds of provider calls a test provider can
// inject faults into (testing/ProviderFixture.h offers them to the suites).
#pragma once

namespace renovo {

enum TProviderCall { pcPrepare, pcExecute, pcFetch, pcCommit, pcCount };

} // namespace renovo

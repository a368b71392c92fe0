// rtl/FormatSettings.cpp - the process-wide format settings.
#include "rtl/FormatSettings.h"

namespace renovo {

TFormatSettings FormatSettings;

} // namespace renovo

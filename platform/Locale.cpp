// platform/Locale.cpp - what every OS shares of the locale services: the
// seam that lets tests replace them, and the calls that go through it.
#include "platform/Locale.h"

#include "platform/SeamPrivate.h"

namespace renovo {

TLocaleServices::~TLocaleServices() = default;

static TSeam<TLocaleServices> LocaleServicesSeam;

TLocaleServices& LocaleServices() {
  return LocaleServicesSeam.Get();
}

TLocaleServices* SetLocaleServices(TLocaleServices* Services) {
  return LocaleServicesSeam.Set(Services);
}

String LocaleUpperCase(StringView Text) {
  return LocaleServices().UpperCase(Text);
}

String LocaleLowerCase(StringView Text) {
  return LocaleServices().LowerCase(Text);
}

TLocaleEra LocaleEraOfDate(int Year, int Month, int Day, const char* Locale) {
  return LocaleServices().EraOfDate(Year, Month, Day, Locale);
}

} // namespace renovo

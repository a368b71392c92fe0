// access/UniConnectionString.h - the universal connection's connection
// strings: "Provider Name" read first, then the keys of the bound
// provider's builder (or the default keys without one).
#pragma once

#include "access/CRConnectionString.h"

namespace renovo {

// The connection-string key of ProviderName.
inline constexpr int cpProviderName = -1001;

// Always chains a builder: the provider's class when one is set, else
// TUniConnectionDefStringBuilder.
class TUniConnectionStringBuilder : public TCRConnectionStringBuilder {
  RENOVO_CLASS(TUniConnectionStringBuilder)
public:
  TUniConnectionStringBuilder() = default;
  ~TUniConnectionStringBuilder() override;

  void SetParamValue(TConnectionStringParam* Param, const Variant& Value) override;
  // The provider key keeps its value while the rest is reset: the text
  // loaded next names the provider (none unbinds it), so that a connected
  // connection can take a string of its own provider.
  void ResetToDefaults() override;
  void LoadConnectionString(const String& Value) override;
  // Switches the chained builder to Value (nullptr: the default keys).
  void SetExtStringBuilderClass(TClass Value);
  TClass ExtStringBuilderClass() const { return FExtStringBuilderClass; }
  // The provider named by the items of Value; empty when none is named.
  String ParsedProviderName(const String& Value);

protected:
  void InitParams() override;
  void Init(TGetConnectionStringParamMethod GetPropMethod,
            TSetConnectionStringParamMethod SetPropMethod) override;
  void CreateExtStringBuilder() override;
};

// The keys of a provider without a builder of its own: the base keys, then
// data source, user, password, database and port.
class TUniConnectionDefStringBuilder : public TCRConnectionStringBuilder {
  RENOVO_CLASS(TUniConnectionDefStringBuilder)
public:
  TUniConnectionDefStringBuilder() = default;
  ~TUniConnectionDefStringBuilder() override;

protected:
  void InitParams() override;
};

} // namespace renovo

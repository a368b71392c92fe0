// access/UniConnectionString.cpp - the universal connection-string builders.
#include "access/UniConnectionString.h"

#include "access/CRAccess.h"
#include "access/UniProvider.h"

namespace renovo {

RENOVO_CLASS_IMPL_CREATABLE(TUniConnectionStringBuilder, TCRConnectionStringBuilder)
RENOVO_CLASS_IMPL_CREATABLE(TUniConnectionDefStringBuilder, TCRConnectionStringBuilder)

// ---------------------------------------------------------------------------
// TUniConnectionStringBuilder

TUniConnectionStringBuilder::~TUniConnectionStringBuilder() = default;

void TUniConnectionStringBuilder::InitParams() {
  AddParam(ppHighest, u"Provider Name", {u"ProviderName"}, cpProviderName, cskString,
           Variant(String()));
}

void TUniConnectionStringBuilder::Init(TGetConnectionStringParamMethod GetPropMethod,
                                       TSetConnectionStringParamMethod SetPropMethod) {
  TCRConnectionStringBuilder::Init(std::move(GetPropMethod), std::move(SetPropMethod));
  CreateExtStringBuilder();
}

void TUniConnectionStringBuilder::CreateExtStringBuilder() {
  FExtStringBuilder =
      CreateBuilder(FExtStringBuilderClass ? FExtStringBuilderClass
                                           : TUniConnectionDefStringBuilder::StaticClass(),
                    FGetPropMethod, FSetPropMethod);
}

void TUniConnectionStringBuilder::SetExtStringBuilderClass(TClass Value) {
  if (Value == FExtStringBuilderClass && FExtStringBuilder)
    return;
  FreeExtStringBuilder();
  FExtStringBuilderClass = Value;
  CreateExtStringBuilder();
}

void TUniConnectionStringBuilder::SetParamValue(TConnectionStringParam* Param,
                                                const Variant& Value) {
  if (Param->FCode == cpProviderName) {
    const String Name = Trim(VarToStr(Value));
    if (!Name.empty() && !(UniProviders && UniProviders->GetProvider(Name)))
      CheckProviderRegistered(Name);
    TCRConnectionStringBuilder::SetParamValue(Param, Variant(Name));
    return;
  }
  TCRConnectionStringBuilder::SetParamValue(Param, Value);
}

void TUniConnectionStringBuilder::ResetToDefaults() {}

String TUniConnectionStringBuilder::ParsedProviderName(const String& Value) {
  std::unique_ptr<TStrValueStringList> List = Parse(Value, true);
  String Name;
  for (int I = 0; I < List->Count(); ++I)
    if (IndexOfParamName(ppHighest, List->Keys(I)) >= 0)
      Name = List->Values(I);
  return Trim(Name);
}

void TUniConnectionStringBuilder::LoadConnectionString(const String& Value) {
  // The provider first, so that its builder resets and reads the rest; the
  // provider item is then read again with the same name, which changes
  // nothing.
  const TConnectionStringBuilder* Before = FExtStringBuilder.get();
  ReadParam(Params(IndexOfCode(cpProviderName)), ParsedProviderName(Value));
  if (FExtStringBuilder.get() != Before)
    for (TConnectionStringBuilder* Ext = FExtStringBuilder.get(); Ext;
         Ext = Ext->ExtStringBuilder())
      Ext->ResetToDefaults();
  TCRConnectionStringBuilder::LoadConnectionString(Value);
}

// ---------------------------------------------------------------------------
// TUniConnectionDefStringBuilder

TUniConnectionDefStringBuilder::~TUniConnectionDefStringBuilder() = default;

void TUniConnectionDefStringBuilder::InitParams() {
  TCRConnectionStringBuilder::InitParams();
  AddParam(ppNormal, u"Data Source", {u"Server"}, prServer, cskString, Variant(String()));
  AddParam(ppNormal, u"User ID", {u"User", u"UID", u"User Name", u"UserName"}, prUsername,
           cskString, Variant(String()));
  AddParam(ppNormal, u"Password", {u"PWD"}, prPassword, cskString, Variant(String()));
  AddParam(ppNormal, u"Database", {}, prDatabase, cskString, Variant(String()));
  AddParam(ppNormal, u"Port", {}, prPort, cskInteger, Variant(0));
}

} // namespace renovo

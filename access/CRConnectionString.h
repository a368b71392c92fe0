// access/CRConnectionString.h - connection strings: the description of one
// key, the parser and writer that exchange "name=value;..." texts with an
// owner through two callbacks by key code, and the keys every connection
// knows (login prompt and pooling).
#pragma once

#include "core/CRTypes.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "rtl/Variants.h"

#include <functional>
#include <memory>
#include <vector>

namespace renovo {

RENOVO_DECLARE_EXCEPTION(EConnectionStringError, Exception)

// Keys of higher priority are read and written first.
enum TConnectionStringParamPriotity : uint8_t { ppLowest, ppLow, ppNormal, ppHigh, ppHighest };

// The value kinds of keys: integer, Boolean and string are variant types;
// an enumeration key names its members.
inline constexpr uint16_t cskInteger = varInteger;
inline constexpr uint16_t cskBoolean = varBoolean;
inline constexpr uint16_t cskString = varString;
inline constexpr uint16_t cskEnumeration = 0x1FF;

using TGetConnectionStringParamMethod = std::function<Variant(int PropCode)>;
using TSetConnectionStringParamMethod = std::function<void(int PropCode, const Variant& PropValue)>;

// One key: its name and synonyms, the owner's code, kind, default (Null: no
// default, always written) and the values that are never written.
class TConnectionStringParam : public TObject {
  RENOVO_CLASS(TConnectionStringParam)
public:
  TConnectionStringParam(TConnectionStringParamPriotity APriority, StringView AName,
                         std::vector<String> ASupportedNames, int ACode, uint16_t ADataType,
                         Variant ADefaultValue, Variant ASkipValues = Null(),
                         PTypeInfo ATypeInfo = nullptr, StringView AEnumPrefix = StringView());
  ~TConnectionStringParam() override;

  // NameUpper is in upper case already.
  bool CheckName(StringView NameUpper) const;
  // The text of a value; a string variant is returned as it is.
  String GetAsString(const Variant& Value) const;
  // The value of a text read from a connection string.
  Variant GetAsVariant(const String& Value) const;

  TConnectionStringParamPriotity FPriority;
  String FName;
  String FNameUpper;
  std::vector<String> FSupportedNames;
  std::vector<String> FSupportedNamesUpper;
  int FCode;
  uint16_t FDataType;
  Variant FDefaultValue;
  Variant FSkipValues;
  PTypeInfo FTypeInfo;
  String FEnumPrefix;
};

// Parses and writes connection strings for an owner. It holds no values:
// each key's value is read from and written to the owner through the
// callbacks. A builder may chain another (the extension builder of a
// provider), which reads the items this one leaves.
//
// Builders are made through their class reference (CreateBuilder), so that
// a provider can name its builder class.
class TConnectionStringBuilder : public TObject {
  RENOVO_CLASS(TConnectionStringBuilder)
public:
  TConnectionStringBuilder();
  ~TConnectionStringBuilder() override;
  TConnectionStringBuilder(const TConnectionStringBuilder&) = delete;
  TConnectionStringBuilder& operator=(const TConnectionStringBuilder&) = delete;

  // A builder of Class over the owner's callbacks (both required).
  static std::unique_ptr<TConnectionStringBuilder>
  CreateBuilder(TClass Class, TGetConnectionStringParamMethod GetPropMethod,
                TSetConnectionStringParamMethod SetPropMethod);

  virtual bool SkipParamOnWrite(int Code);
  virtual Variant GetParamValue(TConnectionStringParam* Param);
  virtual void SetParamValue(TConnectionStringParam* Param, const Variant& Value);
  virtual String ValueToText(TConnectionStringParam* Param, const Variant& Value);
  virtual Variant TextToValue(TConnectionStringParam* Param, const String& Value);
  virtual void CheckParsedParam(const String& Name, const String& Value, bool Quoted);
  // Every key with a default receives it.
  virtual void ResetToDefaults();
  virtual void LoadConnectionString(const String& Value);
  virtual void ReadParam(TConnectionStringParam* Param, const String& Value);
  // True consumes an item no key matched; the base consumes none.
  virtual bool ReadUnknownParam(const String& Name, const String& Value);
  virtual void ReadUnknownParams(TStrValueStringList* List);
  virtual void WriteParam(String& ConnectionString, TConnectionStringParam* Param);
  virtual void WriteUnknownParams(String& ConnectionString);
  // Checks what no key read alone shows, once every item is read; the base
  // checks nothing.
  virtual void CheckReadParams();

  // Adds a key, or replaces the key with the same code.
  void AddParam(TConnectionStringParamPriotity Priority, StringView Name,
                std::vector<String> SupportedNames, int Code, uint16_t DataType,
                Variant DefaultValue, PTypeInfo TypeInfo = nullptr,
                StringView EnumPrefix = StringView());
  TConnectionStringParam* Params(int Index) const {
    return static_cast<TConnectionStringParam*>(FParamList->Items(Index));
  }
  int ParamCount() const { return FParamList->Count(); }
  int IndexOfParamName(TConnectionStringParamPriotity Priority, StringView Name) const;
  int IndexOfCode(int Code) const;
  int IndexOfName(StringView Name) const;
  // Own keys first, then the chained builder's; nullptr if none.
  TConnectionStringParam* FindParamByCode(int Code) const;
  TConnectionStringParam* FindParamByName(StringView Name) const;
  // The own keys followed by the chained builders' (not owned by the list).
  std::vector<TConnectionStringParam*> GetFullParamList() const;
  TConnectionStringBuilder* ExtStringBuilder() const { return FExtStringBuilder.get(); }

  // The items of Value as name and value pairs in order. Unless
  // AllowDuplicate, a name given twice raises.
  std::unique_ptr<TStrValueStringList> Parse(const String& Value, bool AllowDuplicate);
  void ReadParams(TStrValueStringList* List);
  void WriteParams(String& ConnectionString);

  String ConnectionString();
  // On failure the previous string is applied again (once) and the error
  // raised.
  void SetConnectionString(const String& Value);

protected:
  // Registers the builder's keys.
  virtual void InitParams() = 0;
  // Binds the callbacks and registers the keys; a builder that always has
  // a chained builder makes it here.
  virtual void Init(TGetConnectionStringParamMethod GetPropMethod,
                    TSetConnectionStringParamMethod SetPropMethod);
  void FreeExtStringBuilder();
  virtual void CreateExtStringBuilder();
  // Resets this builder and the chained ones.
  void ResetAllToDefaults();

  std::unique_ptr<TCRObjectList> FParamList; // of TConnectionStringParam, owned
  TGetConnectionStringParamMethod FGetPropMethod;
  TSetConnectionStringParamMethod FSetPropMethod;
  TClass FExtStringBuilderClass = nullptr;
  std::unique_ptr<TConnectionStringBuilder> FExtStringBuilder;
};

// The keys of every connection (codes -1 to -7).
class TCRConnectionStringBuilder : public TConnectionStringBuilder {
  RENOVO_CLASS(TCRConnectionStringBuilder)
public:
  TCRConnectionStringBuilder() = default;
  ~TCRConnectionStringBuilder() override;
  bool SkipParamOnWrite(int Code) override;
  // A minimum pool size above the maximum.
  void CheckReadParams() override;

protected:
  void InitParams() override;
};

// The codes of the keys every connection knows.
inline constexpr int cpLoginPrompt = -1;
inline constexpr int cpPooling = -2;
inline constexpr int cpConnectionLifetime = -3;
inline constexpr int cpMaxPoolSize = -4;
inline constexpr int cpMinPoolSize = -5;
inline constexpr int cpValidateConnection = -6;
inline constexpr int cpPersistSecurityInfo = -7;

} // namespace renovo

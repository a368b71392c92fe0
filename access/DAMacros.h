// access/DAMacros.h - macros of SQL texts: TMacro, a named piece of text
// that replaces each reference "&Name" before the text goes to the server,
// and TMacros, the collection a statement, data set or script rebuilds from
// its text (Scan) and applies to it (Expand).
#pragma once

#include "core/CRParser.h"
#include "rtl/Collections.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TStream;

// The character that starts a macro reference, for every user of macros.
inline constexpr Char MacroChar = u'&';

// One macro. Changing Value or Active to another value tells the owner of
// the collection (TMacros::OnChange); an equal value changes nothing.
class TMacro : public TCollectionItem {
  RENOVO_CLASS(TMacro)
public:
  explicit TMacro(TCollection* Collection = nullptr);
  ~TMacro() override;

  const String& Name() const { return FName; }
  void SetName(const String& Value) {
    FName = Value;
    FNameHash.Reset();
  }
  // Compared with case.
  const String& Value() const { return FValue; }
  void SetValue(const String& Value);
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  // Value := empty text.
  void Clear() { SetValue(String()); }

  // The value without blanks and control characters around it and without
  // one leading and one trailing single quote. Writing quotes the text
  // (quotes inside it are not doubled).
  String AsString() const;
  void SetAsString(const String& Value);
  // AsString read as a date and time; written quoted in the default format.
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  // The unchanged value read as a number; written without quotes.
  double AsFloat() const;
  void SetAsFloat(double Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);

  // A TMacro source: name, value and Active (one notification).
  void Assign(const TPersistent* Source) override;

protected:
  String GetDisplayName() const override;

private:
  friend class TMacros;
  // FoldNameHash of the name; False when the name is not plain.
  bool NameHash(uint64_t& Hash) const { return FNameHash.Get(FName, Hash); }

  String FName;
  String FValue;
  TFoldedNameHash FNameHash;
  bool FActive = true;
};

// The macros of a text in order of first reference. Owner (not owned) is
// the statement, data set or script that holds the collection; it hears
// about changes through OnChange, with the macro that changed or nullptr
// when the whole collection did, outside BeginUpdate/EndUpdate. One thread.
class TMacros : public TOwnedCollection {
  RENOVO_CLASS(TMacros)
public:
  explicit TMacros(TPersistent* Owner = nullptr);
  ~TMacros() override;

  TMacro* Items(int Index) const { return static_cast<TMacro*>(TCollection::Items(Index)); }
  TMacro* operator[](int Index) const { return Items(Index); }
  // The first macro whose name equals Name in the user's locale's upper
  // case, or nullptr.
  TMacro* FindMacro(StringView Name) const;
  // EDatabaseError SMacroNotFound, naming the owner when it is a component.
  TMacro* MacroByName(StringView Name) const;

  // Rebuilds the list from the references of Text: a macro keeps its
  // spelling, value and Active when its name is still referenced. A text
  // without the macro character clears the list. The owner hears nothing
  // when the list comes out as it was.
  void Scan(const String& Text);
  // Replaces each reference by its macro's value (empty for an inactive
  // macro); a reference to no macro disappears. Quoted strings and comments
  // are left alone.
  void Expand(String& Text) const;
  // The tokens of Text when it is the text Scan walked last or what Expand
  // made of that text last (read with ParserClass; see TLexedText), so that
  // a reader of the same class need not lex it again; else nullptr. Valid
  // until the next Scan or Expand.
  const TLexedText* LexedText(const String& Text) const;
  // Name, value and Active of each macro of Value into the first macro here
  // of that name; the others stay.
  void AssignValues(const TMacros* Value);
  // The same count, and pairwise the same name, value (with case) and
  // Active.
  bool IsEqual(const TMacros* Value) const;

  // The lexer that Scan and Expand use; TSQLParser after creation.
  TSQLParserClass ParserClass() const { return FParserClass; }
  void SetParserClass(TSQLParserClass Value) { FParserClass = Value; }

  // Reads the legacy streamed value "Data" (values and Active flags of the
  // macros already in the list; see DAMacros.cpp). A record naming no macro
  // raises SMacroNotFound; a stream that ends inside a record raises
  // EReadError SMacroDataTruncated. Nothing changes unless every record was
  // read.
  void ReadData(TStream& Stream);

  // The streamed value "MacroData": the macros as a collection of the
  // component stream (Name, Value, and Active when False). Reading replaces
  // the list once every item was read; a malformed stream raises EReadError
  // and changes nothing.
  void WriteMacroData(TStream& Stream) const;
  void ReadMacroData(TStream& Stream);

  using TMacrosChangeEvent = std::function<void(TMacro* Macro)>;
  void SetOnChange(TMacrosChangeEvent Value) { FOnChange = std::move(Value); }

protected:
  // The value of a macro as a reference expands: empty when inactive.
  virtual void GetMacroValue(const TMacro* Macro, String& Value) const;
  // The platform's handling, then the owner is told.
  void Update(TCollectionItem* Item) override;

private:
  // Calls Found(Name, Start, End) for each reference of Text in order
  // (Name a view into Text, Start the 0-based position of the macro
  // character, End the position after the name); every token read goes
  // into Record when given.
  template <class TFound>
  void ForEachReference(const String& Text, TFound&& Found, TLexedText* Record = nullptr) const;

  TSQLParserClass FParserClass;
  // The lexer of the last walk, kept for the next one of the same class.
  mutable std::unique_ptr<TSQLParser> FParser;
  // The references of the text Scan walked last (with the lexer class it
  // used), so that Expand of the same text needs no walk of its own.
  struct TReference {
    int64_t Start;
    int64_t End;
    int Group; // references to one macro share their group, numbered from 0
  };
  // The text Scan walked last with its tokens, and the last expansion of
  // that text with its tokens.
  TLexedText FScanned;
  mutable TLexedText FExpanded;
  TSQLParserClass FScannedClass = nullptr;
  std::vector<TReference> FScannedRefs;
  // The name each group was first referenced by.
  std::vector<String> FScannedNames;
  TMacrosChangeEvent FOnChange;
};

} // namespace renovo

// rtl/StringLists.h - TStrings, the text-line list contract with its
// name=value, delimited-text and whole-text forms, and TStringList, the list
// that stores lines with an optional object each, sorted or not.
#pragma once

#include "rtl/Lists.h"
#include "rtl/Persistent.h"

#include <functional>
#include <vector>

namespace renovo {

// A list of text lines, each with an optional object (not owned here).
//
// Name=value lines: the name is the text before the first NameValueSeparator
// ("=" at creation), the value the text after it; a line without the
// separator has no name and no value. Names and lines compare through
// CompareStrings: the user's locale, letter case aside, unless a descendant
// says otherwise.
//
// Text joins the lines, each followed by LineBreak (sLineBreak, CR LF, at
// creation); setting Text splits at CR, LF and CR LF (or, with another
// LineBreak, at LineBreak alone), and a last line without a break counts.
//
// DelimitedText joins the lines with Delimiter ("," at creation), quoting with
// QuoteChar ("\"", doubled inside) the lines that hold the delimiter, the quote
// or, unless StrictDelimiter, a blank or control character. Reading back,
// without StrictDelimiter, blanks separate items too and are dropped around
// them. CommaText is the same with "," and "\"" and no strict delimiter.
//
// Updates: BeginUpdate/EndUpdate nest; the outermost pair calls
// SetUpdateState, which TStringList turns into one OnChanging and one OnChange.
class TStrings : public TPersistent {
  RENOVO_CLASS(TStrings)
public:
  TStrings() = default;
  ~TStrings() override;

  int Count() const { return GetCount(); }
  String Strings(int Index) const { return Get(Index); }
  void SetStrings(int Index, const String& S) { Put(Index, S); }
  TObject* Objects(int Index) const { return GetObject(Index); }
  void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }

  // Appends (a sorted list places the line in order); returns its index.
  virtual int Add(const String& S);
  virtual int AddObject(const String& S, TObject* AObject);
  virtual void Insert(int Index, const String& S) = 0;
  virtual void InsertObject(int Index, const String& S, TObject* AObject);
  virtual void Put(int Index, const String& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int Index1, int Index2);
  virtual void Move(int CurIndex, int NewIndex);
  // Adds every line of Strings with its object.
  virtual void AddStrings(const TStrings* Strings);
  // A TStrings source: clears this list and adds the source's lines and
  // objects (each through Add, so a descendant's checks apply).
  void Assign(const TPersistent* Source) override;

  // Positions; -1 when absent.
  virtual int IndexOf(StringView S) const;
  virtual int IndexOfName(StringView Name) const;
  int IndexOfObject(const TObject* AObject) const;

  // The name of the line at Index; empty when it has no separator.
  String Names(int Index) const;
  // The value of the first line named Name; empty when there is none.
  String Values(StringView Name) const;
  // Replaces the value of the first line named Name, or appends a line; an
  // empty Value deletes the line.
  void SetValues(StringView Name, StringView Value);
  // The value of the line at Index; empty when it has no separator.
  String ValueFromIndex(int Index) const;
  // Sets the value of the line at Index keeping its name (Index -1 appends a
  // line with an empty name); an empty Value deletes the line.
  void SetValueFromIndex(int Index, StringView Value);

  String Text() const { return GetTextStr(); }
  void SetText(StringView Value) { SetTextStr(Value); }
  String CommaText() const;
  void SetCommaText(StringView Value);
  String DelimitedText() const;
  void SetDelimitedText(StringView Value);

  Char Delimiter() const { return FDelimiter; }
  void SetDelimiter(Char Value) { FDelimiter = Value; }
  Char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(Char Value) { FQuoteChar = Value; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }
  Char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(Char Value) { FNameValueSeparator = Value; }
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(StringView Value) { FLineBreak = String(Value); }

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

protected:
  virtual String Get(int Index) const = 0;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int Index) const;
  virtual String GetTextStr() const;
  virtual void SetTextStr(StringView Value);
  // Adds one line that SetTextStr cut from its text; the base calls Add.
  virtual void AddTextLine(String S);
  // Called by the outermost BeginUpdate (true) and EndUpdate (false).
  virtual void SetUpdateState(bool Updating);
  // Negative, 0 or positive; the base compares in the user's locale, letter
  // case aside.
  virtual int CompareStrings(StringView S1, StringView S2) const;
  // Raises EStringListError with the message of MessageId and Data.
  [[noreturn]] static void Error(int MessageId, int Data);

private:
  // Sets the value of the line at Index (-1: none yet) named Name.
  void StoreValue(int Index, StringView Name, StringView Value);
  String JoinDelimited(Char Delim, Char Quote, bool Strict) const;
  void SplitDelimited(StringView Value, Char Delim, Char Quote, bool Strict);

  String FLineBreak{sLineBreak};
  int FUpdateCount = 0;
  Char FDelimiter = u',';
  Char FQuoteChar = u'"';
  Char FNameValueSeparator = u'=';
  bool FStrictDelimiter = false;
};

class TStringList;
// Compares the lines at Index1 and Index2 of List (negative, 0, positive).
using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

// Lines stored in memory with an object each. Sorted keeps the lines in
// CompareStrings order and places added lines by bisection; Duplicates then
// says what Add does with a line already there (dupIgnore returns the line's
// index and adds nothing, dupError raises EStringListError "String list does
// not allow duplicates"). Insert, Put and Move on a sorted list raise
// EStringListError SSortedListError. CaseSensitive
// (false at creation) switches the comparisons from letter-case-blind to exact,
// both in the user's locale. With OwnsObjects the list frees the objects of
// the lines it deletes, and an object it replaces. OnChanging and OnChange
// fire around every change, once around an update.
class TStringList : public TStrings {
  RENOVO_CLASS(TStringList)
public:
  explicit TStringList(bool OwnsObjects = false) : FOwnsObjects(OwnsObjects) {}
  ~TStringList() override;

  int Add(const String& S) override;
  int AddObject(const String& S, TObject* AObject) override;
  void Insert(int Index, const String& S) override;
  void InsertObject(int Index, const String& S, TObject* AObject) override;
  void Put(int Index, const String& S) override;
  void PutObject(int Index, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  void Move(int CurIndex, int NewIndex) override;
  int IndexOf(StringView S) const override;

  // Bisection in a sorted list: true when S is there, with Index its position
  // (the first of equal lines under dupAccept); false with Index where S would
  // go. Meaningful only while Sorted.
  bool Find(StringView S, int& Index) const;
  // Sorts by CompareStrings (nothing when already Sorted); equal lines may
  // change places.
  virtual void Sort();
  // Sorts by Compare (nothing when already Sorted).
  virtual void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  // Switching on sorts the lines.
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent Value) { FOnChanging = std::move(Value); }

protected:
  String Get(int Index) const override;
  int GetCount() const override { return static_cast<int>(FList.size()); }
  // The lines as stored, without a copy of each through Get.
  String GetTextStr() const override;
  // Cuts the lines as the base does; this class itself, unsorted, writes
  // them over the old lines.
  void SetTextStr(StringView Value) override;
  void AddTextLine(String S) override;
  TObject* GetObject(int Index) const override;
  void SetUpdateState(bool Updating) override;
  int CompareStrings(StringView S1, StringView S2) const override;
  // Every insertion ends here, at a checked Index; a descendant that checks
  // or rewrites the lines it stores overrides it.
  virtual void InsertItem(int Index, String S, TObject* AObject);
  // Fire OnChanging and OnChange outside updates.
  virtual void Changing();
  virtual void Changed();

private:
  struct TStringItem {
    String FString;
    TObject* FObject; // owned only with FOwnsObjects
  };
  void CheckIndex(int Index) const;
  void ExchangeItems(int Index1, int Index2);

  std::vector<TStringItem> FList;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
  TDuplicates FDuplicates = dupIgnore;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
};

} // namespace renovo

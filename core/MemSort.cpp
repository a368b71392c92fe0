// core/MemSort.cpp - the sort order of the in-memory record list: index
// field names parsed into sort columns, record comparison, sorting the list
// by relinking its items, the fetch order restored, and single items kept
// in place after an edit.
#include "core/CRConsts.h"
#include "core/MemData.h"
#include "core/MemFilter.h"
#include "rtl/ScopeExit.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace renovo {

RENOVO_CLASS_IMPL(EInvalidIndexFieldNames, Exception)

[[noreturn]] static void RaiseIndexFormat() {
  throw EInvalidIndexFieldNames(LoadResString(SInvalidIndexFieldNames));
}

// ---------------------------------------------------------------------------
// Index field names

TSortColumn* TMemData::GetIndexField(int Index) const {
  RENOVO_ASSERT(Index >= 0 && Index < IndexFieldCount());
  return const_cast<TSortColumn*>(&FIndexFields[static_cast<size_t>(Index)]);
}

void TMemData::InitSortColumn(TSortColumn& Column) {
  Column.DescendingOrder = false;
  Column.SortType = stCaseSensitive;
}

TCompareOptions TMemData::GetSortOptions(const TSortColumn& Column) {
  return ::renovo::GetSortOptions(Column.SortType);
}

void TMemData::ClearIndexFields() {
  FIndexFields.clear();
  if (FCalcRecBuf2) {
    Marshal::FreeHGlobal(FCalcRecBuf2);
    FCalcRecBuf2 = nullptr;
  }
}

void TMemData::ClearFields() {
  ClearIndexFields();
  TData::ClearFields();
}

void TMemData::SetIndexFieldNames(StringView Value) {
  if (Value == StringView(FIndexFieldNames))
    return;
  FIndexFieldNames = Value;
  if (FActive) {
    ParseIndexFieldNames();
    SortItems();
  } else if (FPrepared) {
    ParseIndexFieldNames();
  }
}

static bool IsSeparator(int Code, const String& Lexem) {
  return Code == TokenSymbol && (Lexem == u"," || Lexem == u";");
}

void TMemData::ParseIndexFieldNames() {
  ClearIndexFields();
  const String Text = Trim(FIndexFieldNames);
  if (Text.empty())
    return;
  TBoolParser Parser(Text);
  Parser.SetQuotedString(true);
  String Lexem;
  int Code = Parser.GetNext(Lexem);
  while (Code != TokenEnd) {
    if (IsSeparator(Code, Lexem)) {
      Code = Parser.GetNext(Lexem);
      continue;
    }
    String Name;
    bool Quoted = false;
    if (Code == TokenIdent || Code == TokenNumber) {
      Name = Lexem;
    } else if (Code == TokenString) {
      Name = Lexem;
      Quoted = true;
    } else if (Code == flBracketOpen) {
      // Inside brackets blanks and quotes are part of the name.
      Parser.SetOmitBlank(false);
      Parser.SetOmitStringQuote(true);
      auto Restore = ScopeExit([&] {
        Parser.SetOmitBlank(true);
        Parser.SetOmitStringQuote(false);
      });
      for (Code = Parser.GetNext(Lexem); Code != flBracketClose; Code = Parser.GetNext(Lexem)) {
        if (Code == TokenEnd)
          RaiseIndexFormat();
        Name += Lexem;
      }
    } else {
      RaiseIndexFormat();
    }
    TFieldDesc* Field = FindField(Name);
    if (!Field && Quoted && Name.size() >= 2) {
      const bool Double = Name.front() == u'"' && Name.back() == u'"';
      const bool Single = Name.front() == u'\'' && Name.back() == u'\'' && Name.size() > 2;
      if (Double || Single) {
        Name = Name.substr(1, Name.size() - 2);
        Field = FindField(Name);
      }
    }
    if (!Field)
      throw EFieldNotFound(FormatRes(SFieldDescNotFound, {Name}));
    TSortColumn Column;
    Column.FieldDesc = Field;
    InitSortColumn(Column);
    bool OrderSeen = false;
    bool TypeSeen = false;
    for (Code = Parser.GetNext(Lexem); Code != TokenEnd && !IsSeparator(Code, Lexem);
         Code = Parser.GetNext(Lexem)) {
      if (Code != TokenIdent)
        RaiseIndexFormat();
      const String Word = UpperCase(Lexem);
      if (Word == u"ASC" || Word == u"DESC") {
        if (OrderSeen)
          RaiseIndexFormat();
        OrderSeen = true;
        Column.DescendingOrder = Word == u"DESC";
      } else if (Word == u"CIS" || Word == u"CS" || Word == u"BIN") {
        if (TypeSeen)
          RaiseIndexFormat();
        TypeSeen = true;
        Column.SortType = Word == u"CIS"  ? stCaseInsensitive
                          : Word == u"CS" ? stCaseSensitive
                                          : stBinary;
      } else {
        RaiseIndexFormat();
      }
    }
    FIndexFields.push_back(Column);
  }
}

// ---------------------------------------------------------------------------
// Comparison

void* TMemData::AllocScratchRecord() {
  void* Buf = Marshal::AllocHGlobal(FRecordSize + FCalcRecordSize);
  std::memset(Buf, 0, static_cast<size_t>(FRecordSize + FCalcRecordSize));
  return Buf;
}

void TMemData::FillCalcScratch(void* RecBuf1, void* RecBuf2) {
  if (!FCalcRecBuf)
    FCalcRecBuf = AllocScratchRecord();
  if (!FCalcRecBuf2)
    FCalcRecBuf2 = AllocScratchRecord();
  if (!FOnGetCachedBuffer)
    return;
  FOnGetCachedBuffer(FCalcRecBuf, RecBuf1);
  FOnGetCachedBuffer(FCalcRecBuf2, RecBuf2);
}

int TMemData::CompareColumns(size_t First, void* RecBuf1, void* RecBuf2) {
  bool CalcFilled = false;
  for (size_t I = First; I < FIndexFields.size(); ++I) {
    const TSortColumn& Column = FIndexFields[I];
    void* Buf1 = RecBuf1;
    void* Buf2 = RecBuf2;
    if (Column.FieldDesc->FieldDescKind() == fdkCalculated) {
      if (!CalcFilled) {
        FillCalcScratch(RecBuf1, RecBuf2);
        CalcFilled = true;
      }
      Buf1 = FCalcRecBuf;
      Buf2 = FCalcRecBuf2;
    }
    const int R = CompareFields(Buf1, Buf2, Column.FieldDesc, GetSortOptions(Column));
    if (R != 0)
      return Column.DescendingOrder ? -R : R;
  }
  return 0;
}

int TMemData::CompareRecords(void* RecBuf1, void* RecBuf2) {
  return CompareColumns(0, RecBuf1, RecBuf2);
}

static bool IsDirectInteger(uint16_t DataType) {
  switch (DataType) {
  case dtInt8:
  case dtInt16:
  case dtInt32:
  case dtInt64:
  case dtBCD:
  case dtUInt8:
  case dtUInt16:
  case dtUInt32:
    return true;
  default:
    return false;
  }
}

bool TMemData::CanCompareDirectly(const TSortColumn& Column, const TCompareOptions& Options) {
  const TFieldDesc* Field = Column.FieldDesc;
  // Read in place, a value is null when its one-byte indicator is 1: a
  // record set that keeps wider indicators tells its nulls itself.
  if (Field->HasParent() || Field->FieldDescKind() == fdkCalculated || GetIndicatorItemSize() != 1)
    return false;
  const uint16_t DataType = Field->DataType();
  if (IsDirectInteger(DataType))
    return true;
  // Text compared byte by byte, as stored: the comparison of the base.
  return Options.Contains(coOrdinalCompare) && !Options.Contains(coPartialKey) &&
         !Options.Contains(coPartialCompare) &&
         (DataType == dtExtAStr ||
          (DataType == dtAStr && !(Field->Fixed() ? FTrimFixedChar : FTrimVarChar)));
}

bool TMemData::ReadsIntegerInPlace(TFieldDesc* Field) {
  if (Field->MappedDataType() != Field->DataType() || !IsDirectInteger(Field->DataType()))
    return false;
  TSortColumn Column;
  Column.FieldDesc = Field;
  return CanCompareDirectly(Column, TCompareOptions());
}

namespace {

// The first column's value of one item, read once before a sort, and the
// item's place in the list before it (which keeps rows with equal keys in
// that order). 16 bytes, so that the sort moves little.
struct TIntegerEntry {
  int64_t Key;
  uint32_t Position;
  uint32_t Null;
};
struct TTextEntry {
  uint64_t Prefix;  // the first 8 bytes, zero-padded, in byte order
  const char* Text; // nullptr: null
  uint32_t Length;
  uint32_t Position;
};

uint64_t TextPrefix(const char* Text, uint32_t Length) {
  uint64_t Prefix = 0;
  for (uint32_t I = 0; I < 8; ++I)
    Prefix = Prefix << 8 | (I < Length ? static_cast<uint8_t>(Text[I]) : 0);
  return Prefix;
}

// Text holds no zero byte, so the padded prefixes order as the texts do as
// far as they reach.
int CompareText(const TTextEntry& A, const TTextEntry& B) {
  if (A.Prefix != B.Prefix)
    return A.Prefix < B.Prefix ? -1 : 1;
  const uint32_t N = std::min(A.Length, B.Length);
  const int R = N ? std::memcmp(A.Text, B.Text, N) : 0;
  if (R != 0)
    return R < 0 ? -1 : 1;
  return A.Length < B.Length ? -1 : (A.Length > B.Length ? 1 : 0);
}

// Sorts words whose low 31 bits are their places in ascending order by
// the bits above: a stable radix sort, 11 bits a pass, that leaves out a
// pass where every word has the same digit.
void SortByHighBits(std::vector<uint64_t>& Words) {
  constexpr int Bits = 11;
  constexpr uint64_t Mask = (uint64_t(1) << Bits) - 1;
  std::vector<uint64_t> Buffer(Words.size());
  std::vector<size_t> Starts(size_t(1) << Bits);
  for (int Shift = 31; Shift < 64; Shift += Bits) {
    std::fill(Starts.begin(), Starts.end(), 0);
    for (uint64_t W : Words)
      ++Starts[(W >> Shift) & Mask];
    if (Starts[(Words.front() >> Shift) & Mask] == Words.size())
      continue;
    size_t Sum = 0;
    for (size_t& Start : Starts)
      Sum += std::exchange(Start, Sum);
    for (uint64_t W : Words)
      Buffer[Starts[(W >> Shift) & Mask]++] = W;
    Words.swap(Buffer);
  }
}

// One column of text, as the comparison of the entries orders it (nulls
// before or after the values, in their places' order; values in the
// direction, equal ones in their places' order): the places 0 to Count - 1
// in sorted order, EntryOf giving each place's entry. The values are spread
// into buckets by the top bits of their prefixes, each bucket then sorted
// on its own: by the whole prefix, the text after it only where prefixes
// are equal (read again then), and the place. Buckets small enough to stay
// in the cache, an 8-byte key for nearly every comparison, and no more
// than the keys held besides the records.
template <typename TEntryOf>
std::vector<uint32_t> SortTextColumn(uint32_t Count, TEntryOf EntryOf, bool Descending,
                                     bool NullBefore) {
  struct TKeyed {
    uint64_t Key; // the prefix, inverted for a descending sort
    uint32_t Position;
  };
  constexpr int Bits = 16; // the first two bytes
  std::vector<TKeyed> Read;
  std::vector<uint32_t> Nulls;
  Read.reserve(Count);
  std::vector<size_t> Starts((size_t(1) << Bits) + 1);
  for (uint32_t I = 0; I < Count; ++I) {
    const TTextEntry E = EntryOf(I);
    if (!E.Text) {
      Nulls.push_back(I);
      continue;
    }
    const uint64_t Key = Descending ? ~E.Prefix : E.Prefix;
    Read.push_back({Key, I});
    ++Starts[(Key >> (64 - Bits)) + 1];
  }
  for (size_t B = 1; B < Starts.size(); ++B)
    Starts[B] += Starts[B - 1];
  std::vector<TKeyed> Keys(Read.size());
  {
    std::vector<size_t> Next(Starts.begin(), Starts.end() - 1);
    for (const TKeyed& K : Read)
      Keys[Next[K.Key >> (64 - Bits)]++] = K;
  }
  const auto Less = [&](const TKeyed& A, const TKeyed& B) {
    if (A.Key != B.Key)
      return A.Key < B.Key;
    const int R = CompareText(EntryOf(A.Position), EntryOf(B.Position));
    if (R != 0)
      return Descending ? R > 0 : R < 0;
    return A.Position < B.Position;
  };
  for (size_t B = 0; B + 1 < Starts.size(); ++B)
    if (Starts[B + 1] - Starts[B] > 1)
      std::sort(Keys.begin() + static_cast<std::ptrdiff_t>(Starts[B]),
                Keys.begin() + static_cast<std::ptrdiff_t>(Starts[B + 1]), Less);
  std::vector<uint32_t> Order;
  Order.reserve(Count);
  if (NullBefore)
    Order.insert(Order.end(), Nulls.begin(), Nulls.end());
  for (const TKeyed& K : Keys)
    Order.push_back(K.Position);
  if (!NullBefore)
    Order.insert(Order.end(), Nulls.begin(), Nulls.end());
  return Order;
}

// Reading ahead of a walk over items scattered in memory.
inline void Prefetch(const void* P) {
#if defined(__GNUC__)
  __builtin_prefetch(P);
#else
  (void)P;
#endif
}

} // namespace

void TMemData::CollectItems(std::vector<PItemHeader>& Items, bool SaveOrder) {
  Items.reserve(static_cast<size_t>(std::max(FRecordCount, 0)));
  int32_t No = 0;
  for (PItemHeader I = FirstItem; I; I = I->Next) {
    Items.push_back(I);
    if (SaveOrder)
      I->SavedOrder = ++No;
  }
}

void TMemData::SortByIndexFields(std::vector<PItemHeader>& Items, bool SaveOrder) {
  const TSortColumn& First = FIndexFields.front();
  const TCompareOptions Options = GetSortOptions(First);
  const bool Direct = CanCompareDirectly(First, Options);
  const uint16_t DataType = First.FieldDesc->DataType();
  const bool Text = Direct && !IsDirectInteger(DataType);
  const size_t Offset = static_cast<size_t>(First.FieldDesc->Offset());
  const size_t Indicator = static_cast<size_t>(FDataSize + First.FieldDesc->FieldNo() - 1);
  const size_t Length = First.FieldDesc->Length();
  const bool Descending = First.DescendingOrder;
  // Where a null stands against a value, in the sort's direction.
  const bool NullBefore = Options.Contains(coInvertNullOrder) == Descending;
  const bool MoreColumns = FIndexFields.size() > 1;
  auto Rec = [&](uint32_t Position) { return TBlockManager::GetRecordPtr(Items[Position]); };
  // The columns after the first, then the place before the sort.
  auto Rest = [&](uint32_t A, uint32_t B) {
    if (MoreColumns) {
      const int R = CompareColumns(1, Rec(A), Rec(B));
      if (R != 0)
        return R < 0;
    }
    return A < B;
  };
  auto Reorder = [&](const auto& Entries) {
    std::vector<PItemHeader> Sorted(Items.size());
    for (size_t I = 0; I < Entries.size(); ++I)
      Sorted[I] = Items[Entries[I].Position];
    Items.swap(Sorted);
  };

  if (Direct && !Text && DataType != dtInt64 && DataType != dtBCD) {
    SortBySmallIntegers(Items, SaveOrder, DataType, Offset, Indicator, Descending, NullBefore);
    return;
  }
  CollectItems(Items, SaveOrder);

  if (Text) {
    // The first column's text of the item at Position.
    auto EntryOf = [&](uint32_t Position) {
      const auto* R = static_cast<const char*>(Rec(Position));
      TTextEntry E;
      E.Position = Position;
      E.Text = nullptr;
      E.Length = 0;
      E.Prefix = 0;
      if (R[Indicator] == 1)
        return E;
      if (DataType == dtExtAStr) {
        const char* Heap;
        std::memcpy(&Heap, R + Offset, sizeof Heap);
        E.Text = Heap ? Heap : "";
        E.Length = static_cast<uint32_t>(std::strlen(E.Text));
      } else {
        E.Text = R + Offset;
        E.Length = static_cast<uint32_t>(strnlen(E.Text, Length));
      }
      E.Prefix = TextPrefix(E.Text, E.Length);
      return E;
    };
    if (!MoreColumns) {
      const std::vector<uint32_t> Order =
          SortTextColumn(static_cast<uint32_t>(Items.size()), EntryOf, Descending, NullBefore);
      std::vector<PItemHeader> Sorted(Items.size());
      for (size_t I = 0; I < Order.size(); ++I)
        Sorted[I] = Items[Order[I]];
      Items.swap(Sorted);
      return;
    }
    std::vector<TTextEntry> Entries(Items.size());
    for (size_t I = 0; I < Items.size(); ++I)
      Entries[I] = EntryOf(static_cast<uint32_t>(I));
    std::sort(Entries.begin(), Entries.end(), [&](const TTextEntry& A, const TTextEntry& B) {
      if (!A.Text || !B.Text) {
        if (A.Text || B.Text)
          return !A.Text == NullBefore;
      } else if (const int R = CompareText(A, B); R != 0) {
        return Descending ? R > 0 : R < 0;
      }
      return Rest(A.Position, B.Position);
    });
    Reorder(Entries);
    return;
  }

  std::vector<TIntegerEntry> Entries(Items.size());
  for (size_t I = 0; I < Items.size(); ++I) {
    TIntegerEntry& E = Entries[I];
    E.Position = static_cast<uint32_t>(I);
    E.Key = 0;
    E.Null = 0;
    if (!Direct)
      continue;
    const auto* R = static_cast<const uint8_t*>(Rec(static_cast<uint32_t>(I)));
    E.Null = R[Indicator] == 1;
    if (!E.Null)
      E.Key = ReadStoredInteger(R + Offset, DataType);
  }
  if (Direct)
    std::sort(Entries.begin(), Entries.end(), [&](const TIntegerEntry& A, const TIntegerEntry& B) {
      if (A.Null != B.Null)
        return (A.Null != 0) == NullBefore;
      if (A.Key != B.Key)
        return Descending ? A.Key > B.Key : A.Key < B.Key;
      return Rest(A.Position, B.Position);
    });
  else
    std::sort(Entries.begin(), Entries.end(), [&](const TIntegerEntry& A, const TIntegerEntry& B) {
      const int R = CompareColumns(0, Rec(A.Position), Rec(B.Position));
      return R != 0 ? R < 0 : A.Position < B.Position;
    });
  Reorder(Entries);
}

// A first column of at most 32 bits, the usual case: its value (nulls and
// the direction folded in) and the place before the sort make one 64-bit
// word, and the words sort as plain numbers.
void TMemData::SortBySmallIntegers(std::vector<PItemHeader>& Items, bool SaveOrder,
                                   uint16_t DataType, size_t Offset, size_t Indicator,
                                   bool Descending, bool NullBefore) {
  // Values from -2^31 to 2^32 - 1 biased to 1 .. 3 * 2^31; nulls 0 or the
  // top of the 33 bits. Places take the low 31 bits: a list holds fewer
  // items than that, as its record numbers are 32-bit.
  constexpr uint64_t Top = (uint64_t(1) << 33) - 1;
  std::vector<uint64_t> Words;
  Items.reserve(static_cast<size_t>(std::max(FRecordCount, 0)));
  Words.reserve(Items.capacity());
  uint64_t I = 0;
  for (PItemHeader Item = FirstItem; Item; Item = Item->Next, ++I) {
    Items.push_back(Item);
    if (SaveOrder)
      Item->SavedOrder = static_cast<int32_t>(I + 1);
    const auto* R = static_cast<const uint8_t*>(TBlockManager::GetRecordPtr(Item));
    uint64_t Key;
    if (R[Indicator] == 1)
      Key = NullBefore ? 0 : Top;
    else {
      Key = static_cast<uint64_t>(ReadStoredInteger(R + Offset, DataType) + (int64_t(1) << 31) + 1);
      if (Descending)
        Key = Top - Key;
    }
    Words.push_back(Key << 31 | I);
  }
  constexpr uint64_t PositionMask = (uint64_t(1) << 31) - 1;
  if (FIndexFields.size() == 1) {
    SortByHighBits(Words);
  } else {
    std::sort(Words.begin(), Words.end(), [&](uint64_t A, uint64_t B) {
      if ((A ^ B) > PositionMask)
        return A < B;
      const int R = CompareColumns(1, TBlockManager::GetRecordPtr(Items[A & PositionMask]),
                                   TBlockManager::GetRecordPtr(Items[B & PositionMask]));
      return R != 0 ? R < 0 : A < B;
    });
  }
  // The items in the new order, gathered through the words' own memory.
  static_assert(sizeof(uint64_t) >= sizeof(PItemHeader));
  for (uint64_t& W : Words)
    W = reinterpret_cast<uintptr_t>(Items[W & PositionMask]);
  for (size_t N = 0; N < Words.size(); ++N)
    Items[N] = reinterpret_cast<PItemHeader>(static_cast<uintptr_t>(Words[N]));
}

// ---------------------------------------------------------------------------
// Sorting

void TMemData::RelinkItems(const std::vector<PItemHeader>& Items) {
  // Relinked and numbered in one walk: visible items 1 to n, hidden ones 0.
  FRecordNoCache.clear();
  FRecordNoOffset = 0;
  int32_t No = 0;
  PItemHeader Prev = nullptr;
  const size_t Count = Items.size();
  for (size_t I = 0; I < Count; ++I) {
    if (I + 8 < Count)
      Prefetch(Items[I + 8]);
    PItemHeader Item = Items[I];
    Item->Prev = Prev;
    if (Prev)
      Prev->Next = Item;
    const bool Omit =
        Item->FilterResult == fsNotChecked ? OmitRecord(Item) : Item->FilterResult == fsOmitted;
    Item->Order = Omit ? 0 : ++No;
    Prev = Item;
  }
  Prev->Next = nullptr;
  FirstItem = Items.front();
  LastItem = Items.back();
  FRecordCount = No;
}

// Positive saved positions ascending; items without one (added after the
// save) after them, the greater value first, equal ones in list order.
static bool SavedOrderLess(PItemHeader A, PItemHeader B) {
  const int32_t X = A->SavedOrder;
  const int32_t Y = B->SavedOrder;
  if (X > 0 && Y > 0)
    return X < Y;
  if (X > 0 || Y > 0)
    return X > 0;
  return X > Y;
}

void TMemData::SortItems() {
  if ((FIndexFields.empty() && !FOrderSaved) || !FirstItem)
    return;
  // Every item's place, hidden ones included, is saved by the first sort,
  // so that clearing the sort puts each row back where it was fetched.
  std::vector<PItemHeader> Items;
  if (!FIndexFields.empty()) {
    const bool Save = !FOrderSaved;
    FOrderSaved = true;
    SortByIndexFields(Items, Save);
  } else {
    CollectItems(Items, false);
    std::stable_sort(Items.begin(), Items.end(), SavedOrderLess);
    FOrderSaved = false;
  }
  RelinkItems(Items);
}

void TMemData::SwapAdjacent(PItemHeader A, PItemHeader B) {
  // A stands right before B; afterwards B stands right before A.
  PItemHeader Before = A->Prev;
  PItemHeader After = B->Next;
  B->Prev = Before;
  B->Next = A;
  A->Prev = B;
  A->Next = After;
  if (Before)
    Before->Next = B;
  else
    FirstItem = B;
  if (After)
    After->Prev = A;
  else
    LastItem = A;
}

bool TMemData::ReorderItem(PItemHeader Item, int Direction) {
  if (!Item || Direction == 0 || FIndexFields.empty())
    return false;
  bool Moved = false;
  void* Rec = TBlockManager::GetRecordPtr(Item);
  if (Direction < 0) {
    while (Item->Prev && CompareRecords(Rec, TBlockManager::GetRecordPtr(Item->Prev)) < 0) {
      SwapAdjacent(Item->Prev, Item);
      Moved = true;
    }
  } else {
    while (Item->Next && CompareRecords(Rec, TBlockManager::GetRecordPtr(Item->Next)) > 0) {
      SwapAdjacent(Item, Item->Next);
      Moved = true;
    }
  }
  if (Moved)
    FRecordNoCache.clear();
  return Moved;
}

} // namespace renovo

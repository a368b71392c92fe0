// oracle/provider/OraRecordSetPieces.cpp - LONG and LONG RAW columns of the
// Oracle record set: in the OCI 8 block fetch OCI asks a callback for a place
// for each piece of each row's value; in the OCI 7.3 call style the rows come
// one by one and each fetch that wants a piece is answered with one. Either
// way the place is a new piece of the row's blob, so a value of any length
// arrives whole.
#include "core/CRConsts.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"

namespace renovo {

// Client versions that read the indicator of a dynamic define from a place
// moved forward by two bytes a row; the callback moves it back.
constexpr int ShiftedIndicatorFrom = 8160;
constexpr int ShiftedIndicatorTo = 8999;

void TOCIRecordSet::DefineLongField(TFieldDesc* Field) {
  // The OCI 7.3 call style reads such columns row by row, which this record
  // set does not do.
  if (OCICommand()->FOCICallStyle != OCI80)
    RaiseError(LoadResString(SDataTypeNotSupported));
  ub2 CharsetId = 0;
  if (Field->DataType() == dtWideMemo)
    CharsetId = OCI_UTF16ID;
  else if (Field->DataType() == dtMemo)
    CharsetId = static_cast<ub2>(OCIConnection()->CharsetId());
  OCICommand()->DefineDynamic8(Field, this, CharsetId, &LongPieceCallback);
}

sb4 RENOVO_OCI_CALL TOCIRecordSet::LongPieceCallback(void* Context, OCIDefine* Define, ub4 Row,
                                                     void** Buffer, ub4** Length, ub1* Piece,
                                                     void** Indicator, ub2** ReturnCode) {
  // Runs inside the call table: nothing may be thrown through it.
  try {
    auto* Rs = static_cast<TOCIRecordSet*>(Context);
    TFieldDesc* Field = nullptr;
    for (int I = 0; I < Rs->Fields()->Count() && !Field; ++I)
      if (Rs->Fields()->Items(I)->Handle() == Define)
        Field = Rs->Fields()->Items(I);
    RENOVO_ASSERT(Field && Rs->FFillingBlock && Row < Rs->FFillingBlock->ItemCount);
    void* Rec = TBlockManager::GetRecordPtr(Rs->BlockMan()->BlockItem(Rs->FFillingBlock, Row));
    TBlob* Blob = Rs->GetBlob(Field, Rec);
    PPieceHeader New = nullptr;
    TBlob::AllocPiece(New, Blob->PieceSize());
    New->Used = New->Size;
    Blob->AppendPiece(New);
    *Buffer = PieceData(New);
    *Length = reinterpret_cast<ub4*>(PieceUsedPtr(New));
    auto* Ind = reinterpret_cast<uint8_t*>(Rs->IndicatorOf(Field, Rec));
    const int Version = Rs->OCICommand()->OCISvcCtx()->Home()->OCIVersion();
    if (Version >= ShiftedIndicatorFrom && Version <= ShiftedIndicatorTo)
      Ind -= 2 * Row;
    *Indicator = Ind;
    *Piece = OCI_NEXT_PIECE;
    Rs->FPieceReturnCode = 0;
    *ReturnCode = &Rs->FPieceReturnCode;
    return OCI_CONTINUE;
  } catch (...) {
    return OCI_ERROR;
  }
}

void TOCIRecordSet::FinishLongFields(PBlockHeader Block, int Rows) {
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (Field->HasParent() || Field->FieldDescKind() != fdkData || Field->ActualFieldNo() < 0 ||
        !IsLongField(Field))
      continue;
    for (int Row = 0; Row < Rows; ++Row) {
      void* Rec = TBlockManager::GetRecordPtr(BlockMan()->BlockItem(Block, Row));
      // The last piece offered may have stayed empty (a null value, a value
      // ending on a piece boundary).
      TBlob* Blob = GetBlob(Field, Rec);
      if (*IndicatorOf(Field, Rec) == -1)
        Blob->Clear();
      else
        Blob->Defrag(-1);
    }
  }
}

// ---------------------------------------------------------------------------
// The OCI 7.3 row-by-row fetch

bool TOCIRecordSet::PieceFetch() {
  if (OCICommand()->FOCICallStyle != OCI73)
    return false;
  for (int I = 0; I < Fields()->Count(); ++I) {
    TFieldDesc* Field = Fields()->Items(I);
    if (!Field->HasParent() && Field->FieldDescKind() == fdkData && Field->ActualFieldNo() >= 0 &&
        IsLongField(Field))
      return true;
  }
  return false;
}

int TOCIRecordSet::FetchRowsPiecewise(PBlockHeader Block) {
  TOCICommand* Command = OCICommand();
  TBlockManager* Man = BlockMan();
  int Rows = 0;
  for (; Rows < Block->ItemCount; ++Rows) {
    auto* Rec = static_cast<uint8_t*>(TBlockManager::GetRecordPtr(Man->BlockItem(Block, Rows)));
    uint8_t* SlotRow =
        FFetchBuffer ? static_cast<uint8_t*>(FFetchBuffer) + Rows * FFetchBufferSize : nullptr;
    // Each row has its own places: every column is defined for it alone.
    for (int I = 0; I < Fields()->Count(); ++I) {
      auto* Field = static_cast<TOCIFieldDesc*>(Fields()->Items(I));
      if (Field->HasParent() || Field->FieldDescKind() != fdkData || Field->ActualFieldNo() < 0)
        continue;
      int16_t* Indicator = IndicatorOf(Field, Rec);
      if (IsLongField(Field))
        Command->DefineDynamic7(Field, Indicator);
      else if (Field->FetchBufferOffset() >= 0)
        Command->DefineData(Field, SlotRow + Field->FetchBufferOffset(), 0, 0, 0, nullptr,
                            Indicator);
      else
        Command->DefineData(Field, Rec + Field->Offset(), 0, 0, 0, nullptr, Indicator);
    }
    sword Status = Command->FetchRow();
    while (Status == OCI_NEED_DATA)
      Status = ReceiveLongPiece(Rec);
    if (Status == OCI_NO_DATA)
      break;
  }
  return Rows;
}

sword TOCIRecordSet::ReceiveLongPiece(void* Rec) {
  TOCICommand* Command = OCICommand();
  void* Handle = nullptr;
  ub1 Piece = 0;
  ub1 Mode = 0;
  ub4 Iteration = 0;
  ub4 Index = 0;
  Command->GetPI(Handle, Piece, Mode, Iteration, Index);
  // The context the column was defined with: its field, compared only.
  TFieldDesc* Field = nullptr;
  for (int I = 0; I < Fields()->Count() && !Field; ++I)
    if (Fields()->Items(I) == Handle && IsLongField(Fields()->Items(I)))
      Field = Fields()->Items(I);
  if (!Field)
    AssertionFailed(nullptr, __FILE__, __LINE__);
  // The piece is the blob's before the library writes into it; its used
  // size is the room offered, and then the bytes that came.
  TBlob* Blob = GetBlob(Field, Rec);
  PPieceHeader New = nullptr;
  TBlob::AllocPiece(New, Blob->PieceSize());
  New->Used = New->Size;
  Blob->AppendPiece(New);
  Command->SetPI(Handle, OCI_HTYPE_DEFINE, IndicatorOf(Field, Rec),
                 *reinterpret_cast<ub4*>(PieceUsedPtr(New)), PieceData(New), Piece);
  return Command->FetchRow();
}

} // namespace renovo

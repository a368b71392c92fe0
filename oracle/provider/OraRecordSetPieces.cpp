// oracle/provider/OraRecordSetPieces.cpp - LONG and LONG RAW columns of the
// Oracle record set in the block fetch: OCI asks a callback for a place for
// each piece of each row's value, and the callback hands it a new piece of
// the row's blob, so a value of any length arrives whole.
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

} // namespace renovo

// oracle/provider/OraCommandPieces.cpp - LONG and LONG RAW parameters the
// client library asks for by polling after an execution: the piece
// information calls, the exchange of the OCI 8 and of the OCI 7.3 call
// style, and the warning when the OCI 7.3 library's requests and the
// parameters do not match.
//
// OCI 8 binds LONG parameters with callbacks, so the library polls only when
// a bind was made for data at execution without them; then each request
// names the bind, its direction and the piece wanted. The OCI 7.3 library
// asks for the input values in the order of the parameters, then for the
// output values; a mismatch is not an error: the user is warned, the
// exchange is completed with empty pieces or the data dropped, and the
// execution goes on.
#include "oracle/client/OCIConstants.h"
#include "oracle/client/OraConsts.h"
#include "oracle/provider/OraClassesUni.h"
#include "oracle/provider/OraCursorUni.h"
#include "oracle/provider/OraDataTypes.h"
#include "oracle/provider/OraParamsUni.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

namespace {

// The scratch buffer of empty pieces and of output data nobody takes.
constexpr ub4 ScratchSize = 101;
// What the OCI 7.3 exchange receives at a time when it drops the data.
constexpr ub4 DroppedPieceSize = 100;
// The OCI 8 directions of a polled bind.
constexpr ub1 PieceModeInput = 1;
constexpr ub1 PieceModeOutput = 2;

// The blob of element Index of a LONG parameter, made when missing.
TBlob* BlobOf(TOraParamDesc* Param, int Index) {
  auto* Blob = dynamic_cast<TBlob*>(Param->EnsureItemObject(Index));
  RENOVO_ASSERT(Blob);
  return Blob;
}

bool SendsLong(TOraParamDesc* Param) {
  const TParamDirection D = Param->GetParamType();
  return IsLongKind(Param->GetDataType()) && !Param->GetNull() &&
         (D == pdInput || D == pdInputOutput);
}

bool ReceivesLong(TOraParamDesc* Param) {
  const TParamDirection D = Param->GetParamType();
  return IsLongKind(Param->GetDataType()) && (D == pdOutput || D == pdInputOutput || D == pdResult);
}

} // namespace

void TOCICommand::ShowPieceWarning(const String& Text) {
  ShowWarning(LoadResString(SPieceWarningCaption), Text);
}

void TOCICommand::GetPI(void*& Handle, ub1& Piece, ub1& Mode, ub4& Iteration, ub4& Index) {
  TOCIConnection* Connection = OCIConnection();
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  Handle = nullptr;
  Mode = 0;
  if (FOCICallStyle == OCI73) {
    Check(API7().ogetpi(FCursorRef->GetCDA(), &Piece, &Handle, &Iteration, &Index));
    return;
  }
  ub4 HType = 0;
  ub1 Direction = 0;
  Check(FOCISvcCtx->OCI8()->OCIStmtGetPieceInfo(FCursorRef->GetOCIStmt(), FOCISvcCtx->hOCIError(),
                                                &Handle, &HType, &Direction, &Iteration, &Index,
                                                &Piece));
  if (Direction == PieceModeInput || Direction == PieceModeOutput)
    Mode = Direction;
}

void TOCICommand::SetPI(void* Handle, ub4 HType, const void* Ind, ub4& BufLen, void* Buf,
                        ub1 Piece) {
  TOCIConnection* Connection = OCIConnection();
  Connection->Lock();
  auto Unlock = ScopeExit([&] { Connection->Release(); });
  if (FOCICallStyle == OCI73)
    Check(API7().osetpi(FCursorRef->GetCDA(), Piece, Buf, &BufLen));
  else
    Check(FOCISvcCtx->OCI8()->OCIStmtSetPieceInfo(Handle, HType, FOCISvcCtx->hOCIError(), Buf,
                                                  &BufLen, Piece, Ind, nullptr));
}

// ---------------------------------------------------------------------------
// OCI 8

sword TOCICommand::ReceivePieces(TOraParamDesc* Param, int Element, void*& Handle, ub1& Piece,
                                 ub1& Mode, ub4& Iteration, ub4& Index, const void* Ind,
                                 sword More) {
  TBlob* Blob = BlobOf(Param, Element);
  Blob->Clear();
  for (;;) {
    // The piece is in the blob before the library writes into it, so that a
    // failure leaves nothing unowned.
    PPieceHeader Next = nullptr;
    TBlob::AllocPiece(Next, Blob->PieceSize());
    Blob->AppendPiece(Next);
    ub4 Length = static_cast<ub4>(Next->Size);
    SetPI(Handle, OCI_HTYPE_BIND, Ind, Length, PieceData(Next), Piece);
    const sword Status = InternalExecute(OCI_DEFAULT, 0);
    Next->Used = static_cast<int32_t>(std::min<ub4>(Length, static_cast<ub4>(Next->Size)));
    if (Next->Used < Next->Size)
      Blob->CompressPiece(Next);
    if (Status != More)
      return Status;
    GetPI(Handle, Piece, Mode, Iteration, Index);
    if (Piece != OCI_NEXT_PIECE)
      return Status;
  }
}

sword TOCICommand::ExchangePieces8(sword Status) {
  ub1 Scratch[ScratchSize];
  void* Handle = nullptr;
  ub1 Piece = 0, Mode = 0;
  ub4 Iteration = 0, Index = 0;
  GetPI(Handle, Piece, Mode, Iteration, Index);
  while (Status != OCI_SUCCESS) {
    TOraParamDesc* Param = ParamOfBind(Handle);
    const int Element = static_cast<int>(Iteration);
    if (Mode == PieceModeInput) {
      PPieceHeader Next = BlobOf(Param, Element)->FirstPiece();
      if (!Next) { // an empty value: one empty last piece
        ub4 Length = 0;
        SetPI(Handle, OCI_HTYPE_BIND, nullptr, Length, Scratch, OCI_LAST_PIECE);
        Status = InternalExecute(OCI_DEFAULT, 0);
        if (Status != OCI_SUCCESS)
          GetPI(Handle, Piece, Mode, Iteration, Index);
        continue;
      }
      for (; Next; Next = Next->Next) {
        ub4 Length = static_cast<ub4>(Next->Used);
        SetPI(Handle, OCI_HTYPE_BIND, nullptr, Length, PieceData(Next),
              Next->Next ? Piece : OCI_LAST_PIECE);
        Status = InternalExecute(OCI_DEFAULT, 0);
        if (Status == OCI_SUCCESS)
          break;
        GetPI(Handle, Piece, Mode, Iteration, Index);
        if (Piece != OCI_NEXT_PIECE)
          break; // the next value, or a new pass
      }
    } else {
      RENOVO_ASSERT(Mode == PieceModeOutput);
      Status = ReceivePieces(Param, Element, Handle, Piece, Mode, Iteration, Index,
                             Param->IndicatorPtr() + (Param->GetArraySize() > 1 ? Element : 0),
                             OCI_NEED_DATA);
    }
  }
  return Status;
}

// ---------------------------------------------------------------------------
// OCI 7.3

sword TOCICommand::ExchangePieces7(sword Status) {
  ub1 Scratch[ScratchSize];
  void* Handle = nullptr;
  ub1 Piece = 0, Mode = 0;
  ub4 Iteration = 0, Index = 0;
  // An empty last piece, to end a value the parameters have no data for.
  auto SendEmpty = [&] {
    GetPI(Handle, Piece, Mode, Iteration, Index);
    ub4 Length = 0;
    SetPI(Handle, OCI_HTYPE_BIND, nullptr, Length, Scratch, OCI_LAST_PIECE);
    Status = InternalExecute(OCI_DEFAULT, 0);
  };

  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(I));
    if (!SendsLong(Param))
      continue;
    if (Status != Oci7NextPieceIn) {
      ShowPieceWarning(LoadResString(SPieceTooManyInput));
      break;
    }
    PPieceHeader Next = BlobOf(Param, 0)->FirstPiece();
    if (!Next) {
      SendEmpty();
      continue;
    }
    GetPI(Handle, Piece, Mode, Iteration, Index);
    for (; Next; Next = Next->Next) {
      ub4 Length = static_cast<ub4>(Next->Used);
      SetPI(Handle, OCI_HTYPE_BIND, nullptr, Length, PieceData(Next),
            Next->Next ? Piece : OCI_LAST_PIECE);
      Status = InternalExecute(OCI_DEFAULT, 0);
      if (Status != Oci7NextPieceIn || !Next->Next)
        break;
      GetPI(Handle, Piece, Mode, Iteration, Index);
      if (Piece != OCI_NEXT_PIECE)
        break;
    }
  }
  if (Status == Oci7NextPieceIn) {
    ShowPieceWarning(LoadResString(SPieceNotEnoughInput));
    while (Status == Oci7NextPieceIn)
      SendEmpty();
  }

  for (int I = 0; I < FParams->Count(); ++I) {
    auto* Param = static_cast<TOraParamDesc*>(FParams->GetItems(I));
    if (!ReceivesLong(Param))
      continue;
    if (Status != Oci7NextPieceOut) {
      ShowPieceWarning(LoadResString(SPieceTooManyOutput));
      break;
    }
    GetPI(Handle, Piece, Mode, Iteration, Index);
    Status =
        ReceivePieces(Param, 0, Handle, Piece, Mode, Iteration, Index, nullptr, Oci7NextPieceOut);
    Param->SetItemNull(0, BlobOf(Param, 0)->Size() == 0);
  }
  if (Status == Oci7NextPieceOut) {
    ShowPieceWarning(LoadResString(SPieceNotEnoughOutput));
    while (Status == Oci7NextPieceOut) {
      GetPI(Handle, Piece, Mode, Iteration, Index);
      ub4 Length = DroppedPieceSize;
      SetPI(Handle, OCI_HTYPE_BIND, nullptr, Length, Scratch, Piece);
      Status = InternalExecute(OCI_DEFAULT, 0);
    }
  }
  ub4 Length = 0;
  SetPI(nullptr, OCI_HTYPE_BIND, nullptr, Length, nullptr, OCI_LAST_PIECE);
  return Status;
}

} // namespace renovo

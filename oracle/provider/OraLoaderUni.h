// oracle/provider/OraLoaderUni.h - the Oracle loader: rows put value by
// value into the client library's direct-path column array, or into a
// prepared array INSERT of 100 rows per execution.
#pragma once

#include "access/CRAccess.h"
#include "oracle/client/OCITypes.h"
#include "rtl/FormatSettings.h"

#include <functional>
#include <memory>
#include <vector>

namespace renovo {

class TOCIConnection;
class TOCICommand;
class TOCISvcCtx;

// What the loader does with a row the server rejected.
enum _TDPErrorAction : uint8_t { _dpAbort, _dpFail, _dpIgnore };
// Asked when a row fails to load: the error, the failing column, the row's
// index among the rows put (from 0, where PutColumnData counts from 1).
using _TDPErrorEvent = std::function<void(const Exception& E, TCRLoaderColumn* Column,
                                          _TDPErrorAction& Action, int Row)>;

// One column of the target table, with the Oracle external type and date
// format used for it.
class TOCILoaderColumn : public TCRLoaderColumn {
  RENOVO_CLASS(TOCILoaderColumn)
public:
  TOCILoaderColumn();
  ~TOCILoaderColumn() override;

  // A date or time kind stays when Value is one too.
  void UpdateDataType(uint16_t Value) override;

  int ColumnType() const { return FColumnType; }
  const String& DateFormat() const { return FDateFormat; }
  void SetDateFormat(const String& Value) { FDateFormat = Value; }
  bool IsNational() const { return FIsNational; }
  void SetIsNational(bool Value) { FIsNational = Value; }
  bool IsLob() const { return FIsLob; }
  // Byte offset of the column inside one row of the direct-path buffer.
  int Offset() const { return FOffset; }
  // Whether its texts travel as UTF-16 (character set 1000).
  bool UTF16() const { return FUTF16; }

private:
  friend class TOCILoader;

  int FColumnType = 0;
  String FDateFormat;
  bool FIsNational = false;
  bool FIsLob = false;
  int FOffset = 0;
  bool FUTF16 = false;
};

// The loader. With DirectPath (1059, the default) the rows are formatted
// into one native buffer, handed to the client library's direct-path column
// array by address, converted to a stream and loaded without SQL; Direct
// mode refuses it (SDirectPathInDirect) before any call. With it off the
// rows go through "INSERT INTO table(columns) VALUES (:names)", executed
// once per 100 rows with auto-commit. Numbers put into text columns are
// written with the session's decimal character, never with the process's
// settings; 64-bit integers and decimals travel as Oracle NUMBER bytes and
// time stamps as text with nanoseconds and zone, so no digit is lost.
class TOCILoader : public TCRLoader {
  RENOVO_CLASS(TOCILoader)
  RENOVO_PROPS
public:
  TOCILoader();
  ~TOCILoader() override;

  TClass GetColumnClass() const override;
  void SetConnection(TCRConnection* Value) override;
  // Loads the buffered rows first when Row opens a new buffer; a row not
  // above those loaded fails with SInvalidRowNumber.
  void PutColumnData(int Col, int Row, const Variant& Value) override;
  void Reset() override;
  void DoLoad() override;
  void Finish() override;

  const _TDPErrorEvent& OnError() const { return FOnError; }
  void SetOnError(_TDPErrorEvent Value) { FOnError = std::move(Value); }
  bool DirectPath() const { return FIsDirectMode; }
  // The array INSERT command while prepared; nullptr otherwise.
  TOCICommand* DML() const { return FDML.get(); }

protected:
  void BeforeDestruction() override;
  void FillColumn(TCRLoaderColumn* Column, TCRFieldDesc* FieldDesc) override;
  void InternalPrepare() override;
  void DoPutColumnData(int Col, int Row, const Variant& Value) override;

private:
  // The process's format settings with the session's decimal character: a
  // copy, since the process's are shared by every thread.
  TFormatSettings SessionSettings() const;
  // A number as text with the session's decimal character.
  String NumberText(const Variant& Value) const;
  void FreeDML() noexcept;

  // The direct path (OraLoaderDirectPath.cpp).
  void PrepareDirectPath();
  // The external type and slot size of a column, and its texts' width.
  void ChooseExternalType(TOCILoaderColumn* Column) const;
  void DirectPutColumnData(TOCILoaderColumn* Column, int Col, int Row, const Variant& Value);
  // Writes Value into Slot as the column's external type; the length.
  ub4 FormatSlot(TOCILoaderColumn* Column, const Variant& Value, uint8_t* Slot);
  // A LOB value in a buffer of its own, kept until the array is streamed.
  void PutLobValue(TOCILoaderColumn* Column, const Variant& Value, uint8_t*& Data, ub4& Length);
  void DirectLoad();
  // The rejected row's error to FOnError (the row's index from 0); the
  // action decided. Without a handler the error goes on.
  _TDPErrorAction RowRejected(void* Handle, ub4 HandleType, int Row);
  void FinishDirectPath();
  // Frees the handles and buffers; a load not finished is aborted.
  void FreeDirectPath() noexcept;
  void CheckDP(sword Status);

  TOCIConnection* FOCIConnection = nullptr;
  bool FIsDirectMode = true;
  _TDPErrorEvent FOnError;
  std::unique_ptr<TOCICommand, TObjectDeleter> FDML;
  int FBufNumRows = 0;
  // Direct path: the service context of the load (counted while the
  // handles live), its handles, the row buffer and the LOB values of the
  // rows in the column array.
  TOCISvcCtx* FSvcCtx = nullptr;
  OCIDirPathCtx* hDirPathCtx = nullptr;
  OCIDirPathColArray* hColumnArray = nullptr;
  OCIDirPathStream* hStream = nullptr;
  ub2 FBufNumCols = 0;
  int FRowSize = 0;
  std::vector<uint8_t> FBuffer;
  std::vector<std::unique_ptr<uint8_t[]>> FLobBuffer;
};

} // namespace renovo

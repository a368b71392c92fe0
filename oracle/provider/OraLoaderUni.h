// oracle/provider/OraLoaderUni.h - the Oracle loader: rows put value by
// value into a prepared array INSERT of 100 rows per execution.
#pragma once

#include "access/CRAccess.h"

#include <functional>
#include <memory>

namespace renovo {

class TOCIConnection;
class TOCICommand;

// What the loader does with a row the server rejected.
enum _TDPErrorAction : uint8_t { _dpAbort, _dpFail, _dpIgnore };
// Asked when a row fails to load: the error, the failing column, the row.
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

private:
  int FColumnType = 0;
  String FDateFormat;
  bool FIsNational = false;
  bool FIsLob = false;
  int FOffset = 0;
};

// The loader. With DirectPath (1059, the default) the client library's
// direct-path API is asked for: Direct mode refuses it (SDirectPathInDirect),
// and until it is built a client home answers SOperationNotSupported; with
// it off,
// the rows go through "INSERT INTO table(columns) VALUES (:names)",
// executed once per 100 rows with auto-commit. Numbers put into text
// columns are written with the session's decimal character, never with
// the process's settings.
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
  // A number as text with the session's decimal character.
  String NumberText(const Variant& Value) const;
  void FreeDML() noexcept;

  TOCIConnection* FOCIConnection = nullptr;
  bool FIsDirectMode = true;
  _TDPErrorEvent FOnError;
  std::unique_ptr<TOCICommand, TObjectDeleter> FDML;
  int FBufNumRows = 0;
};

} // namespace renovo

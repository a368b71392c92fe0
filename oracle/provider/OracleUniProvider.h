// oracle/provider/OracleUniProvider.h - the Oracle provider: the one door
// from the universal components into Oracle. It hands out the Oracle classes,
// answers what Oracle supports, and publishes the Oracle options that reach
// the lower-layer objects by property code.
#pragma once

#include "access/UniProvider.h"
#include "access/UniSqlFormatter.h"

namespace renovo {

// Registered under "Oracle" by the provider library's Initialize; one
// instance per process. Its option lists are built when it is created and
// only read afterwards.
class TOracleUniProvider : public TUniProvider {
  RENOVO_CLASS(TOracleUniProvider)
public:
  using TUniProvider::TUniProvider;
  ~TOracleUniProvider() override;

  // "Oracle": the prefix of every option line.
  static String GetProviderName();
  // TOraConnectionStringBuilder.
  static TClass GetConnectionStringClass();

  void CreateConnectionOptions() override;
  void CreateSQLOptions() override;
  void CreateDataSetOptions() override;
  // The script list is the base's empty one.
  void CreateLoaderOptions() override;
  void CreateTransactionOptions() override;

  // ftOraClob: whether the service context of the command that owns the
  // parameter (its own, else its connection's) is a UTF-16 environment;
  // False without such a command or context. Other types: the base.
  bool NeedBlobUnicode(const TParam* Param) const override;
  // ftCursor: TOraCursor; ftOraBlob and ftOraClob: TOraLob; others: the
  // base.
  TClass GetParamObjectClass(const TParam* Param) const override;
  // ftCursor: a new TOraCursor. ftOraBlob and ftOraClob: a TOraLob without
  // a service context, of type ltBlob, or for ftOraClob ltNClob when the
  // parameter is national (else ltClob) holding UTF-16 text as IsUnicode
  // says. Others go to the base.
  TSharedObject* CreateParamObject(const TParam* Param, bool IsUnicode) const override;

  // True.
  bool NeedRecreateProcCall() const override;
  bool NeedComplexUpdateFieldDefList() const override;

  // TOraConnectionParameters, TOraConnectionPoolManager,
  // TOraServerEnumerator.
  TClass GetConnectionParametersClass() const override;
  TClass GetConnectionPoolingManagerClass() const override;
  TClass GetServerEnumeratorClass() const override;
  TClass GetConnectionClass() const override;
  // TOCIAlerter.
  TClass GetAlerterClass() const override;
  // TUniOraScriptProcessor (its factory: TUniOraScriptProcessor::ProcessorClass).
  TClass GetScriptProcessorClass() const override;
  TClass GetParserClass() const override;
  TClass GetConnectDialogServiceClass() const override;
  // TCustomOraFieldTypeMap.
  TFieldTypeMapClass GetFieldTypeMapClass() const override;
  // TCustomOraDataSetService; TCustomOraDumpProcessor (whose dump-side
  // descriptor is TCustomOraDumpProcessor::ProcessorClass).
  TDataSetServiceClass GetDataSetServiceClass() const override;
  TClass GetDumpProcessorClass() const override;
  // TOraSqlFormatter.
  TClass GetSqlFormatterClass() const override;
  TClass GetConverterManagerClass() const override;

  // Before the options: an object of exactly TOCIConnection gets time
  // stamps as SQL time stamps (1048) and intervals as text (1049), one of
  // exactly TOCICommand no check of stored-procedure parameter defaults
  // (1054). No option row carries these codes, so they stay.
  void SetObjectProps(TObject* Obj, const TStrings* Options) override;
};

// The login-dialog service: the connect mode is 2 in Direct mode, else 1.
class TOraConnectDialogService : public TConnectDialogService {
  RENOVO_CLASS(TOraConnectDialogService)
  RENOVO_PROPS
public:
  TOraConnectDialogService();
  ~TOraConnectDialogService() override;

  int GetConnectMode() const override;
  bool Direct() const { return FDirect; }

private:
  bool FDirect = false;
};

// The Oracle dialect of universal SQL: the function templates of
// OraFunctionMap (the literal templates among them), the predefined macros of
// OraMacroList, and DATEADD and DATEDIFF, which need more than a template.
// The tables are process-wide and only borrowed.
class TOraSqlFormatter : public TUniSqlFormatter {
  RENOVO_CLASS(TOraSqlFormatter)
public:
  TOraSqlFormatter();
  ~TOraSqlFormatter() override;

  // DATEADD and DATEDIFF (the name in any case); any other name raises the
  // base's unknown-function error.
  void ProcessFunction(const String& Name, const std::vector<String>& Args,
                       String& Result) override;

  // DATEADD(datepart, number, date) and DATEDIFF(datepart, startdate,
  // enddate): exactly three arguments, else ESqlFormatterError
  // (SWrongArgCnt); the date part is matched trimmed and without regard to
  // case, else ESqlFormatterError (SUnknownDatePart) with it lower-cased;
  // the other arguments go in as written.
  static void DateAdd(const std::vector<String>& Args, String& Result);
  static void DateDiff(const std::vector<String>& Args, String& Result);
};

// The formatter's tables, alive between the provider library's Initialize
// and Finalize and only read in between.
extern TStrValueStringList* OraFunctionMap;
extern TStrValueStringList* OraMacroList;

// Unit start and stop: the provider is registered with the registry of the
// access layer and the formatter's tables are built; then the provider is
// unregistered and the tables freed.
void InitializeOracleUniProvider();
void FinalizeOracleUniProvider();

} // namespace renovo

// tests/oracle/direct/DirectTestData.h - data the Direct tests share: the
// agent's BLOB, the session set-up block the provider runs after logon, the
// test server they log on to and the error number of a failing step.
#pragma once

#include "oracle/direct/DirectConsts.h"
#include "testing/DirectTestServer.h"
#include "testing/TestUtils.h"

#include <cstdint>
#include <functional>
#include <string>

namespace renovo {

// 5 MB in which every position differs from its neighbours.
inline std::string Quillon() {
  std::string B(5 * 1024 * 1024, '\0');
  for (size_t I = 0; I < B.size(); ++I)
    B[I] = static_cast<char>((static_cast<uint32_t>(I) * 2654435761u) >> 24);
  return B;
}

// The session set-up block the provider runs after logon, with eight OUT binds.
inline std::string SessionBlock() {
  return "declare  cursor NlsParamsCursor is    SELECT * FROM nls_session_parameters;begin  SELECT "
         "Nvl(Lengthb(Chr(16777216)), Nvl(Lengthb(Chr(65536)), Nvl(Lengthb(Chr(256)), 1))), "
         "Nvl(Lengthb(Chr(1)), 1)    INTO :MaxCharLength, :MinCharLength FROM dual;  for NlsRecord "
         "in NlsParamsCursor loop    if NlsRecord.parameter = 'NLS_DATE_LANGUAGE' then      "
         ":NlsDateLanguage := NlsRecord.value;    elsif NlsRecord.parameter = 'NLS_DATE_FORMAT' "
         "then      :NlsDateFormat := NlsRecord.value;    elsif NlsRecord.parameter = "
         "'NLS_NUMERIC_CHARACTERS' then      :NlsNumericCharacters := NlsRecord.value;    elsif "
         "NlsRecord.parameter = 'NLS_TIMESTAMP_FORMAT' then      :NlsTimeStampFormat := "
         "NlsRecord.value;    elsif NlsRecord.parameter = 'NLS_TIMESTAMP_TZ_FORMAT' then      "
         ":NlsTimeStampTZFormat := NlsRecord.value;    end if;  end loop;  SELECT "
         "NLS_CHARSET_ID('KO16KSC5601') INTO :CharsetId FROM DUAL;end;";
}

// A started test server with user scott/tiger on service ORCLPDB1, its
// database and the fixture script (run at start) in Dir.
// The ORA number of the EDirectError that Body raises (its text into Text
// when given); 0 when it raises none.
inline int DirectErrorOf(const std::function<void()>& Body, std::string* Text = nullptr) {
  try {
    Body();
  } catch (const EDirectError& E) {
    if (Text)
      *Text = StringToUtf8(E.Message());
    return E.ErrorCode();
  }
  return 0;
}

inline TTestServer* StartScottServer(TTempDir& Dir, const std::string& Script) {
  WriteFileBytes(Dir.File(u"fixture.script"), Script);
  TTestServerConfig Cfg;
  Cfg.Users = {{"scott", "tiger", false}};
  Cfg.Services = {"ORCLPDB1"};
  Cfg.DatabaseFile = Dir.NativePath() + "/db.sqlite";
  Cfg.ScriptFile = StringToUtf8(Dir.File(u"fixture.script"));
  Cfg.PbkdfIterations = 64;
  return new TTestServer(Cfg);
}

} // namespace renovo

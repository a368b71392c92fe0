// The text of column 1 of each row the command's current cursor fetches, in
// blocks of 2 into rows of a struct (the text, then its indicator): the
// fetch loop the command suites share.
#pragma once

#include "oracle/provider/OraClassesUni.h"

#include <string>
#include <vector>

namespace renovo {

inline std::vector<std::string> FetchTexts(TOCICommand* Cmd) {
  TObjectPtr<TOCIFieldDesc> Field(new TOCIFieldDesc());
  Field->SetDataType(dtAStr);
  Field->SetLength(20);
  Field->SetSize(21);
  Field->SetActualFieldNo(1);
  struct TRow {
    char Text[21];
    int16_t Ind;
  } Rows[2] = {};
  std::vector<std::string> Texts;
  int Got = 0;
  do {
    Cmd->DefineData(Field.get(), Rows[0].Text, 0, sizeof(TRow), sizeof(TRow), nullptr,
                    &Rows[0].Ind);
    Got = Cmd->InternalFetch(2);
    for (int I = 0; I < Got; ++I)
      Texts.push_back(Rows[I].Text);
  } while (Got == 2);
  return Texts;
}

} // namespace renovo

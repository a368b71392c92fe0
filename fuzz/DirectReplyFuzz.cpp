// Fuzzes the Direct client's reply reader with arbitrary server bytes: a
// statement reply (describe, rows, bit vectors, out binds, parameters,
// warnings, piggybacks, the end of the call). The first byte picks the
// statement (bit 0: a PL/SQL block with eight OUT binds, else a query), the
// field version and whether the reply comes in one piece or in packets of a
// few bytes; bit 5 of a reply in one piece makes two of the block's binds
// PL/SQL tables of at most four elements. Any exception but EDirectError is
// a finding.
// The seeds in corpus/direct_reply are replies recorded from oraserver.
#include "oracle/direct/DirectStatement.h"

#include "fuzz/DirectFuzzSource.h"

using namespace renovo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  RegisterDirectMessages();
  if (Size < 1)
    return 0;
  static const int Versions[] = {8, 12, 13, 14, 17, 20, 24, 6};
  const bool PlSql = (Data[0] & 1) != 0;
  const int FieldVersion = Versions[(Data[0] >> 1) & 7];
  const size_t Step = (Data[0] & 0x10) ? 1 + (Data[0] >> 5) : Size;
  const bool Tables = PlSql && (Data[0] & 0x30) == 0x20;
  TDirectStatement S(nullptr);
  if (PlSql) {
    S.Prepare("BEGIN :1 := 1; END;");
    S.Binds().resize(8);
    for (size_t I = 0; I < 8; ++I) {
      S.Binds()[I].Type = I < 2 || I == 7 ? owNumber : owVarchar;
      S.Binds()[I].Out = true;
      S.Binds()[I].MaxSize = I == 5 ? 40000 : 160;
      S.Binds()[I].MaxElements = Tables && (I == 3 || I == 6) ? 4 : 0;
    }
  } else {
    S.Prepare("SELECT * FROM t");
  }
  TFuzzPieces Source(Data + 1, Size - 1, Step);
  TTtcReader R(&Source);
  try {
    S.ProcessReply(R, FieldVersion, 32767);
    // A second reply on the same statement: rows compare with the last one.
    S.ProcessReply(R, FieldVersion, 32767);
  } catch (const EDirectError&) {
  }
  return 0;
}

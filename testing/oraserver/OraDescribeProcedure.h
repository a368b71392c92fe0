// testing/oraserver/OraDescribeProcedure.h - DBMS_DESCRIBE.DESCRIBE_PROCEDURE
// of the test server: the arguments of a stored procedure, function or
// package member as that package lists them, read from the dictionary the
// describe call reads too.
#pragma once

#include "testing/oraserver/OraPlSql.h"

#include <cstdint>
#include <string>
#include <vector>

namespace renovo::oraserver {

// One entry of the answer: one per argument (a function's result at
// position 0), a PL/SQL table's element after it on level 1, and for a
// subprogram without arguments one entry of data type 0.
struct TDescribedArgument {
  int64_t Overload = 0; // 0 unless the member is overloaded, else 1, 2 ...
  int64_t Position = 0;
  int64_t Level = 0;
  std::string Name; // empty: none (a result or an element)
  int64_t DataType = 0;
  int64_t Default = 0; // 1: the argument has a default
  int64_t InOut = 0;   // 0 IN, 1 OUT, 2 IN OUT
  int64_t Length = 0, Precision = 0, Scale = 0, Radix = 0;
};

// The entries for Name: [SCHEMA.]PROCEDURE, [SCHEMA.]PACKAGE.MEMBER (all its
// overloads) or a synonym of a procedure; quoted parts keep their case.
// Raises the package's errors: ORA-06564 for a name that is nothing,
// ORA-20000 for a package itself, ORA-20001 for a package without the member.
std::vector<TDescribedArgument> DescribeProcedure(TPlSqlHost& Host, const std::string& Name);

// The package's type number of a dictionary type name (USER_ARGUMENTS
// DATA_TYPE); 0 for one it has none for.
int DescribeTypeNumber(const std::string& DataType);

} // namespace renovo::oraserver

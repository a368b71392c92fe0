# The SQLite test provider's sources, named once: the test tree builds them
# as Renovo::testing_sqlite, and a benchmark-only tree (no test suites) builds
# its own copy from the same list.
set(RENOVO_TESTING_SQLITE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TestSQLiteConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSQLiteCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSQLiteLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSQLiteMetaData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSQLiteProvider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TestSQLiteUpdater.cpp)

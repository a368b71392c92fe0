// testing/TestMain.cpp - the main of every test executable: starts the
// libraries the suite needs, runs the tests, stops the libraries.
#include "testing/TestMain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  renovo::TStartup Startup({renovo::TestedLibrary});
  return RUN_ALL_TESTS();
}

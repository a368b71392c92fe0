// testing/TestMain.cpp - the main of every test executable: starts the
// libraries the suite needs, runs the tests, stops the libraries.
#include RENOVO_TEST_INIT_HEADER

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  renovo::TStartup Startup({&renovo::RENOVO_TEST_INIT});
  return RUN_ALL_TESTS();
}

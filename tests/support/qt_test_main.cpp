#include <QApplication>

#include <gtest/gtest.h>

// Main of the Qt test programs: the widgets need a QApplication. Listing
// the tests does not, and happens where there may be no display, so it
// runs without one.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}

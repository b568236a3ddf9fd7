// Entry point of the window tests: one QApplication for the whole program,
// on the offscreen platform unless the environment names another one (an
// Xvfb display for screenshots).
#include <QApplication>
#include <QtGlobal>

#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // Numbers in files, commands and settings never follow the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  return RUN_ALL_TESTS();
}

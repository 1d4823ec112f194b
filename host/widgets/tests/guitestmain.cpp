// main() of the GUI tests: GoogleTest inside a QApplication (offscreen unless told otherwise).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The screens follow the user's language: whatever the machine's locale, the tests see the
  // module's own Portuguese (tests of another language set theirs).
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(name);
  qputenv("LANG", "C.UTF-8");
  // Qt's runtime folder: the build tree's (CTest sets it too; listing the tests does not).
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    qputenv("XDG_RUNTIME_DIR", IMQ_TEST_RUNTIME_DIR);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

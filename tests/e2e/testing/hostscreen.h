#pragma once
// The import screen open in imq-host's window, driven as the user drives it, for the end-to-end
// tests. A fixture derives from it, points the settings at its server and calls openScreen() in
// SetUp, closeScreen() in TearDown before the server goes.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <string>

#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/recordingdialog.h"

namespace imq::e2e {

class HostScreen {
 public:
  HostScreen();
  ~HostScreen();
  HostScreen(const HostScreen&) = delete;
  HostScreen& operator=(const HostScreen&) = delete;

  // Installs the window's dialogs, shows it and opens the screen; the dialogs answer OK.
  ::testing::AssertionResult openScreen();
  // Unloads the module and puts the previous dialogs back.
  void closeScreen();

  template <typename T>
  T* find(const char* name) {
    T* w = screen->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The text of one of the screen's labels.
  QString text(const char* label);

  // Types the path and presses Import, as the user does.
  void import(const std::string& path);

  RecordingDialog dialog;
  imq::host::ScreenModules modules;
  imq::host::MainWindow window;
  imq::widgets::QtHostUi hostUi;
  imq::IHostUi* previousUi = nullptr;
  QWidget* screen = nullptr;
};

}  // namespace imq::e2e

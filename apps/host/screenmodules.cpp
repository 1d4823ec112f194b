/*
 * Loads each screen's package once, under its upper-case code, and unloads the packages in reverse
 * order of loading. The map owns them and order_ remembers the sequence, so both must change
 * together. unloadAll also removes the windows whose code the packages hold, which the destructor
 * does not do.
 */
#include "apps/host/screenmodules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace imq::host {

ScreenModules::~ScreenModules() {
  // The map by itself would destroy the packages in key order. After unloadAll there is nothing
  // left to do here.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) modules_.erase(*it);
}

QString ScreenModules::fileOf(const QString& code) const {
  return QDir(pluginDir_).absoluteFilePath(QStringLiteral("lib%1.so").arg(code.toLower()));
}

bool ScreenModules::offers(const QString& code) const {
  return QFileInfo(fileOf(code)).isFile();
}

widgets::TPackage& ScreenModules::load(const QString& code) {
  QString key = code.toUpper();
  auto it = modules_.find(key);
  if (it != modules_.end()) return *it->second;
  // A failed load throws before either container changes, so a later call tries again.
  auto package = widgets::TPackage::Load(fileOf(key).toStdString());
  widgets::TPackage& ref = *package;
  modules_.emplace(key, std::move(package));
  order_.push_back(key);
  return ref;
}

void ScreenModules::open(const QString& code) {
  load(code).Entry<void()>("IniProc")();
}

void ScreenModules::unloadAll(QMdiArea* area) {
  // A screen's code lives in its module: no window of one may outlive the unloading.
  if (area)
    for (QMdiSubWindow* sub : area->subWindowList()) delete sub;
  // Objects given to deleteLater() would wait for an event loop that has ended, and their
  // destructors may be module code, so they are deleted now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::string failures;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    try {
      modules_[*it]->Unload();
    } catch (const std::exception& e) {
      // Failures are collected so that one module cannot keep the rest from unloading; they are
      // thrown together once the containers are empty.
      failures += std::string(failures.empty() ? "" : "\n") + e.what();
    }
  }
  modules_.clear();
  order_.clear();
  if (!failures.empty()) throw widgets::EPackageError(failures);
}

}  // namespace imq::host

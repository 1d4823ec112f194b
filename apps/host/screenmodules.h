#pragma once
// The screen modules the host knows, by screen code: each is a package lib<code>.so in the
// plugin folder whose IniProc opens its screen. A module is loaded once and stays loaded
// until unloadAll().

#include <QString>
#include <map>
#include <memory>
#include <string>

#include "host/widgets/packageloader.h"

class QMdiArea;

namespace imq::host {

class ScreenModules {
 public:
  explicit ScreenModules(QString pluginDir) : pluginDir_(std::move(pluginDir)) {}
  ~ScreenModules();

  const QString& pluginDir() const { return pluginDir_; }
  // The module file of a screen code: <plugin folder>/lib<code in lower case>.so.
  QString fileOf(const QString& code) const;
  // Whether the plugin folder has the module of code.
  bool offers(const QString& code) const;

  // Loads the module of code unless it is loaded. EPackageError when it cannot be.
  widgets::TPackage& load(const QString& code);
  bool loaded(const QString& code) const { return modules_.count(code.toUpper()) > 0; }
  // Loads the module if need be and calls its IniProc; its failures pass on.
  void open(const QString& code);

  // Destroys the windows in area (the modules' screens among them), then unloads every
  // module, last loaded first.
  void unloadAll(QMdiArea* area);

 private:
  QString pluginDir_;
  std::map<QString, std::unique_ptr<widgets::TPackage>> modules_;
  std::vector<QString> order_;
};

}  // namespace imq::host

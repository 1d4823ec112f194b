#pragma once
// The built imq-import run as a user runs it, for the tests of the program itself: in a home
// folder of the test's own (HOME, with its .config and .cache), in the C.UTF-8 locale and without
// the caller's language or proxy variables, so that its texts are the Portuguese sources and no
// settings file, cache or proxy of the machine's takes part.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace imq::testing {

struct ToolRun {
  int exitCode = -1;  // -1: it did not end by itself (a crash, a signal, the time up)
  std::string out, err;
};

// prefix: the program and arguments to run imq-import through (another user, a limit), if any.
inline std::unique_ptr<QProcess> StartImportTool(const std::filesystem::path& home,
                                                 const std::vector<std::string>& args,
                                                 const std::vector<std::string>& prefix = {}) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "http_proxy", "https_proxy",
                           "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    env.remove(QString::fromLatin1(name));
  env.insert("LANG", "C.UTF-8");
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
  env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
  p->setProcessEnvironment(env);
  QStringList list;
  for (std::size_t i = 1; i < prefix.size(); ++i) list << QString::fromStdString(prefix[i]);
  if (!prefix.empty()) list << QStringLiteral(IMQ_BIN_DIR "/imq-import");
  for (const std::string& a : args) list << QString::fromStdString(a);
  p->start(prefix.empty() ? QStringLiteral(IMQ_BIN_DIR "/imq-import")
                          : QString::fromStdString(prefix[0]),
           list);
  EXPECT_TRUE(p->waitForStarted());
  return p;
}

// Waits for the run's end (a generous time: the tests share a loaded machine).
inline ToolRun FinishImportTool(QProcess& p) {
  EXPECT_TRUE(p.waitForFinished(180000));
  ToolRun r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

inline ToolRun RunImportTool(const std::filesystem::path& home,
                             const std::vector<std::string>& args) {
  return FinishImportTool(*StartImportTool(home, args));
}

}  // namespace imq::testing

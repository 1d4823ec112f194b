#pragma once
// The exchange's daily archives over HTTP or HTTPS (Qt Network), for imq-import --catch-up.
//
// A day's archive comes from the address template of the client settings file, [bolsa]
// endereco, whose characters DDMMAAAA stand for the day (default: the exchange's public address,
// kDefaultArchiveAddress). One fetch is a GET with a transfer timeout (no byte for that long ends
// the attempt), tried again with a doubling pause after a network error (refused or broken
// connection, the timeout, a body cut off before its Content-Length) or a 5xx answer, up to the
// settings' attempts. 404 means the day has no archive (not a trading day). Any other answer, and
// a body that is not a ZIP archive or that the caller's check refuses (a page instead of the
// archive, a damaged or cut archive, the wrong day's quotes), is refused: nothing is kept.
//
// The body is written to a temporary file beside its target and renamed to the target only once
// the whole body arrived and passed the checks, so the target is never a part of an archive. The
// target's name is the caller's (derived from the day), never one the server sent. Redirects are
// followed only to http or https, and never from https to http.

#include <QDate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSettings;

namespace imq::import {

inline constexpr const char* kDefaultArchiveAddress =
    "https://bvmf.bmfbovespa.com.br/InstDados/SerHist/COTAHIST_DDDMMAAAA.ZIP";

struct FetchSettings {
  QString address = QString::fromLatin1(kDefaultArchiveAddress);  // the template, with DDMMAAAA
  std::chrono::milliseconds timeout{60000};  // the longest silence of one attempt
  int attempts = 4;                          // in all, the first one included
  std::chrono::milliseconds pause{2000};     // before the second attempt; doubles after each
};

// [bolsa] endereco, timeout (seconds), tentativas (attempts in all) and intervalo (the first
// pause, seconds) of a client settings file; the defaults for what it does not keep. Raises
// EUsage naming the file for an address that is not http or https or has no DDMMAAAA, and for a
// number out of its range (timeout 0.1 to 3600, tentativas 1 to 20, intervalo 0 to 600).
FetchSettings fetchSettingsFrom(QSettings& settings);

// The address of the day's archive: the template with every DDMMAAAA replaced by the day.
QUrl archiveUrl(const QString& address, const QDate& day);
// The exchange's name of the day's archive: COTAHIST_D + DDMMAAAA + .ZIP.
QString archiveFileName(const QDate& day);
// The folder fetched archives are kept in: $XDG_CACHE_HOME/imq/cotahist (~/.cache/imq/cotahist).
QString archiveCacheFolder();
// "30" or "0,5" (the language's decimal sign): seconds, decimals only where there are some.
std::string secondsText(std::chrono::milliseconds length);
// The address as the user may read it: without a password.
QString shownUrl(const QUrl& url);

struct FetchOutcome {
  enum class Kind {
    Fetched,   // the archive is at the target
    NotFound,  // 404: the day has no archive
    Refused,   // nothing kept: code and message say why
    Stopped,   // a stop came (the stop test); nothing kept
  };
  Kind kind = Kind::Refused;
  std::string code;     // Refused: a stable kebab-case code (archivefetch.cpp lists them)
  std::string message;  // Refused: what went wrong, in the user's language (UTF-8)
  std::int64_t bytes = 0;
  int attempts = 0;
};

class ArchiveFetcher {
 public:
  // The check of a whole body (at the path given, a temporary file): empty when it passes, else
  // why it is refused (UTF-8).
  using Check = std::function<std::string(const QString& path)>;
  // A failed attempt that is tried again: what failed (UTF-8), the pause before the next, the
  // next attempt's number and the attempts in all.
  using RetryNote = std::function<void(const std::string& why, std::chrono::milliseconds pause,
                                       int next, int of)>;

  // stopRequested is looked at while an attempt runs and during the pauses. Needs the
  // application object (an event loop runs while a fetch waits).
  ArchiveFetcher(FetchSettings settings, std::function<bool()> stopRequested);
  ~ArchiveFetcher();
  ArchiveFetcher(const ArchiveFetcher&) = delete;
  ArchiveFetcher& operator=(const ArchiveFetcher&) = delete;

  // Fetches url into target (whose folder must exist). A target already there is replaced.
  FetchOutcome fetch(const QUrl& url, const QString& target, const Check& check,
                     const RetryNote& onRetry = {});

  const FetchSettings& settings() const { return settings_; }

 private:
  struct Attempt;
  Attempt once(const QUrl& url, const QString& target, const Check& check);
  bool pause(std::chrono::milliseconds length);  // false: a stop came

  FetchSettings settings_;
  std::function<bool()> stopRequested_;
  struct Network;
  std::unique_ptr<Network> network_;
};

}  // namespace imq::import

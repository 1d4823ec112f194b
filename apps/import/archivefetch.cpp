/*
 * Downloads a day's quotes archive over HTTP and reads the settings that steer the download.
 * fetch() repeats once() for as long as an attempt is worth repeating, with a pause that doubles
 * each time. once() writes the body to a temporary file beside the target, judges the answer,
 * checks the ZIP signature, runs the caller's check and renames the file last, so a failed attempt
 * leaves an existing target as it was. Waiting is done in nested Qt event loops, which need a
 * running Qt application object, and a stop request is looked at throughout.
 */
#include "apps/import/archivefetch.h"

#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "apps/import/importoptions.h"
#include "apps/import/tooltext.h"
#include "base/version.h"

// The refusal codes of FetchOutcome (stable: the catch-up's JSON document carries them):
//   http-status      an answer other than 200 and 404 (a 5xx after the last attempt)
//   network          the connection failed (the system's text says how), after the last attempt
//   timeout          no byte came for the settings' timeout, after the last attempt
//   cut-off          the body ended before its Content-Length, after the last attempt
//   not-an-archive   a body that is not a ZIP archive (a page instead of the archive)
//   archive-refused  the check refused the archive (damaged, cut, not the day's quotes)
//   unsafe-redirect  a redirect to a scheme other than http and https, or from https to http
//   too-large        a body of more than kMaxArchiveBytes
//   cache            the temporary file or the target could not be written

namespace imq::import {

namespace {

// A day's archive is a few hundred kilobytes, a year's about 90 MB: a body past this is no
// archive of the exchange's, and would only fill the disk.
constexpr std::int64_t kMaxArchiveBytes = std::int64_t{1} << 30;
// Handed to Qt, which ends a longer chain with TooManyRedirectsError; once() reports that as
// unsafe-redirect.
constexpr int kMaxRedirects = 5;
// How often a running attempt or a pause looks whether a stop came.
constexpr std::chrono::milliseconds kStopLook{50};

// Always throws, so callers need no return after it. The expected text arrives merely marked for
// translation by QT_TRANSLATE_NOOP and is translated here.
[[noreturn]] void refuseSetting(QSettings& settings, const char* key, const QString& value,
                                const char* expected) {
  throw EUsage(utr(
      QT_TRANSLATE_NOOP("imq-import", "o arquivo de configurações %1 tem [bolsa] %2=\"%3\": %4"),
      {settings.fileName().toStdString(), key, value.toStdString(), utr(expected)}));
}

// A number of seconds from min to max, as milliseconds; fallback when the key is absent.
std::chrono::milliseconds secondsSetting(QSettings& settings, const char* key, double min,
                                         double max, std::chrono::milliseconds fallback,
                                         const char* expected) {
  if (!settings.contains(QString::fromLatin1(key))) return fallback;
  const QString text = settings.value(QString::fromLatin1(key)).toString().trimmed();
  bool ok = false;
  const double seconds = text.toDouble(&ok);
  if (!ok || !std::isfinite(seconds) || seconds < min || seconds > max)
    refuseSetting(settings, key, text, expected);
  // Rounded, not cut: 2.5 gives 2500 ms, and a product that falls a hair short of a whole number
  // loses nothing.
  return std::chrono::milliseconds(std::llround(seconds * 1000));
}

bool webScheme(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

std::string bytesText(std::int64_t bytes) {
  return std::to_string(bytes);
}

// The address goes through shownUrl, which keeps a password in it out of the message.
std::string redirectRefusal(const QUrl& to) {
  return utr(QT_TRANSLATE_NOOP("imq-import",
                               "o endereço redirecionou para %1, que não é aceito (só http ou "
                               "https, e de https só https)"),
             {shownUrl(to).toStdString()});
}

}  // namespace

// Reads the [bolsa] group. An absent key keeps the default of FetchSettings; a value that is
// present but wrong throws instead of falling back.
FetchSettings fetchSettingsFrom(QSettings& settings) {
  FetchSettings s;
  settings.beginGroup(QStringLiteral("bolsa"));
  // Closes the group on the way out, also when refuseSetting throws; otherwise the caller's later
  // reads would still be inside [bolsa].
  struct EndGroup {
    QSettings& s;
    ~EndGroup() { s.endGroup(); }
  } endGroup{settings};
  if (settings.contains(QStringLiteral("endereco"))) {
    s.address = settings.value(QStringLiteral("endereco")).toString().trimmed();
    // The day is arbitrary. The placeholder becomes 01012000, and what is checked is the form of
    // the finished URL.
    const QUrl sample = archiveUrl(s.address, QDate(2000, 1, 1));
    if (!s.address.contains(QLatin1String("DDMMAAAA")))
      refuseSetting(
          settings, "endereco", s.address,
          QT_TRANSLATE_NOOP("imq-import", "o endereço precisa ter DDMMAAAA no lugar do dia"));
    if (!sample.isValid() || !webScheme(sample) || sample.host().isEmpty())
      refuseSetting(settings, "endereco", s.address,
                    QT_TRANSLATE_NOOP("imq-import",
                                      "o endereço precisa ser http:// ou https:// com um host"));
  }
  s.timeout = secondsSetting(
      settings, "timeout", 0.1, 3600, s.timeout,
      QT_TRANSLATE_NOOP("imq-import", "precisa ser um número de segundos de 0.1 a 3600"));
  if (settings.contains(QStringLiteral("tentativas"))) {
    const QString text = settings.value(QStringLiteral("tentativas")).toString().trimmed();
    bool ok = false;
    // Counts the first attempt too, so 1 means no retry. "0", "21" and "3x" are refused.
    s.attempts = text.toInt(&ok);
    if (!ok || s.attempts < 1 || s.attempts > 20)
      refuseSetting(settings, "tentativas", text,
                    QT_TRANSLATE_NOOP("imq-import", "precisa ser um número de 1 a 20"));
  }
  // Zero is allowed: retries then follow at once, and doubling leaves it at zero.
  s.pause = secondsSetting(
      settings, "intervalo", 0, 600, s.pause,
      QT_TRANSLATE_NOOP("imq-import", "precisa ser um número de segundos de 0 a 600"));
  return s;
}

// Puts the day in place of DDMMAAAA, 12 February 2003 as 12022003. StrictMode makes a malformed
// address an invalid URL instead of having Qt repair it, which fetchSettingsFrom relies on.
QUrl archiveUrl(const QString& address, const QDate& day) {
  QString text = address;
  text.replace(QLatin1String("DDMMAAAA"), day.toString(QStringLiteral("ddMMyyyy")));
  return QUrl(text, QUrl::StrictMode);
}

// Whole seconds are written without decimals, 30000 ms as 30. Others get two decimals with the
// closing zeros cut, so 2500 ms goes from 2.50 to 2.5 before localDecimal.
std::string secondsText(std::chrono::milliseconds length) {
  if (length.count() % 1000 == 0) return std::to_string(length.count() / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(length.count()) / 1000);
  std::string number = text;
  while (number.back() == '0') number.pop_back();
  return localDecimal(number);
}

QString archiveFileName(const QDate& day) {
  return QStringLiteral("COTAHIST_D") + day.toString(QStringLiteral("ddMMyyyy")) +
         QStringLiteral(".ZIP");
}

QString archiveCacheFolder() {
  // $XDG_CACHE_HOME, else ~/.cache.
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/imq/cotahist");
}

QString shownUrl(const QUrl& url) {
  return url.toDisplayString(QUrl::RemovePassword);
}

// One manager serves all attempts of a fetcher, so a retry can reuse its connections.
struct ArchiveFetcher::Network {
  QNetworkAccessManager manager;
};

// How one attempt ended. Retry is the kind that lets fetch() go on; the others end it at once.
// bytes grows while the body is written and also appears in the messages.
struct ArchiveFetcher::Attempt {
  enum class Kind { Fetched, NotFound, Retry, Refused, Stopped };
  Kind kind = Kind::Refused;
  std::string code, message;
  std::int64_t bytes = 0;
};

// The proxy setting is static in Qt, so it applies to the whole process and not just to this
// fetcher.
ArchiveFetcher::ArchiveFetcher(FetchSettings settings, std::function<bool()> stopRequested)
    : settings_(std::move(settings)),
      stopRequested_(std::move(stopRequested)),
      network_(std::make_unique<Network>()) {
  // http_proxy, https_proxy and no_proxy count, as they did for the curl of the daily script.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// Defined here because unique_ptr can destroy Network only where the type is complete.
ArchiveFetcher::~ArchiveFetcher() = default;

// With 3 attempts and a pause of 5 s: try, wait 5 s, try, wait 10 s, try, then refuse with the
// code and message of the last attempt. Anything but Retry returns straight away.
FetchOutcome ArchiveFetcher::fetch(const QUrl& url, const QString& target, const Check& check,
                                   const RetryNote& onRetry) {
  FetchOutcome outcome;
  std::chrono::milliseconds wait = settings_.pause;
  for (int attempt = 1;; ++attempt) {
    outcome.attempts = attempt;
    Attempt a = once(url, target, check);
    switch (a.kind) {
      case Attempt::Kind::Fetched:
        outcome.kind = FetchOutcome::Kind::Fetched;
        outcome.bytes = a.bytes;
        return outcome;
      case Attempt::Kind::NotFound:
        outcome.kind = FetchOutcome::Kind::NotFound;
        return outcome;
      case Attempt::Kind::Stopped:
        outcome.kind = FetchOutcome::Kind::Stopped;
        return outcome;
      case Attempt::Kind::Refused:
        outcome.kind = FetchOutcome::Kind::Refused;
        outcome.code = a.code;
        outcome.message = a.message;
        return outcome;
      case Attempt::Kind::Retry:
        break;
    }
    // Tested before the pause, so there is no wait after the last attempt.
    if (attempt >= settings_.attempts) {
      outcome.kind = FetchOutcome::Kind::Refused;
      outcome.code = a.code;
      outcome.message = attempt == 1
                            ? a.message
                            : utr(QT_TRANSLATE_NOOP("imq-import", "%1 (depois de %2 tentativas)"),
                                  {a.message, std::to_string(attempt)});
      return outcome;
    }
    // Called before the wait, with the reason, the length of the pause and the number of the
    // attempt to come.
    if (onRetry) onRetry(a.message, wait, attempt + 1, settings_.attempts);
    if (!pause(wait)) {
      outcome.kind = FetchOutcome::Kind::Stopped;
      return outcome;
    }
    wait *= 2;
  }
}

// Waits in slices of at most 50 ms and returns false as soon as a stop is seen. The stop is looked
// at before the time left, so a pause of zero notices it too. The steady clock keeps a change of
// the system time from stretching the wait.
bool ArchiveFetcher::pause(std::chrono::milliseconds length) {
  const auto until = std::chrono::steady_clock::now() + length;
  for (;;) {
    if (stopRequested_ && stopRequested_()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // An event loop instead of a sleep, so the application's other events are still handled.
    QEventLoop loop;
    QTimer::singleShot(std::min(left, kStopLook), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

ArchiveFetcher::Attempt ArchiveFetcher::once(const QUrl& url, const QString& target,
                                             const Check& check) {
  Attempt result;
  // Fills the result and returns a copy, so an exit can be one statement. It serves NotFound and
  // Stopped as well as refusals.
  const auto refused = [&result](Attempt::Kind kind, const char* code, std::string message) {
    result.kind = kind;
    result.code = code;
    result.message = std::move(message);
    return result;
  };
  const QFileInfo targetInfo(target);
  // Placed in the target's own folder because rename() cannot cross file systems. For A.ZIP the
  // name is .A.ZIP. plus six random characters. The object removes its file when it goes out of
  // scope, which cleans up after the early returns below.
  QTemporaryFile part(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                      QStringLiteral(".XXXXXX"));
  if (!part.open())
    return refused(
        Attempt::Kind::Refused, "cache",
        utr(QT_TRANSLATE_NOOP("imq-import", "não foi possível gravar em %1: %2"),
            {targetInfo.absolutePath().toStdString(), part.errorString().toStdString()}));

  QNetworkRequest request(url);
  // Qt restarts this time whenever bytes move, so a slow but steady download is not cut. The
  // largest setting, 3600 s, is 3,600,000 ms and fits an int.
  request.setTransferTimeout(static_cast<int>(settings_.timeout.count()));
  // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
  // handler below the chance to refuse it.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("imq-import/" IMQ_VERSION));
  // The archive as it is: Content-Length then counts the bytes written, and a server cannot have
  // a compressed body taken for the archive.
  request.setRawHeader("Accept-Encoding", "identity");
  QNetworkReply* reply = network_->manager.get(request);
  const std::unique_ptr<QNetworkReply> owner(reply);

  bool stopped = false;
  std::string refusal;  // set where the attempt was given up on a refusal of ours
  const char* refusalCode = "";
  QUrl current = url;
  // The reason is stored before abort(), which ends the reply with OperationCanceledError; without
  // it the code further down would take the refusal for a timeout and try again.
  const auto give_up = [&](const char* code, std::string why) {
    refusalCode = code;
    refusal = std::move(why);
    reply->abort();
  };
  const auto read = [&] {
    if (!reply->isOpen()) return;  // aborted
    const QByteArray data = reply->readAll();
    if (data.isEmpty() || !refusal.empty()) return;
    // Only the archive is written; the body of another answer is not kept.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
    // Checked before writing, so the temporary file does not grow past the limit of 2^30 bytes.
    if (result.bytes + data.size() > kMaxArchiveBytes)
      return give_up("too-large",
                     utr(QT_TRANSLATE_NOOP("imq-import", "a resposta passa de %1 bytes"),
                         {bytesText(kMaxArchiveBytes)}));
    // A short write, as on a full disk, is refused and not retried.
    if (part.write(data) != data.size())
      return give_up("cache",
                     utr(QT_TRANSLATE_NOOP("imq-import", "não foi possível gravar em %1: %2"),
                         {part.fileName().toStdString(), part.errorString().toStdString()}));
    result.bytes += data.size();
  };

  // The context of the connections below. It is declared after the reply and the variables the
  // handlers capture, so it is destroyed first and takes the connections with it.
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, read);
  QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
    // Compared with the last hop, not the first address: http to https to http is refused, because
    // current is https by then.
    const bool downgrade =
        current.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https");
    if (!webScheme(to) || downgrade) return give_up("unsafe-redirect", redirectRefusal(to));
    current = to;
    // Without this signal the reply would stay waiting at the redirect.
    emit reply->redirectAllowed();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer stopLook;
  QObject::connect(&stopLook, &QTimer::timeout, &loop, [&] {
    if (stopRequested_ && stopRequested_()) {
      stopped = true;
      reply->abort();
    }
  });
  stopLook.start(kStopLook);
  // A reply that is already finished sends no further signal, and the loop would not end.
  if (reply->isRunning()) loop.exec();
  stopLook.stop();
  // Takes what arrived after the last readyRead, so the byte count is complete before it is
  // compared.
  read();

  // Our own two reasons for aborting come first, since both leave the same Qt error as a timeout.
  if (stopped) return refused(Attempt::Kind::Stopped, "", {});
  if (!refusal.empty()) return refused(Attempt::Kind::Refused, refusalCode, refusal);

  // There is no status when the connection failed before an answer; 0 stands for that.
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
  const QNetworkReply::NetworkError error = reply->error();
  // The status is judged before the error, because Qt reports an error for 4xx and 5xx answers as
  // well. 404 has a kind of its own and is not retried.
  if (status != 0 && status != 200) {
    if (status == 404) return refused(Attempt::Kind::NotFound, "", {});
    // A redirect Qt does not follow itself (to another scheme) ends here.
    const QUrl to = QUrl::fromEncoded(reply->rawHeader("Location"));
    // Location may be relative, so it is resolved against the last address reached.
    if (status >= 300 && status <= 399 && to.isValid())
      return refused(Attempt::Kind::Refused, "unsafe-redirect",
                     redirectRefusal(current.resolved(to)));
    const std::string said = utr(
        QT_TRANSLATE_NOOP("imq-import", "o endereço respondeu %1 %2"),
        {std::to_string(status),
         reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString()});
    // A 503 may pass and is tried again; a 403 ends the fetch at once.
    return refused(status >= 500 && status <= 599 ? Attempt::Kind::Retry : Attempt::Kind::Refused,
                   "http-status", said);
  }
  // Qt ends a transfer timeout with OperationCanceledError. The other causes of that error have
  // returned above.
  if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
    return refused(
        Attempt::Kind::Retry, "timeout",
        utr(QT_TRANSLATE_NOOP("imq-import",
                              "o endereço ficou %1 s sem responder (%2 bytes recebidos)"),
            {secondsText(settings_.timeout), bytesText(result.bytes)}));
  // These are refused without a retry, unlike the connection failures below.
  if (error == QNetworkReply::TooManyRedirectsError ||
      error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::ProtocolUnknownError)
    return refused(Attempt::Kind::Refused, "unsafe-redirect", reply->errorString().toStdString());
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  // An answer that began well but ended short: 600 of 1000 announced bytes is cut-off, even if Qt
  // saw no error. Without a Content-Length the error is the one sign of it.
  if (status == 200 && (error != QNetworkReply::NoError ||
                        (length.isValid() && length.toLongLong() != result.bytes)))
    return refused(
        Attempt::Kind::Retry, "cut-off",
        length.isValid()
            ? utr(QT_TRANSLATE_NOOP("imq-import",
                                    "a transferência parou no meio (%1 de %2 bytes recebidos)"),
                  {bytesText(result.bytes), std::to_string(length.toLongLong())})
            : utr(QT_TRANSLATE_NOOP("imq-import",
                                    "a transferência parou no meio (%1 bytes recebidos): %2"),
                  {bytesText(result.bytes), reply->errorString().toStdString()}));
  // What is left here is a failure with no usable answer, such as a refused connection.
  if (error != QNetworkReply::NoError || status != 200)
    return refused(Attempt::Kind::Retry, "network", reply->errorString().toStdString());

  // The whole body is here: on the disk before it is judged and given its name.
  if (!part.flush() || ::fsync(part.handle()) != 0)
    return refused(Attempt::Kind::Refused, "cache",
                   utr(QT_TRANSLATE_NOOP("imq-import", "não foi possível gravar em %1: %2"),
                       {part.fileName().toStdString(), part.errorString().toStdString()}));
  // Writing left the position at the end; the signature is at the start.
  part.seek(0);
  // The signature of a ZIP's first entry. A web page sent with status 200 fails here, and so does
  // a ZIP with no entries, which begins differently.
  if (part.read(4) != QByteArray("PK\x03\x04", 4)) {
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    return refused(
        Attempt::Kind::Refused, "not-an-archive",
        utr(QT_TRANSLATE_NOOP("imq-import", "a resposta não é um arquivo ZIP (%1, %2 bytes)"),
            {type.isEmpty() ? utr(QT_TRANSLATE_NOOP("imq-import", "sem tipo informado"))
                            : type.toStdString(),
             bytesText(result.bytes)}));
  }
  // Closed but still on the disk, so the check can open it by name.
  part.close();
  if (check) {
    // An empty answer accepts the archive; any other text is the reason and becomes the message.
    // The target's name is not taken until this has passed.
    const std::string why = check(part.fileName());
    if (!why.empty()) return refused(Attempt::Kind::Refused, "archive-refused", why);
  }
  // Replaces an existing target in one step: a reader finds the old file or the whole new one, not
  // a part.
  if (::rename(QFile::encodeName(part.fileName()).constData(),
               QFile::encodeName(target).constData()) != 0)
    return refused(Attempt::Kind::Refused, "cache",
                   utr(QT_TRANSLATE_NOOP("imq-import", "não foi possível gravar em %1: %2"),
                       {target.toStdString(), std::strerror(errno)}));
  // The file now belongs to the target's name. This comes after the rename, so that a failed one
  // still has the temporary file removed.
  part.setAutoRemove(false);
  result.kind = Attempt::Kind::Fetched;
  return result;
}

}  // namespace imq::import

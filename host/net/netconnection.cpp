#include "host/net/netconnection.h"

#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>
#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <stdexcept>

#include "base/codepage.h"
#include "base/debuglog.h"
#include "base/refusals.h"
#include "base/translate.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"

namespace imq::net {

namespace {

std::string durationText(std::chrono::milliseconds t) {
  if (t.count() % 1000 == 0) return std::to_string(t.count() / 1000) + " s";
  return std::to_string(t.count()) + " ms";
}

int remainingMs(const QDeadlineTimer& deadline) {
  qint64 left = deadline.remainingTime();
  if (left < 0) return INT_MAX;  // never: only for a deadline that does not expire
  return static_cast<int>(std::min<qint64>(left, INT_MAX));
}

int toMs(std::chrono::milliseconds t) {
  return static_cast<int>(std::min<std::int64_t>(t.count(), INT_MAX));
}

// What a socket's failure means, in the user's language (1252). Qt's own text (in whatever
// language Qt's translations give it) goes to the debug log.
std::string socketFailure(const QAbstractSocket& socket) {
  LogDebug("IMQ52800: socket error " + std::to_string(int(socket.error())) + ": " +
           utf8ToCp1252(socket.errorString().toStdString()));
  switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
      return tr("TNetConnection", "a conexão foi recusada");
    case QAbstractSocket::RemoteHostClosedError:
      return tr("TNetConnection", "o servidor fechou a conexão");
    case QAbstractSocket::HostNotFoundError:
      return tr("TNetConnection", "o nome do servidor não foi encontrado");
    case QAbstractSocket::SocketAccessError:
      return tr("TNetConnection", "o sistema não permitiu a conexão");
    case QAbstractSocket::SocketResourceError:
      return tr("TNetConnection", "faltaram recursos do sistema para a conexão");
    case QAbstractSocket::SocketTimeoutError:
      return tr("TNetConnection", "o tempo de espera acabou");
    case QAbstractSocket::NetworkError:
      return tr("TNetConnection", "a rede falhou ou está inacessível");
    case QAbstractSocket::TemporaryError:
      return tr("TNetConnection", "a rede falhou por um momento");
    case QAbstractSocket::SslHandshakeFailedError:
      return tr("TNetConnection", "a negociação do TLS falhou");
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      return tr("TNetConnection", "a biblioteca de TLS falhou");
    default:
      return trArg("TNetConnection", "erro de rede %1", {std::to_string(int(socket.error()))});
  }
}

// Why the server's certificate was not taken (1252).
std::string certificateFailure(const QSslError& error) {
  switch (error.error()) {
    case QSslError::HostNameMismatch:
      return tr("TNetConnection",
                "o certificado do servidor não é do nome de host a que se conectou");
    case QSslError::CertificateExpired:
      return tr("TNetConnection", "o certificado do servidor venceu");
    case QSslError::CertificateNotYetValid:
      return tr("TNetConnection", "o certificado do servidor ainda não vale");
    case QSslError::CertificateRevoked:
      return tr("TNetConnection", "o certificado do servidor foi revogado");
    case QSslError::NoPeerCertificate:
      return tr("TNetConnection", "o servidor não apresentou um certificado");
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
    case QSslError::InvalidCaCertificate:
      return tr("TNetConnection", "o certificado do servidor não é de uma autoridade confiável");
    default:
      return tr("TNetConnection", "o certificado do servidor não pôde ser verificado");
  }
}

std::string handshakeFailure(const QSslSocket& socket) {
  std::string text;
  for (const QSslError& e : socket.sslHandshakeErrors()) {
    LogDebug("IMQ52800: TLS: " + utf8ToCp1252(e.errorString().toStdString()));
    const std::string why = certificateFailure(e);
    if (text.find(why) == std::string::npos) text += (text.empty() ? "" : "; ") + why;
  }
  return text.empty() ? socketFailure(socket) : text;
}

// A protocol fault in what the server sent: ours for the user, the reader's own for the log.
std::string protocolFailure(const protocol::ProtocolError& e) {
  LogDebug(std::string("IMQ52800: the server's answer: ") + e.what());
  if (e.code() == protocol::kParseError)
    return tr("TNetConnection", "a resposta não é JSON válido");
  return tr("TNetConnection", "a resposta não é uma mensagem JSON-RPC válida");
}

// The frame of the answer announced more than the connection takes.
std::string oversizedAnswer(const protocol::ProtocolError& e, std::uint32_t maxFrameSize) {
  LogDebug(std::string("IMQ52800: the server's answer: ") + e.what());
  return trArg("TNetConnection", "a resposta passa do tamanho máximo de %1 bytes",
               {std::to_string(maxFrameSize)});
}

// The server's own text of a JSON-RPC error goes to the log; the user reads the client's.
std::string rpcFailure(const protocol::Response& response) {
  LogDebug("IMQ52800: the server answered error " + std::to_string(response.errorCode) + ": " +
           response.errorMessage);
  return refusal::RpcErrorText(response.errorCode);
}

[[noreturn]] void cannotConnect(const std::string& where, const std::string& why) {
  throw EConnectionError(trArg("TNetConnection",
                               "Não foi possível conectar ao servidor de aplicação em %1: %2. "
                               "Verifique se o servidor de aplicação está em execução em %1.",
                               {where, why}));
}

[[noreturn]] void badSetting(const std::string& where, const std::string& why) {
  throw EConnectionSetting(trArg("TNetConnection",
                                 "Não foi possível conectar ao servidor de aplicação em %1: %2. "
                                 "Verifique o endereço do servidor nas configurações.",
                                 {where, why}));
}

}  // namespace

EConnectionSetting::~EConnectionSetting() = default;
EConnectionLost::~EConnectionLost() = default;

struct TNetConnection::Impl {
  std::unique_ptr<QTcpSocket> socket;
  protocol::FrameDecoder decoder;
  std::int64_t nextId = 1;
  bool attached = false;
  // What the server announced in its answer to the attach.
  std::vector<std::string> features;

  // The calls Begin sent, from each Begin to its End, oldest first: at most kMaxCallsBegun on a
  // connection, and the only record of them (the server link and the import run ask
  // CallsPending()). Their answers come in the order they were sent.
  struct Begun {
    std::string method;
    std::int64_t id = 0;
    std::size_t argCount = 0;
    // The answer was taken off the connection before End (a later Call had to read it first, or
    // the connection closed): End hands back this outcome.
    bool settled = false;
    std::optional<OleVariant> result;
    std::exception_ptr failure;
  };
  std::deque<Begun> begun;
  // Bytes read past the end of an answer: the start of the next one.
  std::string unread;
};

// A call that cannot go on: the connection is closed before this is raised, so that the
// next call connects afresh. The texts name the server, never the method: they are for the
// user.
class CallFailure {
 public:
  CallFailure(TNetConnection& c, std::string method, std::chrono::milliseconds timeout)
      : c_(c), method_(std::move(method)), timeout_(timeout) {}
  [[noreturn]] void broke(const std::string& why) const {
    if (method_ == protocol::kAttachMethod)
      fail(trArg("TNetConnection",
                 "Não foi possível conectar ao servidor de aplicação em %1: a conexão foi "
                 "interrompida (%2). Verifique se o servidor de aplicação está em execução em "
                 "%1 e se ele exige TLS (a configuração tls).",
                 {where(), why}));
    fail(trArg("TNetConnection",
               "A conexão com o servidor de aplicação em %1 foi interrompida: %2. Verifique se "
               "o servidor de aplicação está em execução em %1.",
               {where(), why}));
  }
  [[noreturn]] void timedOut() const {
    fail(trArg("TNetConnection",
               "O servidor de aplicação em %1 não respondeu em %2; a conexão foi fechada. "
               "Verifique se o servidor de aplicação está em execução em %1.",
               {where(), durationText(timeout_)}));
  }
  [[noreturn]] void malformed(const std::string& why) const {
    fail(trArg("TNetConnection",
               "O servidor de aplicação em %1 enviou uma resposta inválida: %2. Verifique se "
               "%1 é o endereço do servidor de aplicação.",
               {where(), why}));
  }

 private:
  std::string where() const { return c_.Host() + ":" + std::to_string(c_.Port()); }
  [[noreturn]] void fail(const std::string& text) const {
    c_.SetConnected(false);
    throw EConnectionError(text);
  }
  TNetConnection& c_;
  std::string method_;
  std::chrono::milliseconds timeout_;
};

OleVariant TAppServer::Call(const std::string& method, std::vector<OleVariant*> args) {
  return connection_->invoke(method, args);
}

OleVariant TAppServer::Call(const std::string& method, std::vector<OleVariant> args) {
  std::vector<OleVariant*> pointers;
  pointers.reserve(args.size());
  for (OleVariant& a : args) pointers.push_back(&a);
  return connection_->invoke(method, pointers);
}

void TAppServer::Begin(const std::string& method, std::vector<OleVariant> args) {
  Begin(Prepare(method, args));
}

TPreparedCall TAppServer::Prepare(const std::string& method, const std::vector<OleVariant>& args) {
  std::vector<const OleVariant*> params;
  params.reserve(args.size());
  for (const OleVariant& a : args) params.push_back(&a);
  return connection_->prepare(method, params);
}

void TAppServer::Begin(TPreparedCall call) {
  connection_->begin(std::move(call));
}

OleVariant TAppServer::End() {
  return connection_->end();
}

TNetConnection::TNetConnection(std::string name)
    : name_(std::move(name)),
      maxFrameSize_(protocol::kClientMaxFrameSize),
      d_(std::make_unique<Impl>()) {}

TNetConnection::~TNetConnection() {
  close();
}

std::string TNetConnection::address() const {
  return host_ + ":" + std::to_string(port_);
}

void TNetConnection::SetAccess(ServerAccess access) {
  access_ = std::move(access);
  hasAccess_ = true;
}

const ServerAccess& TNetConnection::Access() const {
  return hasAccess_ ? access_ : WebAccess();
}

bool TNetConnection::Connected() const {
  return d_->attached;
}

bool TNetConnection::ServerOffers(const std::string& feature) const {
  return Connected() &&
         std::find(d_->features.begin(), d_->features.end(), feature) != d_->features.end();
}

int TNetConnection::CallsPending() const {
  return static_cast<int>(d_->begun.size());
}

void TNetConnection::SetConnected(bool value) {
  if (!value) {
    close();
    return;
  }
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect(*this);
  try {
    open();
    lastError_.clear();
  } catch (const EConnectionError& e) {
    lastError_ = e.what();
    if (throwException_) throw;
  }
}

TAppServer TNetConnection::AppServer() {
  // With a call begun the answer waiting on the socket is that call's, not a sign of a closed
  // connection, and End needs no connection for an answer already read; a Call connects when
  // it is made.
  if (d_->begun.empty()) ensureOpen();
  return TAppServer(*this);
}

bool TNetConnection::linkLost() {
  QTcpSocket& socket = *d_->socket;
  if (socket.state() != QAbstractSocket::ConnectedState) return true;
  // Between calls the server sends nothing: bytes waiting now, or an end of the stream seen
  // by a read that does not wait, mean the server has gone (or garbled) since.
  if (socket.bytesAvailable() > 0 || d_->decoder.midFrame() || d_->decoder.hasFrame() ||
      !d_->unread.empty())
    return true;
  if (socket.waitForReadyRead(0)) return true;
  return socket.state() != QAbstractSocket::ConnectedState;
}

void TNetConnection::ensureOpen() {
  if (Connected() && linkLost()) close();
  if (Connected()) return;
  if (pinned_)
    throw EConnectionLost(trArg("TNetConnection",
                                "A conexão com o servidor de aplicação em %1 caiu durante a "
                                "importação; ela não continua por uma nova conexão.",
                                {address()}));
  if (BeforeConnect) BeforeConnect(*this);
  try {
    open();
    lastError_.clear();
  } catch (const EConnectionError& e) {
    lastError_ = e.what();
    throw;
  }
}

void TNetConnection::close() {
  for (Impl::Begun& call : d_->begun) {
    if (call.settled) continue;
    // Closed before the answer came: that call failed, and End says so.
    call.settled = true;
    call.failure = std::make_exception_ptr(interrupted());
  }
  d_->unread.clear();
  d_->attached = false;
  d_->features.clear();
  if (d_->socket) {
    d_->socket->abort();
    d_->socket.reset();
  }
}

void TNetConnection::open() {
  close();
  const std::string where = address();
  if (host_.empty()) badSetting(where, tr("TNetConnection", "nenhum servidor foi indicado"));
  if (port_ <= 0 || port_ > 65535)
    badSetting(where, tr("TNetConnection", "a porta não está entre 1 e 65535"));

  const ServerAccess& access = Access();
  std::unique_ptr<QTcpSocket> socket;
  QSslSocket* tls = nullptr;
  if (access.tls) {
    if (!QSslSocket::supportsSsl())
      cannotConnect(where, tr("TNetConnection", "o TLS não está disponível neste computador"));
    auto s = std::make_unique<QSslSocket>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!access.caFile.empty()) {
      QList<QSslCertificate> cas =
          QSslCertificate::fromPath(QString::fromStdString(access.caFile), QSsl::Pem);
      if (cas.isEmpty())
        throw EConnectionSetting(trArg("TNetConnection",
                                       "O arquivo de certificados %1 (a configuração caFile) não "
                                       "pôde ser lido ou não contém certificados PEM.",
                                       {utf8ToCp1252(access.caFile)}));
      conf.setCaCertificates(cas);
    }
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    s->setSslConfiguration(conf);
    tls = s.get();
    socket = std::move(s);
  } else {
    socket = std::make_unique<QTcpSocket>();
  }
  socket->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
  if (!socket->waitForConnected(toMs(connectTimeout_))) {
    if (socket->error() == QAbstractSocket::SocketTimeoutError)
      cannotConnect(where,
                    trArg("TNetConnection", "sem resposta em %1", {durationText(connectTimeout_)}));
    cannotConnect(where, socketFailure(*socket));
  }
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (tls) {
    // The server's certificate is checked against the CAs and the host name connected to.
    tls->startClientEncryption();
    if (!tls->waitForEncrypted(toMs(connectTimeout_)))
      throw EConnectionError(trArg("TNetConnection",
                                   "Não foi possível estabelecer uma conexão segura (TLS) com o "
                                   "servidor de aplicação em %1: %2. Verifique se o servidor "
                                   "usa TLS e se o certificado dele é confiável (a configuração "
                                   "caFile).",
                                   {where, handshakeFailure(*tls)}));
  }
  d_->socket = std::move(socket);
  d_->decoder = protocol::FrameDecoder(maxFrameSize_);
  d_->attached = true;  // for the attach call itself; undone below on failure

  OleVariant objectName(serverName_);
  OleVariant token(access.token);
  std::vector<OleVariant*> params = {&objectName};
  if (!access.token.empty()) params.push_back(&token);
  // Attaching is part of connecting: a server that takes the connection but does not answer
  // fails within the connect timeout, not the (much longer) call timeout.
  protocol::Response response = roundTrip(protocol::kAttachMethod, params, connectTimeout_);
  if (!response.isError) {
    // A list of names, or true from a server older than the features.
    if (response.value.isArray())
      for (const OleVariant& feature : response.value.toArray())
        if (feature.kind() == OleVariant::Kind::Text) d_->features.push_back(feature.toText());
    return;
  }
  close();
  const std::string why = rpcFailure(response);
  switch (response.errorCode) {
    case protocol::kUnknownObject:
      throw EConnectionError(trArg("TNetConnection",
                                   "O servidor de aplicação em %1 não oferece o objeto \"%2\". "
                                   "Verifique se %1 é o endereço do servidor de aplicação deste "
                                   "módulo.",
                                   {where, serverName_}));
    case protocol::kAccessDenied:
      // This side knows which of the two it was.
      throw EConnectionError(trArg(
          "TNetConnection",
          "O servidor de aplicação em %1 recusou o acesso: %2. Verifique o arquivo do token de "
          "acesso (a configuração tokenFile).",
          {where,
           access.token.empty()
               ? tr("TNetConnection", "ele exige um token de acesso, e nenhum foi apresentado")
               : tr("TNetConnection", "o token de acesso apresentado não é o dele")}));
    case protocol::kServerBusy:
      throw EConnectionError(trArg("TNetConnection",
                                   "O servidor de aplicação em %1 está atendendo o número "
                                   "máximo de conexões. Tente novamente mais tarde.",
                                   {where}));
    default:
      throw EConnectionError(trArg(
          "TNetConnection", "O servidor de aplicação em %1 recusou a conexão: %2.", {where, why}));
  }
}

OleVariant TNetConnection::invoke(const std::string& method, const std::vector<OleVariant*>& args) {
  finishInFlight();
  ensureOpen();
  return resultOf(method, roundTrip(method, args, callTimeout_), args);
}

TPreparedCall TNetConnection::prepare(const std::string& method,
                                      const std::vector<const OleVariant*>& params) noexcept {
  TPreparedCall call;
  try {
    call.method = method;
    call.argCount = params.size();
    call.id = d_->nextId++;
    call.frame =
        protocol::encodeRequestFrame(call.id, method, params, protocol::TextCoding::Cp1252);
    protocol::checkFrameSize(call.frame.size() - protocol::kFrameHeaderSize, maxFrameSize_);
    return call;
  } catch (const protocol::ProtocolError& e) {
    // Nothing goes: the connection stays as it is.
    LogDebug(std::string("IMQ52800: the request: ") + e.what());
    const std::string why =
        call.frame.size() - std::min(call.frame.size(), protocol::kFrameHeaderSize) > maxFrameSize_
            ? trArg("TNetConnection", "a mensagem passa do tamanho máximo de %1 bytes",
                    {std::to_string(maxFrameSize_)})
            : tr("TNetConnection", "a mensagem não pôde ser montada");
    call.failure = std::make_exception_ptr(EConnectionError(trArg(
        "TNetConnection", "Não foi possível enviar os dados ao servidor de aplicação em %1: %2.",
        {address(), why})));
  } catch (...) {
    call.failure = std::current_exception();
  }
  call.frame.clear();
  return call;
}

EConnectionError TNetConnection::interrupted() const {
  return EConnectionError(
      trArg("TNetConnection",
            "A conexão com o servidor de aplicação em %1 foi interrompida: %2. Verifique se "
            "o servidor de aplicação está em execução em %1.",
            {address(), tr("TNetConnection", "a conexão foi fechada antes da resposta")}));
}

void TNetConnection::begin(TPreparedCall call) {
  if (d_->begun.size() >= kMaxCallsBegun)
    throw std::logic_error("TNetConnection::Begin(" + call.method + ") while " +
                           std::to_string(kMaxCallsBegun) +
                           " calls begun before have not been ended");
  if (call.failure) std::rethrow_exception(call.failure);
  if (d_->begun.empty()) {
    ensureOpen();
  } else if (!Connected()) {
    // The connection of the calls still waiting has gone: this one would go on another, where
    // the server knows nothing of them.
    throw interrupted();
  }
  send(call, callTimeout_, QDeadlineTimer(callTimeout_.count()));
  Impl::Begun begun;
  begun.method = std::move(call.method);
  begun.id = call.id;
  begun.argCount = call.argCount;
  d_->begun.push_back(std::move(begun));
}

OleVariant TNetConnection::end() {
  if (d_->begun.empty()) throw std::logic_error("TNetConnection::End without a call begun");
  Impl::Begun call = std::move(d_->begun.front());
  d_->begun.pop_front();
  if (!call.settled) return answerOf(call.method, call.id, call.argCount);
  if (call.failure) std::rethrow_exception(call.failure);
  return call.result ? std::move(*call.result) : OleVariant();
}

OleVariant TNetConnection::answerOf(const std::string& method, std::int64_t id,
                                    std::size_t argCount) {
  // The arguments went by value: what the server hands back by reference is checked and
  // dropped.
  std::vector<OleVariant> values(argCount);
  std::vector<OleVariant*> pointers;
  for (OleVariant& v : values) pointers.push_back(&v);
  return resultOf(method, receive(method, id, callTimeout_, QDeadlineTimer(callTimeout_.count())),
                  pointers);
}

void TNetConnection::finishInFlight() noexcept {
  for (Impl::Begun& call : d_->begun) {
    if (call.settled) continue;
    try {
      call.result = answerOf(call.method, call.id, call.argCount);
    } catch (...) {
      call.failure = std::current_exception();
    }
    call.settled = true;
  }
}

OleVariant TNetConnection::resultOf(const std::string& method, protocol::Response response,
                                    const std::vector<OleVariant*>& args) {
  if (response.isError)
    throw EConnectionError(
        trArg("TNetConnection", "O servidor de aplicação em %1 recusou a chamada: %2.",
              {address(), rpcFailure(response)}),
        response.errorCode);
  if (!response.byref.empty()) {
    if (response.byref.size() != args.size())
      CallFailure(*this, method, callTimeout_)
          .malformed(trArg("TNetConnection",
                           "ela devolve %1 valores por referência para %2 argumentos",
                           {std::to_string(response.byref.size()), std::to_string(args.size())}));
    for (std::size_t i = 0; i < args.size(); ++i) *args[i] = std::move(response.byref[i]);
  }
  return std::move(response.value);
}

protocol::Response TNetConnection::roundTrip(const std::string& method,
                                             const std::vector<OleVariant*>& args,
                                             std::chrono::milliseconds timeout) {
  // One timeout for the whole call, the sending included.
  const QDeadlineTimer deadline(timeout.count());
  const std::vector<const OleVariant*> params(args.begin(), args.end());
  const std::int64_t id = send(method, params, timeout, deadline);
  return receive(method, id, timeout, deadline);
}

std::int64_t TNetConnection::send(const std::string& method,
                                  const std::vector<const OleVariant*>& params,
                                  std::chrono::milliseconds timeout,
                                  const QDeadlineTimer& deadline) {
  TPreparedCall call = prepare(method, params);
  if (call.failure) std::rethrow_exception(call.failure);
  send(call, timeout, deadline);
  return call.id;
}

void TNetConnection::send(const TPreparedCall& call, std::chrono::milliseconds timeout,
                          const QDeadlineTimer& deadline) {
  CallFailure failure(*this, call.method, timeout);
  QTcpSocket& socket = *d_->socket;
  const std::string& frame = call.frame;
  if (socket.write(frame.data(), static_cast<qint64>(frame.size())) !=
      static_cast<qint64>(frame.size()))
    failure.broke(socketFailure(socket));
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(remainingMs(deadline))) {
      if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
        failure.timedOut();
      failure.broke(socketFailure(socket));
    }
  }
}

protocol::Response TNetConnection::receive(const std::string& method, std::int64_t id,
                                           std::chrono::milliseconds timeout,
                                           const QDeadlineTimer& deadline) {
  CallFailure failure(*this, method, timeout);
  if (!d_->socket) failure.broke(tr("TNetConnection", "a conexão foi fechada antes da resposta"));
  QTcpSocket& socket = *d_->socket;

  // Answers to calls begun after this one may follow it on the connection; nothing else may.
  bool moreAnswers = false;
  for (const Impl::Begun& other : d_->begun)
    if (!other.settled && other.id != id) moreAnswers = true;
  std::string payload;
  try {
    std::string& unread = d_->unread;
    // What an earlier read took past the last answer comes first.
    auto take = [&](const char* bytes, std::size_t n) {
      const std::size_t taken = d_->decoder.feed(bytes, n);
      if (taken == n) return;
      if (!moreAnswers)
        failure.malformed(tr("TNetConnection", "veio mais de uma resposta a um pedido"));
      unread.append(bytes + taken, n - taken);
    };
    if (!unread.empty()) {
      std::string held;
      held.swap(unread);
      take(held.data(), held.size());
    }
    char buffer[65536];
    while (!d_->decoder.hasFrame()) {
      if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline))) {
        if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
          failure.timedOut();
        failure.broke(socketFailure(socket));
      }
      qint64 n = 0;
      while (!d_->decoder.hasFrame() && (n = socket.read(buffer, sizeof buffer)) > 0)
        take(buffer, static_cast<std::size_t>(n));
      if (n < 0) failure.broke(socketFailure(socket));
    }
    payload = d_->decoder.takeFrame();
  } catch (const protocol::ProtocolError& e) {  // the frame decoder: only a frame over the most
    failure.malformed(oversizedAnswer(e, maxFrameSize_));
  }
  if (!moreAnswers &&
      (d_->decoder.midFrame() || socket.bytesAvailable() > 0 || !d_->unread.empty()))
    failure.malformed(tr("TNetConnection", "veio mais de uma resposta a um pedido"));

  protocol::Response response;
  try {
    response = protocol::parseResponse(payload, protocol::TextCoding::Cp1252);
  } catch (const protocol::ProtocolError& e) {
    failure.malformed(protocolFailure(e));
  }
  // A server that could not read the request, or would not serve this connection at all,
  // answers with a null id (0 here), and closes the connection: the next call needs another.
  if (response.id != id && !(response.isError && response.id == 0))
    failure.malformed(tr("TNetConnection", "a resposta é a outro pedido"));
  if (response.id != id) close();
  return response;
}

}  // namespace imq::net

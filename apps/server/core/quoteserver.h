#pragma once
// The listening socket. A connection it accepts waits here, on the listening thread, with no
// thread of its own, until it sends its first byte (an attach, or a TLS handshake's first
// message); it is then served by a ConnectionWorker on a thread of its own, with its own server
// object and store session. So connections that send nothing cost a descriptor and a few bytes,
// never a thread, and a client that attaches is not kept out by them at any rate: when the room
// for waiting connections is full, the oldest silent one is closed for the newcomer.
//
// Connections that have sent something take places (ConnectionSlots): attached ones counted
// apart from those not attached yet, each up to the most connections allowed, so the threads
// stay within 2 per attached place (its second thread applies change packets) and 1 per
// unattached one. A connection that finds no place, or no thread, is answered with the "server
// busy" error and closed, and the server goes on; so it does when a descriptor cannot be had.

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "apps/server/core/connectionworker.h"
#include "apps/server/core/logthrottle.h"
#include "apps/server/core/requestbudget.h"

namespace imq::server {

class QuoteServer : public QTcpServer {
 public:
  explicit QuoteServer(ConnectionSettings settings);
  ~QuoteServer() override;

  // Stops accepting, lets every connection finish the call in hand, closes them and waits:
  // about a second at most beyond the calls in hand, whatever the peers do.
  void shutdown();

 protected:
  void incomingConnection(qintptr socketDescriptor) override;

 private:
  struct Waiting;
  using WaitingList = std::list<std::unique_ptr<Waiting>>;

  // A new connection waits here until it sends something; false when it is not taken (the
  // caller closes it).
  bool take(int fd);
  void incoming(int fd);
  // The listener's own accepting (see incomingConnection), and its pause after a refusal.
  void acceptReady();
  void pauseOwnAccepting();
  void reap();
  void readable(Waiting* waiting);
  // A waiting connection that has sent something gets a place and a thread, or waits for a
  // place that is being freed, or is refused.
  void promote(WaitingList::iterator at);
  // Ready connections that wait for a place, oldest first.
  void promoteReady();
  // Closes what waited too long; called by a timer.
  void sweep();
  // Makes room for a newcomer: the oldest connection that has sent nothing is closed (one
  // found to have sent something meanwhile is promoted). False when none could go.
  bool makeRoom();
  void drop(WaitingList::iterator at, const std::string& why);
  void acceptFailed(QAbstractSocket::SocketError error);
  // Tells the client that the server cannot serve it (why), on this (the main) thread,
  // without a thread of its own: the error frame is sent, the client's own bytes are read and
  // dropped until it closes, or for a few seconds at most.
  void refuse(qintptr socketDescriptor, const std::string& why);

  ConnectionSettings settings_;
  ConnectionSlots slots_;
  RequestBudget budget_;
  LogThrottle log_;
  std::atomic<bool> stopping_{false};
  ConnectionShared shared_;
  std::vector<std::unique_ptr<ConnectionWorker>> workers_;
  WaitingList waiting_;  // oldest first
  std::size_t maxWaiting_;
  QTimer sweeper_;
  // Written by a connection's thread when it ends (a place may be free); -1 when none could be
  // had, and the sweeper looks instead.
  const int placeFreed_;
  std::unique_ptr<QSocketNotifier> placeFreedNotifier_;
  std::unique_ptr<QSocketNotifier> acceptNotifier_;  // once the listener accepts itself
  int refusing_ = 0;
};

}  // namespace imq::server

#pragma once
// A stand-in application server for tests: listens on a free loopback port and answers each
// request frame as the test's handler says (a reply, garbage, a hang, a closed connection).
// One connection at a time, served on a thread of its own.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace imq::testing {

class ScriptedServer {
 public:
  struct Reply {
    enum class Then { Continue, Close, Hang };
    std::string bytes;  // written as they are (a whole frame, part of one, anything)
    Then then = Then::Continue;
  };
  using Handler = std::function<Reply(const std::string& requestJson)>;

  explicit ScriptedServer(Handler handler);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  std::vector<std::string> requests() const;  // payloads received, in order
  int connections() const { return connections_; }

  // Replies built from JSON texts.
  static Reply send(const std::string& json);
  static Reply close(std::string bytes = {}) { return {std::move(bytes), Reply::Then::Close}; }
  static Reply hang() { return {{}, Reply::Then::Hang}; }
  // A result response with the request's id: {"value": valueJson, "byref": byrefJson}.
  static Reply result(const std::string& requestJson, const std::string& valueJson,
                      const std::string& byrefJson = "[]");
  // Answers rpc.attach with success and hands every other request to next.
  static Handler attachingThen(Handler next);

 private:
  void run();
  void serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace imq::testing

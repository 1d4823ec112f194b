#pragma once
// The exchange's address for a test or a benchmark: archive_server.py serving a folder on a free
// loopback port (its rules and its request log: the script's own comment). Killed when destroyed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace imq::testing {

class ArchiveServer {
 public:
  // script: archive_server.py; folder: what it serves.
  ArchiveServer(const std::string& script, std::string folder) : folder_(std::move(folder)) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("python3", "python3", script.c_str(), folder_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind("port ", 0) != 0) {
      stop();
      throw std::runtime_error("archive_server.py did not start: \"" + line + "\"");
    }
    port_ = std::stoi(line.substr(5));
  }
  ~ArchiveServer() { stop(); }
  ArchiveServer(const ArchiveServer&) = delete;
  ArchiveServer& operator=(const ArchiveServer&) = delete;

  int port() const { return port_; }
  // http://127.0.0.1:PORT/ followed by name.
  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  // The paths asked for so far, in order ("/NAME").
  std::vector<std::string> requests() const {
    std::ifstream log(folder_ + "/requests.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }
  // How often name was asked for.
  int requestsOf(const std::string& name) const {
    int n = 0;
    for (const std::string& r : requests()) n += r == "/" + name;
    return n;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  std::string folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace imq::testing

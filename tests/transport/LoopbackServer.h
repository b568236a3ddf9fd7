// A small controller-side line server on 127.0.0.1 for the Ethernet
// transport tests. It accepts any number of connections; the first line of a
// connection says what it is: "c" the command connection (every later line,
// cut at CR or LF, is a request answered by Responder), "i" the status
// stream, "o" the oscilloscope stream (both get lines pushed by the test).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

namespace ortax::test {

class LoopbackServer {
 public:
  // Reply for one request line (without its CR/LF); "" sends nothing,
  // "<close>" closes the connection.
  using Responder = std::function<std::string(const std::string& request)>;

  explicit LoopbackServer(bool acceptStreams = true) : acceptStreams_(acceptStreams) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(listen_, 16) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    socklen_t len = sizeof(addr);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~LoopbackServer() {
    const uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof(one));
    acceptor_.join();
    for (auto& t : workers_) t.join();
    std::lock_guard<std::mutex> g(lock_);
    for (int fd : fds_) ::close(fd);
    ::close(listen_);
    ::close(stop_);
  }

  int port() const { return port_; }

  void SetResponder(Responder r) {
    std::lock_guard<std::mutex> g(lock_);
    responder_ = std::move(r);
  }

  // Requests seen on command connections, in order (without CR/LF).
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }
  // Every raw byte received on stream connections after their first line.
  std::string StreamBytes() {
    std::lock_guard<std::mutex> g(lock_);
    return streamBytes_;
  }
  bool WaitRequest(const std::string& request, int timeoutMs = 5000) {
    return WaitUntil([&] {
      auto r = Requests();
      return std::find(r.begin(), r.end(), request) != r.end();
    }, timeoutMs);
  }
  bool WaitStreams(int count, int timeoutMs = 5000) {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> g(lock_);
      return static_cast<int>(statusFds_.size() + osziFds_.size()) >= count;
    }, timeoutMs);
  }
  bool WaitStatus(int timeoutMs = 5000) {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> g(lock_);
      return !statusFds_.empty();
    }, timeoutMs);
  }
  bool WaitOszi(int timeoutMs = 5000) {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> g(lock_);
      return !osziFds_.empty();
    }, timeoutMs);
  }

  // Sends raw text on the (last) status / oscilloscope connection.
  void PushStatus(const std::string& text) { Push(statusFds_, text); }
  void PushOszi(const std::string& text) { Push(osziFds_, text); }

  // Closes every accepted connection (the client sees the peer close).
  void CloseConnections() {
    std::lock_guard<std::mutex> g(lock_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Closes only the status connections.
  void CloseStatus() {
    std::lock_guard<std::mutex> g(lock_);
    for (int fd : statusFds_) ::shutdown(fd, SHUT_RDWR);
  }

  // The default controller side.
  static std::string DefaultReply(const std::string& request) {
    if (request == "c") return "c akn\r\n";
    if (request == "express send ?") return "express nak\r\n";
    if (request == "express send ?ver") return "express akn VANTIK 1.0\r\n";
    if (request.rfind("express send ?", 0) == 0) return "express akn 1\r\n";
    return "express akn\r\n";
  }

 private:
  void Push(const std::vector<int>& fds, const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    if (fds.empty()) throw std::runtime_error("loopback server: stream not connected");
    (void)!::send(fds.back(), text.data(), text.size(), MSG_NOSIGNAL);
  }

  void AcceptLoop() {
    for (;;) {
      pollfd p[2] = {{listen_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> g(lock_);
      fds_.push_back(fd);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    std::string carry;
    int kind = 0;  // 0 unknown, 'c', 'i', 'o'
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) return;
      if (kind == 'i' || kind == 'o') {
        std::lock_guard<std::mutex> g(lock_);
        streamBytes_.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      carry.append(buf, static_cast<std::size_t>(n));
      std::size_t cut;
      while ((cut = carry.find_first_of("\r\n")) != std::string::npos) {
        const std::string line = carry.substr(0, cut);
        carry.erase(0, cut + 1);
        if (line.empty()) continue;
        if (kind == 0) {
          if ((line == "i" || line == "o") && acceptStreams_) {
            kind = line[0];
            std::lock_guard<std::mutex> g(lock_);
            (kind == 'i' ? statusFds_ : osziFds_).push_back(fd);
            streamBytes_ += carry;
            carry.clear();
            break;
          }
          if (line != "c") return;
          kind = 'c';
        }
        Responder r;
        {
          std::lock_guard<std::mutex> g(lock_);
          requests_.push_back(line);
          r = responder_;
        }
        const std::string reply = r ? r(line) : DefaultReply(line);
        if (reply == "<close>") {
          ::shutdown(fd, SHUT_RDWR);
          return;
        }
        if (!reply.empty()) (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
  }

  bool acceptStreams_;
  int listen_ = -1;
  int stop_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::thread> workers_;
  std::vector<int> fds_;
  std::vector<int> statusFds_;
  std::vector<int> osziFds_;
  std::vector<std::string> requests_;
  std::string streamBytes_;
  Responder responder_;
};

}  // namespace ortax::test

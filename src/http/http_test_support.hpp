// Test support for the native fetch tests: local servers (cpp-httplib, and a raw TCP server for replies
// that a real server would not send), throw-away certificates made with the openssl command, scoped
// environment variables and the process's thread count. Tests only; not part of kestrin_http.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrin::http_test {

// --- The process -------------------------------------------------------------------------------------------

/// The number of threads of this process (/proc/self/status, "Threads:").
inline int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

/// The number of open file descriptors of this process (/proc/self/fd).
inline int open_fd_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

/// The process's peak resident memory so far, in bytes (/proc/self/status, "VmHWM:").
inline long peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  }
  return -1;
}

/// Sets (or, with nullopt, unsets) environment variables and restores them when it goes out of scope.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnv& set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
    return *this;
  }
  /// Unsets every proxy variable, so that the machine's own settings do not take part.
  ScopedEnv& clear_proxies() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      set(name, std::nullopt);
    }
    return *this;
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// --- Files and certificates --------------------------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-http-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void run_or_throw(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

struct CertificateFiles {
  std::string cert;
  std::string key;
};

/// A self-signed server certificate (EC P-256) for `subject_alt_name`, e.g. "IP:127.0.0.1,DNS:localhost".
inline CertificateFiles make_self_signed(const std::string& openssl, const TempDir& dir, const std::string& name,
                                         const std::string& subject_alt_name) {
  CertificateFiles files{dir.file(name + ".pem"), dir.file(name + ".key")};
  run_or_throw(openssl + " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=" + name +
               " -addext subjectAltName=" + subject_alt_name + " -keyout " + files.key + " -out " + files.cert);
  return files;
}

/// A server certificate for `subject_alt_name` signed by the CA `ca`.
inline CertificateFiles make_signed(const std::string& openssl, const TempDir& dir, const std::string& name,
                                    const std::string& subject_alt_name, const CertificateFiles& ca) {
  CertificateFiles files{dir.file(name + ".pem"), dir.file(name + ".key")};
  const std::string request = dir.file(name + ".csr");
  const std::string extensions = dir.file(name + ".ext");
  std::ofstream(extensions) << "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n"
                            << "subjectAltName=" << subject_alt_name << "\n";
  run_or_throw(openssl + " req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" + name +
               " -keyout " + files.key + " -out " + request);
  run_or_throw(openssl + " x509 -req -in " + request + " -CA " + ca.cert + " -CAkey " + ca.key +
               " -CAcreateserial -days 2 -extfile " + extensions + " -out " + files.cert);
  return files;
}

// --- cpp-httplib servers -----------------------------------------------------------------------------------

/// Runs a cpp-httplib server (plain or TLS) on 127.0.0.1 and a free port until destroyed.
class HttplibServer {
 public:
  explicit HttplibServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    // cpp-httplib 0.11 listens with a backlog of 5: a burst of connections would wait for SYN retries (a
    // second each). The listening socket is caught here and given a longer queue after binding.
    int listening = -1;
    server_->set_socket_options([&listening](socket_t sock) {
      httplib::default_socket_options(sock);
      listening = sock;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cpp-httplib could not bind");
    if (listening >= 0) ::listen(listening, 512);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  HttplibServer(const HttplibServer&) = delete;
  HttplibServer& operator=(const HttplibServer&) = delete;
  ~HttplibServer() {
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

// --- A raw TCP server --------------------------------------------------------------------------------------

/// One request as it arrived: the head exactly as sent, then the body read by its Content-Length.
struct RawRequest {
  std::string head;  // request line and header lines, CRLFs included, without the blank line
  std::string request_line;
  std::vector<std::string> header_lines;
  std::string body;

  std::string method() const { return request_line.substr(0, request_line.find(' ')); }
  std::string target() const {
    const auto first = request_line.find(' ');
    return request_line.substr(first + 1, request_line.rfind(' ') - first - 1);
  }
  bool has_header_line(const std::string& line) const {
    for (const auto& l : header_lines) {
      if (l == line) return true;
    }
    return false;
  }
  /// Header lines whose name matches without regard to case.
  std::vector<std::string> lines_named(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& l : header_lines) {
      const auto colon = l.find(':');
      if (colon != std::string::npos && colon == name.size() &&
          std::equal(name.begin(), name.end(), l.begin(),
                     [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); })) {
        out.push_back(l);
      }
    }
    return out;
  }
};

inline bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

/// Reads one request from `fd`: the head up to the blank line, then Content-Length bytes of body.
inline std::optional<RawRequest> read_request(int fd) {
  std::string data;
  char buffer[65536];
  std::size_t end = std::string::npos;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  RawRequest request;
  request.head = data.substr(0, end + 2);
  std::string rest = data.substr(end + 4);
  std::size_t start = 0;
  std::size_t content_length = 0;
  for (std::size_t eol; (eol = request.head.find("\r\n", start)) != std::string::npos; start = eol + 2) {
    const std::string line = request.head.substr(start, eol - start);
    if (start == 0) {
      request.request_line = line;
      continue;
    }
    request.header_lines.push_back(line);
    std::string lower = line;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("content-length:", 0) == 0) content_length = std::stoul(line.substr(15));
  }
  while (rest.size() < content_length) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    rest.append(buffer, static_cast<std::size_t>(got));
  }
  request.body = rest.substr(0, content_length);
  return request;
}

/// Accepts connections on 127.0.0.1 and a free port; each connection gets a thread that reads one request,
/// records it and hands it to the handler, which writes whatever reply it likes. The connection is closed
/// when the handler returns.
class RawServer {
 public:
  using Handler = std::function<void(int fd, const RawRequest& request)>;

  /// A handler that writes the same bytes to every request.
  static Handler reply(std::string bytes) {
    return [bytes = std::move(bytes)](int fd, const RawRequest&) { send_all(fd, bytes); };
  }
  /// A complete reply with a Content-Length.
  static std::string response(int status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }

  explicit RawServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 512) != 0) {
      throw std::runtime_error("raw server: bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  ~RawServer() {
    stopping_ = true;
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& worker : workers) worker.join();
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }
  int connections() const { return connections_; }
  std::vector<RawRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  /// Waits until `count` requests have been read (at most 10 s).
  bool wait_for_requests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] {
        if (auto request = read_request(fd)) {
          {
            std::lock_guard inner(mutex_);
            requests_.push_back(*request);
          }
          changed_.notify_all();
          handler_(fd, *request);
        }
        ::close(fd);
      });
    }
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RawRequest> requests_;
  std::vector<std::thread> workers_;
};

/// A listening socket on 127.0.0.1 whose accept queue is full and never served: a connection to it stays in
/// the connect phase (the kernel drops its SYNs) until the client gives up.
class FullListener {
 public:
  FullListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("full listener: bind/listen failed");
    }
    port_ = ntohs(address.sin_port);
    // A backlog of 0 holds one connection: these fill it.
    for (int i = 0; i < 2; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the handshakes of the fillers finish
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  ~FullListener() {
    for (const int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

/// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace kestrin::http_test

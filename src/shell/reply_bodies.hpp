// Large reply bodies on their way to the page. A command's result that would carry hundreds of megabytes in
// its script value carries an address under the shell's own origin instead; the page reads the body from
// there once, through the shell's scheme, which streams it from the buffer the reply was read into.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin::platform {

/// Bodies of at least this many bytes go through the shell's scheme; smaller ones stay in the result.
inline constexpr std::size_t kStreamedBodyBytes = std::size_t{1} << 20;

/// The bodies kept for the page, each under an unguessable key that reads once. Not thread-safe: the
/// window's thread alone uses it.
class ReplyBodies {
 public:
  using Clock = std::chrono::steady_clock;

  /// A body not read within `lifetime` is dropped (the page that asked for it is gone or failed).
  explicit ReplyBodies(Clock::duration lifetime = std::chrono::seconds(60)) : lifetime_(lifetime) {}

  /// Keeps `body`; its key: 64 hex digits from the system's random source.
  std::string keep(std::string body, Clock::time_point now = Clock::now());

  /// The body under `key`, which is forgotten: a second read finds nothing. Nothing either when the key
  /// is unknown or its body outlived the lifetime.
  std::optional<std::string> take(std::string_view key, Clock::time_point now = Clock::now());

  /// Drops the bodies older than the lifetime.
  void drop_expired(Clock::time_point now = Clock::now());

  /// Drops every body (the page they were meant for went away).
  void clear() { bodies_.clear(); }

  bool empty() const { return bodies_.empty(); }
  Clock::duration lifetime() const { return lifetime_; }

 private:
  struct Kept {
    std::string body;
    Clock::time_point since;
  };
  Clock::duration lifetime_;
  std::map<std::string, Kept, std::less<>> bodies_;
};

/// The address of the body under `key` for the pages under `origin_prefix` (which ends with "/").
std::string reply_body_url(std::string_view origin_prefix, std::string_view key);

/// The key in a request path of the shell's scheme ("/reply-body/KEY"); nothing for any other path.
std::optional<std::string_view> reply_body_key(std::string_view path);

}  // namespace kestrin::platform

#include "reply_bodies.hpp"

#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

#include <array>
#include <stdexcept>
#include <utility>

namespace kestrin::platform {
namespace {

constexpr std::string_view kPath = "reply-body/";
constexpr std::size_t kKeyBytes = 32;

std::string random_key() {
  std::array<unsigned char, kKeyBytes> bytes{};
  // getentropy reads the kernel's random source and fails only for requests over 256 bytes.
  if (::getentropy(bytes.data(), bytes.size()) != 0) throw std::runtime_error("The system's random source failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(2 * kKeyBytes);
  for (unsigned char byte : bytes) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0xF];
  }
  return key;
}

}  // namespace

std::string ReplyBodies::keep(std::string body, Clock::time_point now) {
  drop_expired(now);
  std::string key = random_key();
  bodies_.insert_or_assign(key, Kept{std::move(body), now});
  return key;
}

std::optional<std::string> ReplyBodies::take(std::string_view key, Clock::time_point now) {
  drop_expired(now);
  const auto found = bodies_.find(key);
  if (found == bodies_.end()) return std::nullopt;
  std::string body = std::move(found->second.body);
  bodies_.erase(found);
  return body;
}

void ReplyBodies::drop_expired(Clock::time_point now) {
  std::erase_if(bodies_, [&](const auto& entry) { return now - entry.second.since >= lifetime_; });
}

std::string reply_body_url(std::string_view origin_prefix, std::string_view key) {
  std::string url(origin_prefix);
  url += kPath;
  url += key;
  return url;
}

std::optional<std::string_view> reply_body_key(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  if (!path.starts_with(kPath)) return std::nullopt;
  return path.substr(kPath.size());
}

}  // namespace kestrin::platform

/*
 * Chooses the proxy URL and the exception list for one URL scheme by asking an environment lookup
 * for a fixed order of variable names. choose_proxy takes the lookup as a parameter, and
 * choose_proxy_from_environment passes one that reads the process environment with getenv.
 */
#include "http_proxy.hpp"

#include <cstdlib>
#include <initializer_list>

namespace kestrin::http {

namespace {

// Returns the value of the first name that is set and not empty. An empty variable is passed over
// like an unset one, so with http_proxy="" and HTTP_PROXY set, HTTP_PROXY wins. It returns "" when
// none qualifies.
std::string first_set(const EnvironmentLookup& environment, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto value = environment(name); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

ProxyChoice choose_proxy(std::string_view scheme, const EnvironmentLookup& environment) {
  ProxyChoice choice;
  // Any other scheme leaves proxy empty, which means a direct connection, yet the exception list
  // is still read below.
  if (scheme == "https") {
    choice.proxy = first_set(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  } else if (scheme == "http") {
    choice.proxy = first_set(environment, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
  }
  choice.no_proxy = first_set(environment, {"no_proxy", "NO_PROXY"});
  return choice;
}

ProxyChoice choose_proxy_from_environment(std::string_view scheme) {
  return choose_proxy(scheme, [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read-only use of the environment
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace kestrin::http

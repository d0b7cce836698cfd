#include "policy.hpp"

#include <algorithm>
#include <cctype>

namespace kestrin::platform {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool is_web_address(std::string_view uri) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    // A host must follow the scheme.
    if (starts_with_ignoring_case(uri, scheme) && uri.size() > scheme.size() && uri[scheme.size()] != '/') return true;
  }
  return false;
}

NavigationVerdict decide_navigation(const NavigationRequest& request, const ShellOrigin& origin) {
  if (request.new_window) {
    return request.user_gesture && is_web_address(request.uri) ? NavigationVerdict::open_externally
                                                               : NavigationVerdict::ignore;
  }
  return is_shell_page(request.uri, origin) ? NavigationVerdict::allow : NavigationVerdict::ignore;
}

}  // namespace kestrin::platform

// What the window does with a navigation: it never leaves the shell's own pages, and a request
// for a new browsing context (a target=_blank link) goes to the system's browser instead.
#pragma once

#include <string_view>

#include "shell_config.hpp"

namespace kestrin::platform {

enum class NavigationVerdict {
  allow,            // load it in the web view
  ignore,           // drop it; the view stays where it is
  open_externally,  // drop it in the view and hand the address to the system's default browser
};

struct NavigationRequest {
  std::string_view uri;
  /// The page asked for a new browsing context (target=_blank, window.open).
  bool new_window = false;
  /// The navigation follows a user's click or key press.
  bool user_gesture = false;
};

/// A navigation of any frame is allowed only to the shell's own pages. A new browsing context is
/// never opened in the shell; a user's request for one with an http(s) address opens in the system's
/// browser, any other (other schemes, script without a user gesture) is dropped.
NavigationVerdict decide_navigation(const NavigationRequest& request, const ShellOrigin& origin);

/// The content security policy of the shell's own pages: scripts and styles only from the program itself
/// (no inline script, no eval, no inline style sheet), images and fonts from it or inline data, no plugins,
/// frames or forms; requests to any address (the database's, an import's URL), since the page is a client.
inline constexpr std::string_view kShellContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' http: https:; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

/// Whether the text is an absolute http: or https: URL (scheme in any letter case).
bool is_web_address(std::string_view uri);

}  // namespace kestrin::platform

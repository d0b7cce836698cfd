// The shell configuration: the application's identity, its one window and the context that start-up
// builds from them (configuration, embedded interface, default window icon).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "assets.hpp"

namespace kestrin {

/// Fixed at build time.
struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view description;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

/// The one window, created at start. Only what a backend applies: the window opens neither full-screen
/// nor maximized, opaque, not kept above others, and its web view takes no command-line switches.
struct WindowConfig {
  std::string_view label;
  std::string_view title;
  /// The embedded page the window opens, relative to the shell's own origin.
  std::string_view start_page;
  Size inner_size;
  Size min_inner_size;
  bool resizable = true;
  bool centered = false;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
};

/// The shell's own origin: the scheme under which the embedded interface is served, and its host.
struct ShellOrigin {
  std::string_view scheme;
  std::string_view host;
  /// scheme "://" host "/": every page of the shell starts with it.
  std::string_view prefix;
  /// Development builds only (KESTRIN_DEV_SERVER): the address prefix of the interface's Vite dev
  /// server, whose pages count as the shell's own too and where the window starts. Empty otherwise.
  std::string_view dev_server_prefix;
};

/// The default window icon, 32 x 32 pixels, 8-bit RGBA, rows top to bottom.
struct IconImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct ShellConfig {
  AppIdentity identity;
  WindowConfig window;
  ShellOrigin origin;
};

/// The configuration of the program.
const ShellConfig& shell_config();

/// The icon compiled into the executable.
IconImage default_window_icon();

/// Everything start-up assembles before the window exists; lives until the process ends.
struct ShellContext {
  ShellConfig config;
  std::span<const AssetEntry> assets;
  IconImage icon;
};

/// Builds the context and checks it: the embedded interface holds its index page and the icon is a
/// whole 32 x 32 RGBA image. On failure, the reason.
std::variant<ShellContext, std::string> build_shell_context(const ShellConfig& config, std::span<const AssetEntry> assets,
                                                            IconImage icon);

/// Whether a URI is one of the shell's own pages: it begins exactly with the origin's prefix, or with
/// its dev server prefix when that is set.
bool is_shell_page(std::string_view uri, const ShellOrigin& origin);

/// The address the window opens: the start page under the origin, or the dev server's root when set.
std::string start_url(const ShellConfig& config);

}  // namespace kestrin

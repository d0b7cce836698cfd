// The wire format of the command bridge, platform-neutral. The page posts
// { "command": <name>, "args": <argument object> }; the answer goes back as JSON data, never as
// script, or as a rejection text.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace kestrin::platform {

/// The page-side bridge object, injected at document start into the top frame of the shell's pages.
/// `handler` names the script message handler that carries the invocation. Every message carries
/// `frame_token` (when not empty): WebKit offers the handler to the scripts of every frame, but only the
/// top frame's script is given the token, so a message without it came from another frame.
std::string bridge_script(std::string_view global_name, std::string_view handler, std::string_view frame_token = {});

/// A new random token for bridge_script (128 bits, in hexadecimal).
std::string new_frame_token();

/// The WebKit user-script URL pattern for the pages under `prefix` (scheme "://" host [":" port] "/").
/// WebKit's patterns carry no port, so a port in the prefix is left out: the pattern then covers every
/// port of the host, and the script is narrowed with script_for_pages.
std::string user_script_pattern(std::string_view prefix);

/// `script`, run only when the page's address begins exactly with `prefix`.
std::string script_for_pages(std::string_view script, std::string_view prefix);

inline constexpr std::string_view kBridgeGlobal = "__KESTRIN_IPC__";
inline constexpr std::string_view kBridgeHandler = "kestrin";

/// The rejection for a message that arrives while the web view shows anything but the shell's pages.
inline constexpr std::string_view kForeignPageRejection = "The command bridge answers only the shell's own pages";

struct BridgeMessage {
  std::string command;
  /// The argument object as the page gave it, members in their order; null when absent.
  nlohmann::ordered_json args;
};

/// The rejection for a message from a frame the bridge was not given to (it lacks the frame token).
inline constexpr std::string_view kForeignFrameRejection = "The command bridge answers only the top frame of the shell's own pages";

/// Reads a posted message (its JSON text). A message that is not an object with a text "command", or
/// (when `frame_token` is not empty) whose "frame" is not that token: the rejection text.
std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text, std::string_view frame_token = {});

/// The JSON text of a result; invalid UTF-8 in texts becomes U+FFFD instead of failing.
std::string result_json(const nlohmann::ordered_json& result);

}  // namespace kestrin::platform

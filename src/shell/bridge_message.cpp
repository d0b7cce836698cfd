/*
 * Builds the JavaScript that exposes the page's invoke bridge and parses the messages that bridge
 * posts back. A frame token from new_frame_token is baked into each posted message by
 * bridge_script, and parse_bridge_message refuses any message whose "frame" field differs.
 * user_script_pattern and script_for_pages limit the pages a script runs on, and result_json
 * serializes answers for the page.
 */
#include "bridge_message.hpp"

#include <cstdio>
#include <random>

namespace kestrin::platform {

// With an empty token the script adds no "frame" field, and the parser, given the same empty
// token, skips the check. The JSON dump quotes and escapes the token as a JavaScript string.
std::string bridge_script(std::string_view global_name, std::string_view handler, std::string_view frame_token) {
  // Frozen so that the page's own scripts cannot swap the invoke operation; postMessage with a reply
  // handler returns the promise of the native answer. The token lives only in this closure.
  std::string script;
  script += "Object.defineProperty(window, '";
  script += global_name;
  script += "', { value: Object.freeze({ invoke(command, args) { return window.webkit.messageHandlers.";
  script += handler;
  script += ".postMessage({ command, args";
  if (!frame_token.empty()) script += ", frame: " + nlohmann::json(std::string(frame_token)).dump();
  script += " }); } }), writable: false, configurable: false, enumerable: false });";
  return script;
}

// Four random 32-bit values, each written as eight zero-padded hex digits (0x1f becomes
// "0000001f"), make a 32-character token.
std::string new_frame_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    token += part;
  }
  return token;
}

std::string user_script_pattern(std::string_view prefix) {
  std::string_view authority = prefix;
  std::string_view scheme;
  if (const auto separator = prefix.find("://"); separator != std::string_view::npos) {
    scheme = prefix.substr(0, separator + 3);
    authority = prefix.substr(separator + 3);
  }
  std::string_view host = authority.substr(0, authority.find('/'));
  const auto bracket = host.rfind(']');  // an IPv6 address holds colons of its own
  const auto colon = host.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = host.substr(0, colon);
  }
  return std::string(scheme) + std::string(host) + "/*";
}

// The pattern from user_script_pattern matches any port and path. This check on the full prefix
// narrows the script back to the exact origin.
std::string script_for_pages(std::string_view script, std::string_view prefix) {
  return "if (window.location.href.startsWith(" + nlohmann::json(std::string(prefix)).dump() + ")) { " +
         std::string(script) + " }";
}

std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text, std::string_view frame_token) {
  // Parsing without exceptions yields a discarded value for malformed text instead of throwing.
  auto message = nlohmann::ordered_json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return std::string("Invalid invocation: not an object");
  // The token is checked before the command, so a foreign frame always gets the same rejection
  // text.
  if (!frame_token.empty()) {
    const auto frame = message.find("frame");
    if (frame == message.end() || !frame->is_string() || frame->get_ref<const std::string&>() != frame_token) {
      return std::string(kForeignFrameRejection);
    }
  }
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return std::string("Invalid invocation: no command name");
  BridgeMessage result{command->get<std::string>(), nullptr};
  // A message without "args" keeps a null args value.
  if (const auto args = message.find("args"); args != message.end()) result.args = std::move(*args);
  return result;
}

std::string result_json(const nlohmann::ordered_json& result) {
  // The output is compact (indent -1). Invalid UTF-8 in strings is replaced with U+FFFD instead of
  // throwing.
  return result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kestrin::platform

// The script value a command's result becomes on the page, made on the main thread, and the stream a body
// read through the shell's scheme comes from.
#pragma once

#include <gio/gio.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>
#include <string_view>

#include "reply_bodies.hpp"

namespace kestrin::platform::gtk {

/// Where bodies of at least kStreamedBodyBytes go instead of into the script value: kept in `bodies`, for
/// the pages under `origin_prefix` to read through the shell's scheme.
struct BodyOutlet {
  ReplyBodies& bodies;
  std::string_view origin_prefix;
};

/// `json` (a result's JSON text) read in `context`; when `body` is given, it is set as the member "body"
/// (which `json` holds as a placeholder, so the members keep their order) as one script string made straight
/// from the buffer, which is released as soon as the string exists. So a large reply body is neither written
/// into JSON text nor parsed here. JavaScriptCore's GLib API itself copies it twice while making the
/// string (once from UTF-8, once more for the value), and the value is copied again on its way to the web
/// process; so with an `outlet`, a large body is kept there instead and the member "body" gives way to
/// "body_url", the address the page reads it from once. A new reference, or nullptr when `json` is not JSON.
JSCValue* result_value(JSCContext* context, const std::string& json, std::optional<std::string> body,
                       const BodyOutlet* outlet = nullptr);

/// A stream that reads `bytes` where they are and releases them with the stream.
GInputStream* bytes_stream(std::string bytes);

}  // namespace kestrin::platform::gtk

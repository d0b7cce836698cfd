// The script value a command's result becomes on the page, made on the main thread.
#pragma once

#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace kestrin::platform::gtk {

/// `json` (a result's JSON text) read in `context`; when `body` is given, it is set as the member "body"
/// (which `json` holds as a placeholder, so the members keep their order) as one script string made straight
/// from the buffer, which is released as soon as the string exists. So a large reply body is neither written
/// into JSON text nor parsed here. (JavaScriptCore's GLib API itself copies it twice while making the
/// string: once from UTF-8, once more for the value; bench_native_large_reply measures it.) A new
/// reference, or nullptr when `json` is not JSON.
JSCValue* result_value(JSCContext* context, const std::string& json, std::optional<std::string> body);

}  // namespace kestrin::platform::gtk

/*
 * Makes a command result's script value on the main thread: the body is set beside the parsed
 * JSON, or, from kStreamedBodyBytes up with an outlet, kept in ReplyBodies and named by its
 * address.
 */
#include "bridge_value.hpp"

#include <utility>

#include "guard.hpp"

namespace kestrin::platform::gtk {
namespace {

GBytes* owned_bytes(std::string bytes) {
  auto* owner = new std::string(std::move(bytes));
  return g_bytes_new_with_free_func(owner->data(), owner->size(), guard<destroy<std::string>>, owner);
}

}  // namespace

JSCValue* result_value(JSCContext* context, const std::string& json, std::optional<std::string> body,
                       const BodyOutlet* outlet) {
  g_autoptr(JSCValue) value = jsc_value_new_from_json(context, json.c_str());
  if (value == nullptr || !body) return static_cast<JSCValue*>(g_steal_pointer(&value));
  // The threshold is inclusive: a body of exactly kStreamedBodyBytes is kept, while one byte less
  // stays in the value.
  if (outlet != nullptr && body->size() >= kStreamedBodyBytes) {
    const std::string url = reply_body_url(outlet->origin_prefix, outlet->bodies.keep(std::move(*body)));
    jsc_value_object_delete_property(value, "body");
    g_autoptr(JSCValue) address = jsc_value_new_string(context, url.c_str());
    jsc_value_object_set_property(value, "body_url", address);
  } else {
    g_autoptr(GBytes) bytes = owned_bytes(std::move(*body));
    g_autoptr(JSCValue) text = jsc_value_new_string_from_bytes(context, bytes);
    g_clear_pointer(&bytes, g_bytes_unref);  // the script string has its copy: the buffer goes now
    jsc_value_object_set_property(value, "body", text);
  }
  return static_cast<JSCValue*>(g_steal_pointer(&value));
}

// The stream takes its own reference to the bytes, so the buffer lives until the stream is
// released.
GInputStream* bytes_stream(std::string bytes) {
  g_autoptr(GBytes) owned = owned_bytes(std::move(bytes));
  return g_memory_input_stream_new_from_bytes(owned);
}

}  // namespace kestrin::platform::gtk

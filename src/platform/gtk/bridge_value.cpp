#include "bridge_value.hpp"

#include <utility>

#include "guard.hpp"

namespace kestrin::platform::gtk {

JSCValue* result_value(JSCContext* context, const std::string& json, std::optional<std::string> body) {
  JSCValue* value = jsc_value_new_from_json(context, json.c_str());
  if (value == nullptr || !body) return value;
  auto* owner = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(owner->data(), owner->size(), guard<destroy<std::string>>, owner);
  JSCValue* text = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);  // the script string has its copy: the buffer goes now
  jsc_value_object_set_property(value, "body", text);
  g_object_unref(text);
  return value;
}

}  // namespace kestrin::platform::gtk

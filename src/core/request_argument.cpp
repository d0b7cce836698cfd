// Reads the argument of native_http_fetch, with rejection texts in the style of a JSON reader.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "commands.hpp"

namespace kestrin {
namespace {

using Json = nlohmann::ordered_json;
using Problem = std::optional<std::string>;  // the reader's description of what is wrong, if anything

constexpr std::string_view kRejectionPrefix = "invalid args `request` for command `native_http_fetch`: ";

// Strings are quoted, and cut short: a wrong value may be a whole request body.
std::string quote_string(const std::string& text) {
  constexpr std::size_t kShown = 32;
  if (text.size() <= kShown) return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // keep whole characters
  return Json(text.substr(0, cut) + "\xE2\x80\xA6").dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Names a JSON value the way a JSON reader reports an unexpected one.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      return "string " + quote_string(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::binary:
      return "bytes";
    case Json::value_t::discarded:
    default:
      return "discarded value";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

Problem read_string(const Json& value, std::string& into) {
  if (!value.is_string()) return invalid_type(value, "a string");
  into = value.get_ref<const std::string&>();
  return std::nullopt;
}

Problem read_headers(const Json& value, std::vector<std::pair<std::string, std::string>>& into) {
  if (!value.is_object()) return invalid_type(value, "an object");
  into.clear();
  into.reserve(value.size());
  for (const auto& [name, header_value] : value.items()) {
    if (!header_value.is_string()) return invalid_type(header_value, "a string");
    into.emplace_back(name, header_value.get_ref<const std::string&>());
  }
  return std::nullopt;
}

Problem read_body(const Json& value, std::optional<std::string>& into) {
  if (value.is_null()) {
    into.reset();
    return std::nullopt;
  }
  if (!value.is_string()) return invalid_type(value, "a string or null");
  into = value.get_ref<const std::string&>();
  return std::nullopt;
}

// A reply size limit: a whole number of bytes, 0 or more. (JSON has one number type; a whole number written
// with a fraction or an exponent, such as 1e9, counts too.)
Problem read_byte_limit(const Json& value, std::uint64_t& into) {
  if (value.is_number_unsigned()) {
    into = value.get<std::uint64_t>();
    return std::nullopt;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (number >= 0 && number < 18446744073709551616.0 && std::floor(number) == number) {
      into = static_cast<std::uint64_t>(number);
      return std::nullopt;
    }
  }
  return invalid_type(value, "a whole number of bytes, 0 or more");
}

// Members are read in the order given, so the first wrong one is the one reported; missing ones after that.
Problem read_object_form(const Json& object, NativeHttpRequest& request) {
  bool has_url = false, has_method = false, has_headers = false;
  for (const auto& [key, value] : object.items()) {
    Problem problem;
    if (key == "url") {
      problem = read_string(value, request.url);
      has_url = true;
    } else if (key == "method") {
      problem = read_string(value, request.method);
      has_method = true;
    } else if (key == "headers") {
      problem = read_headers(value, request.headers);
      has_headers = true;
    } else if (key == "body") {
      problem = read_body(value, request.body);
    } else if (key == "id") {
      problem = read_string(value, request.id);
    } else if (key == "max_body_bytes") {
      problem = read_byte_limit(value, request.max_body_bytes);
    } else if (key == "ca_file") {
      problem = read_string(value, request.ca_file);
    }
    if (problem) return problem;
  }
  if (!has_url) return missing_field("url");
  if (!has_method) return missing_field("method");
  if (!has_headers) return missing_field("headers");
  return std::nullopt;
}

// [url, method, headers, body]: all four present, body possibly null.
Problem read_array_form(const Json& array, NativeHttpRequest& request) {
  if (array.size() != 4) return "invalid length " + std::to_string(array.size()) + ", expected 4 elements";
  if (auto problem = read_string(array[0], request.url)) return problem;
  if (auto problem = read_string(array[1], request.method)) return problem;
  if (auto problem = read_headers(array[2], request.headers)) return problem;
  return read_body(array[3], request.body);
}

Problem read_request(const Json& args, NativeHttpRequest& request) {
  if (!args.is_object()) return invalid_type(args, "an object");
  const auto found = args.find("request");
  if (found == args.end()) return missing_field("request");
  if (found->is_object()) return read_object_form(*found, request);
  if (found->is_array()) return read_array_form(*found, request);
  return invalid_type(*found, "an object or an array");
}

}  // namespace

std::variant<NativeHttpRequest, std::string> read_request_argument(const nlohmann::ordered_json& args) {
  NativeHttpRequest request;
  if (auto problem = read_request(args, request)) return std::string(kRejectionPrefix) + *problem;
  return request;
}

}  // namespace kestrin

// libFuzzer harness: arbitrary bytes parsed as JSON without exceptions, then read as the argument of
// native_http_fetch, both as given and wrapped as {"request": ...} to reach the field checks quickly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "commands.hpp"

namespace {

constexpr std::string_view kPrefix = "invalid args `request` for command `native_http_fetch`: ";

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void read(const nlohmann::ordered_json& args) {
  const auto result = kestrin::read_request_argument(args);
  if (const auto* rejection = std::get_if<std::string>(&result)) {
    check(rejection->starts_with(kPrefix) && rejection->size() > kPrefix.size());
    check(rejection->size() < kPrefix.size() + 400);  // the detail stays short whatever the input
    return;
  }
  const auto& request = std::get<kestrin::NativeHttpRequest>(result);
  // Accepted means the headers were an object of texts: none lost, none invented.
  const auto& value = args["request"];
  const auto& headers = value.is_array() ? value[2] : value["headers"];
  check(headers.is_object() && headers.size() == request.headers.size());
  // A limit is taken exactly as given when it is a whole number, and otherwise stays the default.
  if (value.is_object()) {
    const auto limit = value.find("max_body_bytes");
    if (limit == value.end()) check(request.max_body_bytes == kestrin::kDefaultMaxBodyBytes);
    if (limit != value.end() && limit->is_number_unsigned()) check(request.max_body_bytes == limit->get<std::uint64_t>());
    const auto id = value.find("id");
    check(id == value.end() ? request.id.empty() : id->is_string() && request.id == id->get<std::string>());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  read(parsed);
  if (!parsed.is_discarded()) read(nlohmann::ordered_json{{"request", parsed}});
  return 0;
}

/*
 * Builds the JSON object for a NativeHttpResponse. Both to_json overloads share one template,
 * which copies the body for a const reference and moves it for an rvalue.
 */
#include "records.hpp"

#include <utility>

namespace kestrin {
namespace {

template <typename Response>
nlohmann::ordered_json record_json(Response&& response) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["ok"] = response.ok;
  json["status"] = response.status;
  json["statusText"] = response.status_text;
  auto& headers = json["headers"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  // Only the body member is moved, so error can still be read on the next line.
  json["body"] = std::forward<Response>(response).body;
  if (response.error) json["error"] = *response.error;  // left out entirely otherwise, never null
  return json;
}

}  // namespace

nlohmann::ordered_json to_json(const NativeHttpResponse& response) { return record_json(response); }

nlohmann::ordered_json to_json(NativeHttpResponse&& response) { return record_json(std::move(response)); }

}  // namespace kestrin

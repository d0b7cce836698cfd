/*
 * Turns a fetch response into the JSON record the page receives, with members in the order ok,
 * status, statusText, headers, body and, only when set, error.
 */
#include "records.hpp"

namespace kestrin {

nlohmann::ordered_json to_json(const NativeHttpResponse& response) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["ok"] = response.ok;
  json["status"] = response.status;
  json["statusText"] = response.status_text;
  auto& headers = json["headers"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : response.headers) headers[name] = value;
  // When the caller has moved the body out beforehand, this holds "" as a placeholder that keeps
  // the member's place.
  json["body"] = response.body;
  if (response.error) json["error"] = *response.error;  // left out entirely otherwise, never null
  return json;
}

}  // namespace kestrin

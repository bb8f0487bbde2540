/*
 * Turns a message posted by the reader page into one plain value. Both readers go through
 * objectBody, which rejects oversized or malformed input before a field is looked up.
 */
#include "app/reader/reader_script_messages.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace ls {
namespace {

std::optional<nlohmann::json> objectBody(std::string_view messageJson) {
  if (messageJson.size() > kReaderScriptMessageMaxBytes) return std::nullopt;
  // The false turns exceptions off: bad JSON comes back as a discarded value.
  auto body = nlohmann::json::parse(messageJson, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

}  // namespace

std::optional<std::string> SelectionCoordinator::selectedText(std::string_view messageJson) {
  auto body = objectBody(messageJson);
  if (!body) return std::nullopt;
  auto text = body->find("text");
  if (text == body->end() || !text->is_string()) return std::string();
  return text->get<std::string>();
}

std::optional<double> ScrollPositionCoordinator::scrollFraction(std::string_view messageJson) {
  auto body = objectBody(messageJson);
  if (!body) return std::nullopt;
  auto pct = body->find("pct");
  if (pct == body->end() || !pct->is_number()) return std::nullopt;
  double value = pct->get<double>();
  // Clamp would let NaN through, so it is rejected first.
  if (!std::isfinite(value)) return std::nullopt;
  // For example, -0.2 becomes 0 and 1.3 becomes 1.
  return std::clamp(value, 0.0, 1.0);
}

}  // namespace ls

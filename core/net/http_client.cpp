#include "core/net/http_client.h"

#include <algorithm>

namespace ls {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

std::string_view toString(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::InvalidUrl: return "invalid_url";
    case HttpErrorKind::UnsupportedScheme: return "unsupported_scheme";
    case HttpErrorKind::InvalidRequest: return "invalid_request";
    case HttpErrorKind::Timeout: return "timeout";
    case HttpErrorKind::Cancelled: return "cancelled";
    case HttpErrorKind::TooLarge: return "too_large";
    case HttpErrorKind::TooManyRedirects: return "too_many_redirects";
    case HttpErrorKind::RefusedAddress: return "refused_address";
    case HttpErrorKind::Connection: return "connection";
    case HttpErrorKind::Tls: return "tls";
    case HttpErrorKind::Other: return "other";
  }
  return "other";
}

void HttpHeaders::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
  remove(name);
  add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [name](const Field& field) { return sameName(field.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
  for (const Field& field : fields_) {
    if (sameName(field.first, name)) return field.second;
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const Field& field : fields_) {
    if (sameName(field.first, name)) out.push_back(field.second);
  }
  return out;
}

}  // namespace ls

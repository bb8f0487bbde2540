/*
 * Looks up and edits header fields, and turns an error kind into its log word or its user
 * sentence. Lookup, removal and replacement share one name comparison, so they agree on which
 * fields match. The two switches cover the same kinds separately: a new kind needs a case in both,
 * or it reads as the general failure.
 */
#include "core/net/http_client.h"

#include <algorithm>

namespace ls {
namespace {

// The four-iterator std::equal also compares lengths, so a name that is only a prefix of the other
// does not match. Folding touches A to Z alone and does not depend on the locale.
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

std::string_view HttpError::userText(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::InvalidUrl: return "网址无效。";
    case HttpErrorKind::UnsupportedScheme: return "只能打开 http 或 https 网址。";
    case HttpErrorKind::InvalidRequest: return "请求无法发出。";
    case HttpErrorKind::Timeout: return "请求超时。";
    case HttpErrorKind::Cancelled: return "请求已取消。";
    case HttpErrorKind::TooLarge: return "内容太大，超出了读取上限。";
    case HttpErrorKind::TooManyRedirects: return "网址重定向次数过多。";
    case HttpErrorKind::RefusedAddress: return "不允许访问该网址所在的地址。";
    case HttpErrorKind::Connection: return "网络连接失败，无法连接到服务器。";
    case HttpErrorKind::Tls: return "网络连接失败，无法建立安全连接。";
    case HttpErrorKind::Other: return "请求失败。";
  }
  return "请求失败。";
}

void HttpHeaders::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::set(std::string name, std::string value) {
  // Removal comes first: later it would take the new field too, and name would already be moved
  // from. The replacement lands at the end of the list, not in the old place.
  remove(name);
  add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [name](const Field& field) { return sameName(field.first, name); });
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
  for (const Field& field : fields_) {
    // A field present with an empty value gives an empty string, not nullopt, so contains() still
    // finds it.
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

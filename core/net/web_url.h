#pragma once

// Addresses read as a browser reads them (the WHATWG URL Standard), for what pages and feeds
// write: tabs and newlines inside an address are dropped, "\" is "/" in http and the other
// special schemes, "http:foo" against an http page is relative, host names are lower-cased and
// put in their ASCII form, IPv4 hosts in any spelling become dotted decimal, default ports go,
// dot segments ("/./", "/../", "%2e") are applied, and what may not stand in a component is
// percent-encoded (UTF-8). Url (url.h) keeps RFC 3986's stricter reading for everything else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct WebUrl {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  // Serialised: a domain in lower-case ASCII, dotted IPv4, IPv6 in brackets, or an opaque host
  // of a non-special scheme. Absent for "mailto:x" and the like; empty for "file:///x".
  std::optional<std::string> host;
  std::optional<int> port;  // absent when it is the scheme's default
  // The segments of a hierarchical path ("/a/b" is {"a", "b"}); unused with an opaque path.
  std::vector<std::string> segments;
  std::optional<std::string> opaquePath;  // the path of "mailto:a@b.example" and the like
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // http, https, ws, wss, ftp and file.
  bool isSpecial() const;
  // "/" followed by the segments joined by "/"; the opaque path as it is.
  std::string path() const;
  // The URL serialised as a browser serialises it (its href).
  std::string href() const;

  // The input resolved against the base, as the standard's basic URL parser does; nothing
  // where a browser fails too (no scheme and no base, a special URL without a host, a
  // forbidden character in the host, a port past 65535).
  static std::optional<WebUrl> parse(std::string_view input, const WebUrl* base = nullptr);
  // The same with the base as text; nothing when the base, or the reference, does not parse.
  static std::optional<WebUrl> resolve(std::string_view reference, std::optional<std::string_view> base);
};

}  // namespace ls

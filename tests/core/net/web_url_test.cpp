// Addresses as pages write them and browsers read them: each row is what a browser's address
// parser makes of an href or src found on a page at the base.
#include "core/net/web_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ls {
namespace {

struct WebUrlCase {
  const char* name;
  const char* input;
  std::optional<const char*> base;
  std::optional<std::string> href;  // nothing: a browser fails too
};

void PrintTo(const WebUrlCase& c, std::ostream* out) { *out << c.name; }

class WebUrlCases : public ::testing::TestWithParam<WebUrlCase> {};

TEST_P(WebUrlCases, ResolvesAsABrowser) {
  const WebUrlCase& c = GetParam();
  const auto url = WebUrl::resolve(c.input, c.base ? std::optional<std::string_view>(*c.base) : std::nullopt);
  EXPECT_EQ(url ? std::optional<std::string>(url->href()) : std::nullopt, c.href);
}

constexpr const char* kPage = "https://h.example/x/y?q=1#top";

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebUrlCases,
    ::testing::Values(
        WebUrlCase{"newline_before_a_path", "\n/page", kPage, "https://h.example/page"},
        WebUrlCase{"tabs_and_newlines_inside_are_dropped", "http://example\t.\norg/a\r\nb", std::nullopt,
                   "http://example.org/ab"},
        WebUrlCase{"controls_and_spaces_around_are_dropped", " \x01 /a b \x1F", kPage, "https://h.example/a%20b"},
        WebUrlCase{"backslashes_are_slashes", "\\\\cdn.example\\img\\a.png", kPage, "https://cdn.example/img/a.png"},
        WebUrlCase{"backslash_dot_segments", "..\\..\\up", "https://h.example/a/b/c", "https://h.example/up"},
        WebUrlCase{"same_scheme_without_slashes_is_relative", "http:foo", "http://h.example/a/b",
                   "http://h.example/a/foo"},
        WebUrlCase{"same_scheme_one_slash_is_a_path", "http:/foo", "http://h.example/a/b", "http://h.example/foo"},
        WebUrlCase{"other_scheme_without_slashes_names_a_host", "http:foo", "https://h.example/a/b", "http://foo/"},
        WebUrlCase{"other_scheme_one_slash_names_a_host", "https:/cdn.example/x", "http://h.example/",
                   "https://cdn.example/x"},
        WebUrlCase{"three_slashes", "///cdn.example/x", kPage, "https://cdn.example/x"},
        WebUrlCase{"protocol_relative", "//CDN.example/x", "http://h.example/", "http://cdn.example/x"},
        WebUrlCase{"scheme_and_host_lower_cased_dot_segments_applied", "HTTPS://H.Example/A/./b/../C", std::nullopt,
                   "https://h.example/A/C"},
        WebUrlCase{"escaped_dot_segments", "http://h.example/%2e%2E/a/%2e/b/.%2E/c", std::nullopt,
                   "http://h.example/a/c"},
        WebUrlCase{"trailing_double_dot", "http://h.example/a/b/..", std::nullopt, "http://h.example/a/"},
        WebUrlCase{"trailing_dot", "http://h.example/a/.", std::nullopt, "http://h.example/a/"},
        WebUrlCase{"default_port_dropped", "http://h.example:80", std::nullopt, "http://h.example/"},
        WebUrlCase{"default_https_port_dropped", "https://h.example:0443/a", std::nullopt, "https://h.example/a"},
        WebUrlCase{"other_port_kept", "https://h.example:8443/a", std::nullopt, "https://h.example:8443/a"},
        WebUrlCase{"port_too_large", "http://h.example:65536/", std::nullopt, std::nullopt},
        WebUrlCase{"port_not_a_number", "http://h.example:8o/", std::nullopt, std::nullopt},
        WebUrlCase{"ipv4_in_hex_and_short_form", "http://0x7f.1/", std::nullopt, "http://127.0.0.1/"},
        WebUrlCase{"ipv4_as_one_number", "http://2130706433/a", std::nullopt, "http://127.0.0.1/a"},
        WebUrlCase{"bad_ipv4", "http://1.2.3.256/", std::nullopt, std::nullopt},
        WebUrlCase{"ipv6_compressed", "http://[0:0::1]/", std::nullopt, "http://[::1]/"},
        WebUrlCase{"ipv6_longest_zero_run", "http://[2001:DB8:0:0:1:0:0:1]:8080/", std::nullopt,
                   "http://[2001:db8::1:0:0:1]:8080/"},
        WebUrlCase{"chinese_host_path_query_and_fragment", "http://例子.测试/路径?查询=值#片段", std::nullopt,
                   "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84?%E6%9F%A5%E8%AF%A2=%E5%80%BC#%E7%89%87%E6%AE%B5"},
        WebUrlCase{"escaped_host_is_decoded", "http://%65xample.COM/", std::nullopt, "http://example.com/"},
        WebUrlCase{"underscore_in_host", "https://my_blog.example/", std::nullopt, "https://my_blog.example/"},
        WebUrlCase{"space_in_host", "http://exa mple.com/", std::nullopt, std::nullopt},
        WebUrlCase{"no_host", "http://", std::nullopt, std::nullopt},
        WebUrlCase{"protocol_relative_without_host", "//", kPage, std::nullopt},
        WebUrlCase{"userinfo_encoded", "http://us er:p@ss@h.example/", std::nullopt, "http://us%20er:p%40ss@h.example/"},
        WebUrlCase{"path_characters_encoded", "http://h.example/a`b{c}\"<>", std::nullopt,
                   "http://h.example/a%60b%7Bc%7D%22%3C%3E"},
        WebUrlCase{"percent_escapes_kept_as_written", "https://h.example/~user/%7euser/%zz", std::nullopt,
                   "https://h.example/~user/%7euser/%zz"},
        WebUrlCase{"special_query_encodes_apostrophes", "?q=it's here", kPage, "https://h.example/x/y?q=it%27s%20here"},
        WebUrlCase{"fragment_only", "#frag ment", kPage, "https://h.example/x/y?q=1#frag%20ment"},
        WebUrlCase{"empty_reference", "", kPage, "https://h.example/x/y?q=1"},
        WebUrlCase{"relative_path", "../a.png", "https://h.example/p/q/r.html", "https://h.example/p/a.png"},
        WebUrlCase{"relative_without_base", "a.png", std::nullopt, std::nullopt},
        WebUrlCase{"mailto_opaque", "mailto:A@H.example?subject=Hi there", kPage, "mailto:A@H.example?subject=Hi%20there"},
        WebUrlCase{"javascript_scheme_lower_cased", "JavaScript:alert(1)", kPage, "javascript:alert(1)"},
        WebUrlCase{"javascript_split_by_a_newline", "java\nscript:alert(1)", kPage, "javascript:alert(1)"},
        WebUrlCase{"other_scheme_with_host_keeps_case", "foo://Host/a/../b", std::nullopt, "foo://Host/b"},
        WebUrlCase{"file", "file:///home/u/a.png", std::nullopt, "file:///home/u/a.png"},
        WebUrlCase{"file_localhost", "file://localhost/etc/x", std::nullopt, "file:///etc/x"},
        WebUrlCase{"base_must_parse", "a", "not a url", std::nullopt}),
    [](const ::testing::TestParamInfo<WebUrlCase>& info) { return std::string(info.param.name); });

TEST(WebUrl, ComponentsOfAParsedAddress) {
  const auto url = WebUrl::parse("HTTPS://User@H.example:8443/a/b/?q#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->host, "h.example");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path(), "/a/b/");
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");
  EXPECT_TRUE(url->isSpecial());
  const auto mail = WebUrl::parse("mailto:a@b.example");
  ASSERT_TRUE(mail.has_value());
  EXPECT_FALSE(mail->host.has_value());
  EXPECT_EQ(mail->path(), "a@b.example");
}

}  // namespace
}  // namespace ls

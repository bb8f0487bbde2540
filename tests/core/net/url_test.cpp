#include "core/net/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ls {
namespace {

using Opt = std::optional<std::string>;

struct ResolveCase {
  const char* reference;
  const char* expected;
};

// RFC 3986 section 5.4, normal and abnormal examples, against its base.
TEST(UrlResolveTest, Rfc3986Examples) {
  const auto base = Url::parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  const std::vector<ResolveCase> cases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto resolved = Url::parse(c.reference, *base);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->string(), c.expected);
  }
}

struct BasedCase {
  const char* base;
  const char* reference;
  Opt expected;  // nothing: the reference does not parse
};

TEST(UrlResolveTest, LinksAndImagesAgainstPageAddresses) {
  const std::vector<BasedCase> cases = {
      {"https://h.example/a/b", "#notes", "https://h.example/a/b#notes"},
      {"https://h.example/", "//cdn.example/x", "https://cdn.example/x"},
      {"https://h.example/p/q", "a.png", "https://h.example/p/a.png"},
      {"https://h.example/a", "/img/1.jpg", "https://h.example/img/1.jpg"},
      {"https://h.example", "a", "https://h.example/a"},
      {"https://h.example/a?x=1#f", "?y=2", "https://h.example/a?y=2"},
      // An absolute reference comes back as written, scheme letter case included.
      {"https://h.example/a", "JavaScript:void(0)", "JavaScript:void(0)"},
      {"https://h.example/a", "HTTPS://Other.example/x", "HTTPS://Other.example/x"},
      {"https://h.example/a", "tel:123", "tel:123"},
      {"https://h.example/a", "mailto:me@h.example", "mailto:me@h.example"},
      {"mailto:me@h.example", "#top", "mailto:me@h.example#top"},
      {"HTTPS://H.example/a/b", "c", "HTTPS://H.example/a/c"},
      {"https://h.example/a/", "b c.png", std::nullopt},
      {"https://h.example/a/", "%zz", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
    const auto base = Url::parse(c.base);
    ASSERT_TRUE(base);
    const auto resolved = Url::parse(c.reference, *base);
    ASSERT_EQ(resolved.has_value(), c.expected.has_value());
    if (resolved) {
      EXPECT_EQ(resolved->string(), *c.expected);
    }
  }
}

TEST(UrlResolveTest, ResultAlwaysReadsBackTheSame) {
  // Paths that would read back as an authority or a scheme are guarded.
  const std::vector<BasedCase> cases = {
      {"a:b", "/..//x", "a:/.//x"},
      {"a", "./c:d", "./c:d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto base = Url::parse(c.base);
    ASSERT_TRUE(base);
    const auto resolved = Url::parse(c.reference, *base);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->string(), *c.expected);
    const auto reread = Url::parse(resolved->string());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->components(), resolved->components());
  }
}

struct ComponentCase {
  const char* text;
  Opt scheme;
  Opt user;
  Opt password;
  Opt host;
  std::optional<int> port;
  const char* path;
  Opt query;
  Opt fragment;
};

TEST(UrlParseTest, Components) {
  const std::vector<ComponentCase> cases = {
      {"HTTPS://User:Pa%3Ass@WWW.Example.COM:8443/a/b%20c?x=1&y#frag", "HTTPS", "User", "Pa%3Ass",
       "WWW.Example.COM", 8443, "/a/b%20c", "x=1&y", "frag"},
      {"//h.example/p", std::nullopt, std::nullopt, std::nullopt, "h.example", std::nullopt, "/p",
       std::nullopt, std::nullopt},
      {"h.example/path", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "h.example/path", std::nullopt, std::nullopt},
      {"mailto:a@b.example", "mailto", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "a@b.example", std::nullopt, std::nullopt},
      {"file:///x/y", "file", std::nullopt, std::nullopt, "", std::nullopt, "/x/y", std::nullopt,
       std::nullopt},
      {"http://[::1]:8080/", "http", std::nullopt, std::nullopt, "[::1]", 8080, "/", std::nullopt,
       std::nullopt},
      {"ldap://[2001:db8::7]/c=GB?objectClass?one", "ldap", std::nullopt, std::nullopt,
       "[2001:db8::7]", std::nullopt, "/c=GB", "objectClass?one", std::nullopt},
      {"http://[::ffff:192.0.2.1]/", "http", std::nullopt, std::nullopt, "[::ffff:192.0.2.1]",
       std::nullopt, "/", std::nullopt, std::nullopt},
      {"http://[v7.fe80::a+en1]/", "http", std::nullopt, std::nullopt, "[v7.fe80::a+en1]", std::nullopt,
       "/", std::nullopt, std::nullopt},
      {"http://h:/", "http", std::nullopt, std::nullopt, "h", std::nullopt, "/", std::nullopt,
       std::nullopt},
      {"http://h:0", "http", std::nullopt, std::nullopt, "h", 0, "", std::nullopt, std::nullopt},
      {"http://h:65535?q", "http", std::nullopt, std::nullopt, "h", 65535, "", "q", std::nullopt},
      // Any digits are a port; the host stays readable whatever a connection would make of it.
      {"http://h:99999/", "http", std::nullopt, std::nullopt, "h", 99999, "/", std::nullopt, std::nullopt},
      {"http://h:0080", "http", std::nullopt, std::nullopt, "h", 80, "", std::nullopt, std::nullopt},
      {"http://h:123456789012345678901234567890/", "http", std::nullopt, std::nullopt, "h", std::nullopt, "/",
       std::nullopt, std::nullopt},
      {"http://u:p@[::1]:70000/", "http", "u", "p", "[::1]", 70000, "/", std::nullopt, std::nullopt},
      {"http://u@h", "http", "u", std::nullopt, "h", std::nullopt, "", std::nullopt, std::nullopt},
      {"http://:p@h", "http", "", "p", "h", std::nullopt, "", std::nullopt, std::nullopt},
      {"?q", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", "q", std::nullopt},
      {"#f", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, "f"},
      {"urn:isbn:0451450523", "urn", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "isbn:0451450523", std::nullopt, std::nullopt},
      {"localhost:8080/x", "localhost", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       "8080/x", std::nullopt, std::nullopt},
      {"https://h.example/a?b=c?d#e/f?g", "https", std::nullopt, std::nullopt, "h.example",
       std::nullopt, "/a", "b=c?d", "e/f?g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url);
    const UrlComponents& p = url->components();
    EXPECT_EQ(p.scheme(), c.scheme);
    EXPECT_EQ(p.user(), c.user);
    EXPECT_EQ(p.password(), c.password);
    EXPECT_EQ(p.host(), c.host);
    EXPECT_EQ(p.port(), c.port);
    EXPECT_EQ(p.path(), c.path);
    EXPECT_EQ(p.query(), c.query);
    EXPECT_EQ(p.fragment(), c.fragment);
    // Parsing and putting back together gives the text unchanged.
    EXPECT_EQ(url->string(), c.text);
    EXPECT_EQ(p.string(), Opt(c.text));
  }
}

TEST(UrlParseTest, CaseFoldingIsTheCallersChoice) {
  const auto url = Url::parse("HtTpS://WWW.Example.COM/Path");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), Opt("HtTpS"));
  EXPECT_EQ(url->lowercasedScheme(), Opt("https"));
  EXPECT_EQ(url->host(), Opt("WWW.Example.COM"));
  EXPECT_EQ(url->lowercasedHost(), Opt("www.example.com"));
  EXPECT_EQ(url->path(), "/Path");
  EXPECT_EQ(Url::parse("/relative")->lowercasedHost(), std::nullopt);
  EXPECT_TRUE(url->hasNonEmptyHost());
  EXPECT_FALSE(Url::parse("file:///x")->hasNonEmptyHost());
}

TEST(UrlParseTest, RejectsWhatIsNoReference) {
  const std::vector<std::string> texts = {
      "",
      "http://h/a b",
      " http://h/",
      "http://h/\xC3\xA9",
      "http://h/<x>",
      "http://h/{x}",
      "http://h/a|b",
      "http://h/a\\b",
      "http://h/a\"b",
      "http://h/`",
      "http://h/^",
      "http://h/%zz",
      "http://h/%4",
      "http://h/%",
      "http://h/#a#b",
      "http://h/?a b",
      "http://h:-1/",
      "http://h:8a/",
      "http://h:+80/",
      "http://h: 80/",
      "http://h:80:90/",
      "http://h h/",
      "http://h%zz/",
      "http://a@b@c/",
      "http://[::1/",
      "http://[::1]x/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[1:2:3:4:5:6:7]/",
      "http://[1::2::3]/",
      "http://[:::]/",
      "http://[12345::]/",
      "http://[::256.1.1.1]/",
      "http://[::1.2.3]/",
      "http://[::01.2.3.4]/",
      "http://[g::]/",
      "http://[v.x]/",
      "http://]/",
      "http://h[/",
      "1a:b",
      ":no-scheme",
      "a:b\n",
      std::string("http://h/\0", 10),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::parse(text));
    if (!text.empty()) {
      EXPECT_FALSE(UrlComponents::parse(text));
    }
  }
  // Empty components are a reference; an empty URL is not.
  EXPECT_TRUE(UrlComponents::parse(""));
}

TEST(UrlParseTest, NamesSchemeAndAuthority) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://h/", true},      {"http://h:8a/", true}, {"https://exa mple.com/", true},
      {"a+b.c-d://", true},     {"file:///x", true},    {"http:/h/", false},
      {"mailto:a@b", false},    {"//h/x", false},       {"h.example:80//x", false},
      {"1a://h/", false},       {"a/b://h", false},     {"", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(namesSchemeAndAuthority(text), expected);
  }
}

TEST(UrlParseTest, Ipv6Hosts) {
  const std::vector<std::string> valid = {
      "[::]",       "[::1]",         "[1::]",           "[1:2:3:4:5:6:7:8]",     "[1:2:3:4:5:6::8]",
      "[1::8]",     "[fe80::1:2]",   "[::ffff:1.2.3.4]", "[1:2:3:4:5:6:1.2.3.4]", "[ABCD:ef01::]",
      "[1:2:3:4:5:6:7::]",
  };
  for (const auto& host : valid) {
    SCOPED_TRACE(host);
    const auto url = Url::parse("http://" + host + ":1/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), Opt(host));
    EXPECT_EQ(url->port(), 1);
  }
}

struct EncodingCase {
  const char* text;
  Opt expected;
};

TEST(UrlParseTest, EncodingInvalidCharacters) {
  const std::vector<EncodingCase> cases = {
      {"https://h.example/a b?q=c d#e f", "https://h.example/a%20b?q=c%20d#e%20f"},
      {"https://h.example/\xE5\x9B\xBE.jpg", "https://h.example/%E5%9B%BE.jpg"},
      {"https://h.example/100%", "https://h.example/100%25"},
      {"https://h.example/%41%zz", "https://h.example/%41%25zz"},
      {"https://h.example/a#b#c", "https://h.example/a#b%23c"},
      {"https://h.example/a|b{c}", "https://h.example/a%7Cb%7Bc%7D"},
      {"https://u s:p w@h.example/", "https://u%20s:p%20w@h.example/"},
      {"https://h.example/ok", "https://h.example/ok"},
      {"a:b c", "a:b%20c"},
      {"1a:b", "1a%3Ab"},
      {"http://bad host/", std::nullopt},
      {"http://B\xC3\xBC" "cher.example/\xC3\xA9", "http://xn--bcher-kva.example/%C3%A9"},
      {"https://\xE4\xB8\xAD\xE6\x96\x87.example:8443", "https://xn--fiq228c.example:8443"},
      {"http://a\xE2\x80\x8D" "b.example/", std::nullopt},  // a joiner where none may stand
      {"http://h\xC3\xA9 x.example/", std::nullopt},
      {"http://h:99999/\xE4\xB8\xAD", "http://h:99999/%E4%B8%AD"},
      {"http://[::1]:99999/a b", "http://[::1]:99999/a%20b"},
      {"http://h:8a/", std::nullopt},
      {"http://h: 80/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = Url::parseEncodingInvalidCharacters(c.text);
    ASSERT_EQ(url.has_value(), c.expected.has_value());
    if (url) {
      EXPECT_EQ(url->string(), *c.expected);
      EXPECT_TRUE(Url::parse(url->string()));
    }
  }
}

TEST(UrlQueryTest, ItemsAreSplitAndDecoded) {
  const auto url = Url::parse("https://h.example/s?a=1&b&c=&=d&&e=%20f+g&h=1=2&n=%FF&%E4%B8%AD=%E6%96%87");
  ASSERT_TRUE(url);
  const std::vector<UrlQueryItem> expected = {
      {"a", "1"}, {"b", std::nullopt}, {"c", ""}, {"", "d"}, {"", std::nullopt},
      {"e", " f+g"}, {"h", "1=2"}, {"n", "%FF"}, {"\xE4\xB8\xAD", "\xE6\x96\x87"},
  };
  EXPECT_EQ(url->queryItems(), expected);
  EXPECT_EQ(Url::parse("https://h.example/?")->queryItems(), std::vector<UrlQueryItem>{});
  EXPECT_EQ(Url::parse("https://h.example/")->queryItems(), std::nullopt);
}

TEST(UrlComponentsTest, BuildsFromParts) {
  UrlComponents c;
  ASSERT_TRUE(c.setScheme("obsidian"));
  ASSERT_TRUE(c.setHost("open"));
  c.setQueryItems(std::vector<UrlQueryItem>{{"path", "/Users/me/My Vault/\xE7\xAC\x94\xE8\xAE\xB0.md"}});
  EXPECT_EQ(c.string(), Opt("obsidian://open?path=/Users/me/My%20Vault/%E7%AC%94%E8%AE%B0.md"));

  // Item names and values stay one item whatever they hold.
  c.setQueryItems(std::vector<UrlQueryItem>{{"a&b", "c=d+e#f"}, {"flag", std::nullopt}});
  EXPECT_EQ(c.query(), Opt("a%26b=c%3Dd%2Be%23f&flag"));
  const auto items = c.url()->queryItems();
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0], (UrlQueryItem{"a&b", "c=d+e#f"}));

  c.setQueryItems(std::nullopt);
  EXPECT_EQ(c.string(), Opt("obsidian://open"));
  c.setQueryItems(std::vector<UrlQueryItem>{});
  EXPECT_EQ(c.string(), Opt("obsidian://open?"));
}

TEST(UrlComponentsTest, EditsParsedComponents) {
  auto c = UrlComponents::parse("HTTPS://user:pw@WWW.H.example:8443/a/b?x=1#f");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->setScheme(*c->lowercasedScheme()));
  ASSERT_TRUE(c->setHost(*c->lowercasedHost()));
  ASSERT_TRUE(c->setUser(std::nullopt));
  ASSERT_TRUE(c->setPassword(std::nullopt));
  ASSERT_TRUE(c->setQuery(std::nullopt));
  c->setDecodedFragment(std::nullopt);
  c->setDecodedPath("/a b/;c/\xE4\xB8\xAD%");
  EXPECT_EQ(c->string(), Opt("https://www.h.example:8443/a%20b/;c/%E4%B8%AD%25"));
  EXPECT_EQ(c->decodedPath(), "/a b/;c/\xE4\xB8\xAD%");
  ASSERT_TRUE(c->setPort(std::nullopt));
  EXPECT_EQ(c->url()->string(), "https://www.h.example/a%20b/;c/%E4%B8%AD%25");
}

TEST(UrlComponentsTest, RefusesInvalidParts) {
  UrlComponents c;
  EXPECT_FALSE(c.setScheme("1http"));
  EXPECT_FALSE(c.setScheme(""));
  EXPECT_FALSE(c.setHost("a b"));
  EXPECT_FALSE(c.setHost("[::1"));
  EXPECT_FALSE(c.setPort(65536));
  EXPECT_FALSE(c.setPort(-1));
  EXPECT_FALSE(c.setPath("/a b"));
  EXPECT_FALSE(c.setQuery("a#b"));
  EXPECT_FALSE(c.setFragment("%g0"));
  EXPECT_FALSE(c.setUser("a:b"));
  EXPECT_EQ(c, UrlComponents());

  // Combinations that cannot be written.
  ASSERT_TRUE(c.setHost("h.example"));
  ASSERT_TRUE(c.setPath("relative"));
  EXPECT_EQ(c.string(), std::nullopt);
  EXPECT_EQ(c.url(), std::nullopt);
  ASSERT_TRUE(c.setHost(std::nullopt));
  ASSERT_TRUE(c.setPath("//x"));
  EXPECT_EQ(c.string(), std::nullopt);
  ASSERT_TRUE(c.setPath("a:b"));
  EXPECT_EQ(c.string(), std::nullopt);
  ASSERT_TRUE(c.setScheme("s"));
  EXPECT_EQ(c.string(), Opt("s:a:b"));
}

struct PathNameCase {
  const char* text;
  const char* lastComponent;
  const char* extension;
};

TEST(UrlPathTest, LastComponentAndExtension) {
  const std::vector<PathNameCase> cases = {
      {"https://h/a/b.tar.gz", "b.tar.gz", "gz"},
      {"https://h/a/", "a", ""},
      {"https://h/a//", "a", ""},
      {"https://h", "", ""},
      {"https://h/", "/", ""},
      {"https://h///", "/", ""},
      {"https://h/.profile", ".profile", ""},
      {"https://h/a.", "a.", ""},
      {"https://h/a%20b.PNG?x=1.jpg#y.gif", "a b.PNG", "PNG"},
      {"file:///cache/article-images/abc", "abc", ""},
      {"relative/name.md", "name.md", "md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = Url::parse(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->lastPathComponent(), c.lastComponent);
    EXPECT_EQ(url->pathExtension(), c.extension);
  }
}

TEST(PercentEncodingTest, RoundTripsEveryComponentSet) {
  std::string allAscii;
  for (int c = 0; c < 128; ++c) allAscii += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "", "plain", "a b+c&d=e#f?g/h:i@j;k%l", "\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", allAscii,
  };
  const std::vector<UrlCharacters> sets = {
      UrlCharacters::User,  UrlCharacters::Password,  UrlCharacters::Host,
      UrlCharacters::Path,  UrlCharacters::PathSegment, UrlCharacters::Query,
      UrlCharacters::QueryItem, UrlCharacters::Fragment,
  };
  for (const auto& text : texts) {
    for (UrlCharacters set : sets) {
      SCOPED_TRACE(text + " / " + std::to_string(static_cast<int>(set)));
      const std::string encoded = percentEncode(text, set);
      EXPECT_EQ(encoded.find_first_not_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?[]%"),
                std::string::npos);
      EXPECT_EQ(percentDecode(encoded), Opt(text));
    }
  }
  EXPECT_EQ(percentEncode("a/b c", UrlCharacters::PathSegment), "a%2Fb%20c");
  EXPECT_EQ(percentEncode("a/b c", UrlCharacters::Path), "a/b%20c");
  EXPECT_EQ(percentEncode("\xE4\xB8\xAD", UrlCharacters::Query), "%E4%B8%AD");
}

TEST(PercentEncodingTest, DecodingFailsOnBrokenEscapesAndBytes) {
  const std::vector<EncodingCase> cases = {
      {"a%20b", "a b"},
      {"a+b", "a+b"},
      {"%e4%b8%ad", "\xE4\xB8\xAD"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%G1", std::nullopt},
      {"100%", std::nullopt},
      {"%E4%B8", std::nullopt},       // a character cut short
      {"%FF", std::nullopt},          // not UTF-8
      {"%C0%AF", std::nullopt},       // overlong
      {"%ED%A0%80", std::nullopt},    // a surrogate
      {"%F4%90%80%80", std::nullopt}, // beyond U+10FFFF
      {"\xFF", std::nullopt},         // raw bytes must be UTF-8 as well
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percentDecode(c.text), c.expected);
  }
}

TEST(UrlParseTest, HugeInputs) {
  const std::string longPath(1 << 20, 'a');
  const auto url = Url::parse("https://h.example/" + longPath + "?q=1");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path().size(), longPath.size() + 1);
  EXPECT_FALSE(Url::parse("https://h.example/" + longPath + " "));

  std::string dots;
  for (int i = 0; i < 200000; ++i) dots += "../";
  const auto resolved = Url::parse(dots + "g", *Url::parse("http://a/b/c/d"));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->string(), "http://a/g");

  std::string segments;
  for (int i = 0; i < 200000; ++i) segments += "x/../";
  EXPECT_EQ(Url::parse(segments + "g", *Url::parse("http://a/b/"))->string(), "http://a/b/g");

  const std::string percents(1 << 20, '%');
  EXPECT_FALSE(Url::parse("https://h.example/" + percents));
  const auto encoded = Url::parseEncodingInvalidCharacters("https://h.example/" + percents);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->path().size(), 1 + 3 * percents.size());

  std::string manyItems = "https://h.example/?";
  for (int i = 0; i < 100000; ++i) manyItems += "k=v&";
  EXPECT_EQ(Url::parse(manyItems)->queryItems()->size(), 100001u);
}

}  // namespace
}  // namespace ls

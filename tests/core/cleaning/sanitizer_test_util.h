#pragma once

// A parsed fragment for the cleaning tests: the document and its <main> wrapper, as the
// sanitiser builds them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/html/document.h"
#include "core/html/element.h"

namespace ls::test {

struct Fragment {
  std::unique_ptr<html::Document> document;
  html::Element* root = nullptr;

  std::string html() const { return root->html(); }
  html::Element* first(std::string_view css) const { return root->selectFirst(css); }
};

inline Fragment parseFragment(std::string_view markup) {
  Fragment fragment;
  fragment.document = html::Document::parse("<main>" + std::string(markup) + "</main>");
  fragment.root = fragment.document->selectFirst("main");
  return fragment;
}

struct GoldenCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Runs `pass` over the case's input (any case with a name, an input and an expected markup) and
// compares the markup it leaves.
template <class Case, class Pass>
void expectGolden(const Case& c, Pass&& pass) {
  SCOPED_TRACE(c.name);
  auto fragment = parseFragment(c.input);
  pass(*fragment.root);
  EXPECT_EQ(fragment.html(), c.expected);
}

}  // namespace ls::test

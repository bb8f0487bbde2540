#pragma once

// A parsed fragment for the cleaning tests: the document and its <main> wrapper, as the
// sanitiser builds them.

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

}  // namespace ls::test

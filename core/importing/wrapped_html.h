#pragma once

// The "<main>" + html + "</main>" document every HTML measure of the import diagnostics reads,
// parsed once so that the quality gate can run all its measures and predicates over one parse
// (and the sanitiser, which reads its input and its output this way, can hand its parses on).
// Each function here gives exactly what its text-taking counterpart gives for the same HTML.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ls::html {
class Document;
class Element;
}  // namespace ls::html

namespace ls {

struct WrappedHtml {
  WrappedHtml();
  ~WrappedHtml();
  WrappedHtml(WrappedHtml&&) noexcept;
  WrappedHtml& operator=(WrappedHtml&&) noexcept;

  // Null only for input the parser refuses (over its size limit).
  std::unique_ptr<html::Document> document;
  // The first main element; null when there is none.
  html::Element* wrapper = nullptr;
};

WrappedHtml parseWrappedHtml(std::string_view html);

// The measures of readable_body_text.h over a parsed document.
std::string articleBodyTextForQualityGate(const WrappedHtml& wrapped);
std::int64_t readableSurfaceBlockCount(const WrappedHtml& wrapped);
std::string plainText(const WrappedHtml& wrapped);

}  // namespace ls

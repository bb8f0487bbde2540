/*
 * Measures a page's markup once and throws for the first limit it breaks: depth, then a select
 * inside SVG or MathML, then the element count.
 */
#include "core/importing/page_shape.h"

#include <string>

#include "core/html/markup_shape.h"

namespace ls {

void judgePageShape(std::string_view html) {
  const html::MarkupShape shape = html::measureMarkupShape(html, kMaxPageDepth, kMaxPageElements);
  // A depth of exactly 1000 passes; 1001 throws.
  if (shape.depth > kMaxPageDepth)
    throw PageTooComplexError("页面结构嵌套过深（超过 " + std::to_string(kMaxPageDepth) + " 层），无法解析，已跳过");
  if (shape.foreignSelect) throw PageTooComplexError("页面结构异常（SVG 或 MathML 中含 select），无法解析，已跳过");
  if (shape.elements > kMaxPageElements)
    throw PageTooComplexError("页面元素过多（超过 " + std::to_string(kMaxPageElements) + " 个），无法解析，已跳过");
}

}  // namespace ls

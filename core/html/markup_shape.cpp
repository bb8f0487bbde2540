#include "core/html/markup_shape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/html/tags.h"

namespace ls::html {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Start tags that close an open paragraph.
constexpr std::array<std::string_view, 39> kParagraphClosers{
    "address", "article", "aside",  "blockquote", "center", "details", "dialog", "dir",    "div",     "dl",
    "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
    "search", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "li",
    "dd", "dt", "plaintext", "xmp"};

constexpr std::array<std::string_view, 6> kHeadings{"h1", "h2", "h3", "h4", "h5", "h6"};
constexpr std::array<std::string_view, 2> kDefinitionParts{"dt", "dd"};
constexpr std::array<std::string_view, 2> kCells{"td", "th"};
constexpr std::array<std::string_view, 3> kRowParts{"td", "th", "tr"};
constexpr std::array<std::string_view, 6> kSectionParts{"td", "th", "tr", "thead", "tbody", "tfoot"};
constexpr std::array<std::string_view, 2> kOptions{"option", "optgroup"};
// Elements that another of their kind closes even when it is not the current one.
constexpr std::array<std::string_view, 4> kNeverNested{"a", "button", "nobr", "select"};
// Formatting elements: one that a block closes stays in the tree builder's list of active
// formatting elements, and the next text or inline start tag makes it again.
constexpr std::array<std::string_view, 14> kFormatting{"a",    "b",     "big",    "code",   "em", "font", "i",
                                                       "nobr", "s",     "small",  "strike", "strong", "tt", "u"};
// Start tags that make no closed formatting element again (the paragraph closers aside).
constexpr std::array<std::string_view, 23> kNoReconstruction{
    "html",  "head",  "body",     "base",  "basefont", "bgsound", "link", "meta", "script", "style", "title", "template",
    "frame", "frameset", "table", "caption", "col",    "colgroup", "tbody", "td",   "tfoot",  "th",    "thead"};
// Elements whose content the tokenizer reads as text up to their own end tag.
constexpr std::array<std::string_view, 8> kRawText{"script", "style", "xmp", "iframe", "noembed", "noframes",
                                                   "textarea", "title"};

// The element names a start tag closes while they are the current element.
bool closesCurrent(std::string_view tag, std::string_view current) {
  if (tag == "li") return current == "li";
  if (among(kDefinitionParts, tag)) return among(kDefinitionParts, current);
  if (among(kHeadings, tag)) return among(kHeadings, current);
  if (tag == "option") return current == "option";
  if (tag == "optgroup") return among(kOptions, current);
  if (tag == "tr") return among(kRowParts, current);
  if (among(kCells, tag)) return among(kCells, current);
  if (tag == "thead" || tag == "tbody" || tag == "tfoot") return among(kSectionParts, current);
  return false;
}

class Scanner {
 public:
  Scanner(std::string_view input, std::size_t depthCap, std::size_t elementCap)
      : in_(input), depthCap_(depthCap), elementCap_(elementCap) {}

  MarkupShape run() {
    while (!over() && pos_ < in_.size()) {
      const std::size_t lt = in_.find('<', pos_);
      if (lt != pos_) reconstructFormatting();  // text
      if (lt == std::string_view::npos) break;
      pos_ = lt + 1;
      if (pos_ >= in_.size()) break;
      const char c = in_[pos_];
      if (isAsciiAlpha(c)) {
        startTag();
      } else if (c == '/') {
        endTag();
      } else if (c == '!') {
        declaration();
      } else if (c == '?') {
        skipPast(">");
      }
    }
    return shape_;
  }

 private:
  bool over() const { return shape_.depth > depthCap_ || shape_.elements > elementCap_; }

  void skipPast(std::string_view marker) {
    const std::size_t at = in_.find(marker, pos_);
    pos_ = at == std::string_view::npos ? in_.size() : at + marker.size();
  }

  std::string readName() {
    std::string name;
    while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>') {
      name.push_back(detail::asciiLowerChar(in_[pos_]));
      ++pos_;
    }
    return name;
  }

  // Reads the attributes up to the tag's end; false when the input ends inside the tag (the
  // tokenizer then drops it). Sets selfClosing for a tag ending in "/>".
  bool readAttributes(bool& selfClosing) {
    selfClosing = false;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (isSpace(c)) {
        ++pos_;
      } else if (c == '>') {
        ++pos_;
        return true;
      } else if (c == '/') {
        ++pos_;
        if (pos_ < in_.size() && in_[pos_] == '>') {
          selfClosing = true;
          ++pos_;
          return true;
        }
      } else {
        ++pos_;  // the name's first character may be '='
        while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '/' && in_[pos_] != '>' && in_[pos_] != '=')
          ++pos_;
        while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
        if (pos_ < in_.size() && in_[pos_] == '=') {
          ++pos_;
          while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
          if (pos_ < in_.size() && (in_[pos_] == '"' || in_[pos_] == '\'')) {
            const char quote = in_[pos_++];
            const std::size_t end = in_.find(quote, pos_);
            if (end == std::string_view::npos) return false;
            pos_ = end + 1;
          } else {
            while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '>') ++pos_;
          }
        }
      }
    }
    return false;
  }

  std::size_t openCount(const std::string& name) const {
    const auto found = open_.find(name);
    return found == open_.end() ? 0 : found->second;
  }

  bool inForeignContent() const { return openCount("svg") + openCount("math") > 0; }

  void push(std::string name, std::uint64_t formatting = 0) {
    ++open_[name];
    stack_.push_back({std::move(name), formatting});
    shape_.depth = std::max(shape_.depth, stack_.size());
  }

  void pop() {
    --open_[stack_.back().name];
    if (stack_.back().formatting != 0) {
      const auto entry = formattingById_.find(stack_.back().formatting);
      if (entry != formattingById_.end()) entry->second->open = false;
    }
    stack_.pop_back();
  }

  void popThrough(const std::string& name) {
    if (openCount(name) == 0) return;
    while (!stack_.empty()) {
      const bool found = stack_.back().name == name;
      pop();
      if (found) return;
    }
  }

  // The list of active formatting elements, without its scope markers (so it may make more
  // elements than the parser, never fewer). Each has its start tag's attributes as written: the
  // parser keeps at most three alike.
  struct Formatting {
    std::string name;
    std::string attributes;
    std::uint64_t id = 0;
    bool open = true;
  };

  void forgetFormatting(std::list<Formatting>::iterator entry) {
    formattingById_.erase(entry->id);
    formatting_.erase(entry);
  }

  void forgetLastFormatting(std::string_view name) {
    for (auto entry = formatting_.end(); entry != formatting_.begin();) {
      if ((--entry)->name == name) return forgetFormatting(entry);
    }
  }

  void openFormatting(std::string name, std::string attributes) {
    std::size_t alike = 0;
    auto earliest = formatting_.end();
    for (auto entry = formatting_.begin(); entry != formatting_.end(); ++entry) {
      if (entry->name != name || entry->attributes != attributes) continue;
      if (alike++ == 0) earliest = entry;
    }
    if (alike >= 3) forgetFormatting(earliest);
    const std::uint64_t id = ++lastFormattingId_;
    formatting_.push_back({name, std::move(attributes), id, true});
    formattingById_.emplace(id, std::prev(formatting_.end()));
    push(std::move(name), id);
    // Each may be made again inside every later block: past the depth cap, a page may nest them all.
    if (formatting_.size() > depthCap_) shape_.depth = std::max(shape_.depth, formatting_.size());
  }

  // Makes again the closed formatting elements after the last open one, as the tree builder does
  // before text and most start tags.
  void reconstructFormatting() {
    if (formatting_.empty() || formatting_.back().open) return;
    auto entry = std::prev(formatting_.end());
    while (entry != formatting_.begin() && !std::prev(entry)->open) --entry;
    for (; entry != formatting_.end() && !over(); ++entry) {
      ++shape_.elements;
      entry->open = true;
      push(entry->name, entry->id);
    }
  }

  void startTag() {
    std::string name = readName();
    bool selfClosing = false;
    const std::size_t attributesStart = pos_;
    if (!readAttributes(selfClosing)) {
      pos_ = in_.size();
      return;
    }
    const bool foreign = inForeignContent();
    if (!foreign) {
      if (among(kParagraphClosers, name)) popThrough("p");
      while (!stack_.empty() && closesCurrent(name, stack_.back().name)) pop();
      if (among(kNeverNested, name)) {
        popThrough(name);
        if (name == "a") forgetLastFormatting(name);
      }
      if (!among(kParagraphClosers, name) && !among(kNoReconstruction, name)) reconstructFormatting();
      if (over()) return;
      if ((name == "html" || name == "head" || name == "body" || name == "form") && openCount(name) > 0) {
        ++shape_.elements;
        return;
      }
    }
    ++shape_.elements;
    if (isVoidTag(name) || name == "image" || (foreign && selfClosing)) return;
    if (!foreign && name == "plaintext") {
      shape_.depth = std::max(shape_.depth, stack_.size() + 1);
      pos_ = in_.size();
      return;
    }
    if (!foreign && among(kRawText, name)) {
      shape_.depth = std::max(shape_.depth, stack_.size() + 1);
      skipRawText(name);
      return;
    }
    if (!foreign && among(kFormatting, name)) {
      openFormatting(std::move(name), std::string(in_.substr(attributesStart, pos_ - attributesStart)));
      return;
    }
    push(std::move(name));
  }

  // Past the end tag that closes a raw-text element, or to the end of the input.
  void skipRawText(std::string_view name) {
    while (true) {
      const std::size_t at = in_.find("</", pos_);
      if (at == std::string_view::npos) {
        pos_ = in_.size();
        return;
      }
      pos_ = at + 2;
      const std::size_t after = pos_ + name.size();
      if (after <= in_.size() && detail::equalsIgnoringAsciiCase(in_.substr(pos_, name.size()), name) &&
          (after == in_.size() || isSpace(in_[after]) || in_[after] == '/' || in_[after] == '>')) {
        pos_ = after;
        bool ignored = false;
        if (!readAttributes(ignored)) pos_ = in_.size();
        return;
      }
    }
  }

  void endTag() {
    ++pos_;
    if (pos_ >= in_.size()) return;
    if (!isAsciiAlpha(in_[pos_])) {
      skipPast(">");  // "</>" or a bogus comment
      return;
    }
    const std::string name = readName();
    bool ignored = false;
    if (!readAttributes(ignored)) {
      pos_ = in_.size();
      return;
    }
    popThrough(name);
    if (among(kFormatting, name)) forgetLastFormatting(name);
  }

  void declaration() {
    ++pos_;
    if (in_.substr(pos_).starts_with("--")) {
      pos_ += 2;
      // "<!-->" and "<!--->" end at once.
      if (in_.substr(pos_).starts_with(">")) {
        ++pos_;
      } else if (in_.substr(pos_).starts_with("->")) {
        pos_ += 2;
      } else {
        skipPast("-->");
      }
    } else if (inForeignContent() && in_.substr(pos_).starts_with("[CDATA[")) {
      skipPast("]]>");
    } else {
      skipPast(">");
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t depthCap_;
  std::size_t elementCap_;
  MarkupShape shape_;
  struct Open {
    std::string name;
    std::uint64_t formatting = 0;  // the id of its entry among the formatting elements, or 0
  };
  std::vector<Open> stack_;
  std::unordered_map<std::string, std::size_t> open_;
  std::list<Formatting> formatting_;
  std::unordered_map<std::uint64_t, std::list<Formatting>::iterator> formattingById_;
  std::uint64_t lastFormattingId_ = 0;
};

}  // namespace

MarkupShape measureMarkupShape(std::string_view html, std::size_t depthCap, std::size_t elementCap) {
  return Scanner(html, depthCap, elementCap).run();
}

}  // namespace ls::html

#include "core/html/markup_shape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include <gumbo.h>

#include "core/html/tags.h"

namespace ls::html {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Where a tag name ends in the tokenizer.
bool endsTagName(char c) { return isSpace(c) || c == '/' || c == '>'; }

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

enum class Space : std::uint8_t { html, svg, math };

// Start tags that close an open paragraph.
constexpr std::array<std::string_view, 39> kParagraphClosers{
    "address", "article", "aside",  "blockquote", "center", "details", "dialog", "dir",    "div",     "dl",
    "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
    "search", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "li",
    "dd", "dt", "plaintext", "xmp"};
// End tags that close their element when it is in scope, whatever is open above it.
constexpr std::array<std::string_view, 28> kBlockEnds{
    "address", "article", "aside",  "blockquote", "button", "center", "details", "dialog", "dir", "div",
    "dl",      "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu",
    "nav",     "ol",      "pre",    "search",     "section", "summary", "ul", "applet"};
constexpr std::array<std::string_view, 9> kTableEnds{"table", "tbody", "tfoot", "thead", "tr",
                                                     "td",    "th",    "caption", "colgroup"};
constexpr std::array<std::string_view, 6> kHeadings{"h1", "h2", "h3", "h4", "h5", "h6"};
constexpr std::array<std::string_view, 2> kDefinitionParts{"dt", "dd"};
constexpr std::array<std::string_view, 2> kCells{"td", "th"};
constexpr std::array<std::string_view, 3> kSections{"tbody", "thead", "tfoot"};
// Start tags that mean something only in a table.
constexpr std::array<std::string_view, 9> kTableParts{"caption", "col", "colgroup", "tbody", "td",
                                                      "tfoot",   "th",  "thead",    "tr"};
// The tags that close a select in a table (columns and column groups do not).
constexpr std::array<std::string_view, 8> kSelectInTableEnds{"caption", "table", "tbody", "tfoot",
                                                             "thead",   "tr",    "td",    "th"};
// The elements that set the tree builder's insertion mode, as it finds it again from the stack.
constexpr std::array<std::string_view, 13> kModeElements{"select", "td", "th", "tr", "tbody", "thead", "tfoot",
                                                         "caption", "colgroup", "table", "template", "html", "body"};
// Formatting elements: one that a block closes stays in the tree builder's list of active
// formatting elements, and the next text or inline start tag makes it again.
constexpr std::array<std::string_view, 14> kFormatting{"a",    "b",     "big",    "code",   "em", "font", "i",
                                                       "nobr", "s",     "small",  "strike", "strong", "tt", "u"};
// Start tags that make no closed formatting element again (the paragraph closers aside).
constexpr std::array<std::string_view, 23> kNoReconstruction{
    "html",  "head",  "body",     "base",  "basefont", "bgsound", "link", "meta", "script", "style", "title", "template",
    "frame", "frameset", "table", "caption", "col",    "colgroup", "tbody", "td",   "tfoot",  "th",    "thead"};
// Elements whose content the tokenizer reads as text up to their own end tag.
constexpr std::array<std::string_view, 7> kRawText{"style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"};
// The tree builder's special elements: an end tag of another name does not close past one.
constexpr std::array<std::string_view, 84> kSpecial{
    "address", "applet",  "area",     "article", "aside",    "base",     "basefont", "bgsound", "blockquote",
    "body",    "br",      "button",   "caption", "center",   "col",      "colgroup", "dd",      "details",
    "dir",     "div",     "dl",       "dt",      "embed",    "fieldset", "figcaption", "figure", "footer",
    "form",    "frame",   "frameset", "h1",      "h2",       "h3",       "h4",       "h5",      "h6",
    "head",    "header",  "hgroup",   "hr",      "html",     "iframe",   "img",      "input",   "keygen",
    "li",      "link",    "listing",  "main",    "marquee",  "menu",     "meta",     "nav",     "noembed",
    "noframes", "noscript", "object", "ol",      "p",        "param",    "plaintext", "pre",    "script",
    "search",  "section", "select",   "source",  "style",    "summary",  "table",    "tbody",   "td",
    "template", "textarea", "tfoot",  "th",      "thead",    "title",    "tr",       "track",   "ul",
    "wbr",     "xmp",     "dialog"};
// Start tags that end foreign content (SVG or MathML) when they come inside it.
constexpr std::array<std::string_view, 44> kBreakOut{
    "b",  "big", "blockquote", "body", "br",    "center", "code",   "dd",      "div", "dl", "dt",  "em",
    "embed", "h1", "h2",       "h3",   "h4",    "h5",     "h6",     "head",    "hr",  "i",  "img", "li",
    "listing", "menu", "meta", "nobr", "ol",    "p",      "pre",    "ruby",    "s",   "small", "span", "strong",
    "strike", "sub", "sup",    "table", "tt",   "u",      "ul",     "var"};
constexpr std::array<std::string_view, 5> kMathTextPoints{"mi", "mo", "mn", "ms", "mtext"};
constexpr std::array<std::string_view, 3> kSvgHtmlPoints{"foreignobject", "desc", "title"};

// The element names a start tag closes while they are the current element.
bool closesCurrent(std::string_view tag, std::string_view current) {
  if (tag == "li") return current == "li";
  if (among(kDefinitionParts, tag)) return among(kDefinitionParts, current);
  if (among(kHeadings, tag)) return among(kHeadings, current);
  if (tag == "option" || tag == "optgroup") return current == "option";
  return false;
}

// The scopes of the tree builder's "has an element in scope" tests, by the elements that end them.
enum Scope : int { kDefaultScope, kButtonScope, kListItemScope, kTableScope, kScopeCount };

bool endsScope(Scope scope, std::string_view name, Space space) {
  if (space == Space::math) return scope != kTableScope && (among(kMathTextPoints, name) || name == "annotation-xml");
  if (space == Space::svg) return scope != kTableScope && among(kSvgHtmlPoints, name);
  if (name == "html" || name == "table" || name == "template") return true;
  if (scope == kTableScope) return false;
  if (name == "applet" || name == "caption" || name == "td" || name == "th" || name == "marquee" || name == "object")
    return true;
  if (scope == kButtonScope) return name == "button";
  if (scope == kListItemScope) return name == "ol" || name == "ul";
  return false;
}

bool isSpecial(std::string_view name, Space space) {
  if (space == Space::math) return among(kMathTextPoints, name) || name == "annotation-xml";
  if (space == Space::svg) return among(kSvgHtmlPoints, name);
  return among(kSpecial, name);
}

// Where start tags are read with the HTML rules although a foreign element is current.
bool isIntegrationPoint(std::string_view name, Space space) {
  if (space == Space::math) return among(kMathTextPoints, name) || name == "annotation-xml";
  if (space == Space::svg) return among(kSvgHtmlPoints, name);
  return false;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// How far down the stack a start tag's search for an item to close goes before it gives up (and
// closes nothing, which can only make the measure deeper).
constexpr std::size_t kSearchLimit = 64;
// The adoption agency's outer loop runs at most this often.
constexpr std::size_t kAdoptionMoves = 8;

class Scanner {
 public:
  Scanner(std::string_view input, std::size_t depthCap, std::size_t elementCap)
      : in_(input), depthCap_(depthCap), elementCap_(elementCap) {}

  MarkupShape run() {
    while (!over() && pos_ < in_.size()) {
      const std::size_t lt = in_.find('<', pos_);
      if (lt != pos_) text(in_.substr(pos_, lt == std::string_view::npos ? std::string_view::npos : lt - pos_));
      if (lt == std::string_view::npos) break;
      pos_ = lt + 1;
      if (pos_ >= in_.size()) break;
      const char c = in_[pos_];
      if (isAsciiAlpha(c)) {
        contentSeen();
        startTag();
      } else if (c == '/') {
        if (pos_ + 1 < in_.size() && isAsciiAlpha(in_[pos_ + 1])) contentSeen();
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

  void text(std::string_view characters) {
    const bool blank = std::all_of(characters.begin(), characters.end(), isSpace);
    if (!blank) {
      contentSeen();
      // A column group holds no text: the tree builder closes it and reads the text in the table.
      if (mode() == Mode::columnGroup && current()->name == "colgroup") pop();
    }
    if (blank && blanksStayInTable()) return;
    if (!foreignIsCurrent() && !inSelect()) reconstructFormatting();
  }

  // Blanks in a column group, or in a table part that is the current node, go in as they are,
  // with no formatting element made again.
  bool blanksStayInTable() const {
    const Open* node = current();
    if (node == nullptr || node->space != Space::html) return false;
    if (mode() == Mode::columnGroup) return true;
    if (mode() != Mode::table && mode() != Mode::tableBody && mode() != Mode::row) return false;
    return node->name == "table" || node->name == "tr" || node->name == "template" || among(kSections, node->name);
  }

  void skipPast(std::string_view marker) {
    const std::size_t at = in_.find(marker, pos_);
    pos_ = at == std::string_view::npos ? in_.size() : at + marker.size();
  }

  bool startsWithIgnoringCase(std::size_t at, std::string_view word) const {
    return at + word.size() <= in_.size() && detail::equalsIgnoringAsciiCase(in_.substr(at, word.size()), word);
  }

  std::string readName() {
    std::string name;
    while (pos_ < in_.size() && !endsTagName(in_[pos_])) {
      name.push_back(detail::asciiLowerChar(in_[pos_]));
      ++pos_;
    }
    return name;
  }

  // Reads the attributes up to the tag's end; false when the input ends inside the tag (the
  // tokenizer then drops it). Sets selfClosing for a tag ending in "/>"; gives the attributes'
  // names (in lower case) when asked.
  bool readAttributes(bool& selfClosing, std::vector<std::string>* names = nullptr) {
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
        const std::size_t start = pos_;
        ++pos_;  // the name's first character may be '='
        while (pos_ < in_.size() && !endsTagName(in_[pos_]) && in_[pos_] != '=') ++pos_;
        if (names) names->push_back(detail::asciiLower(in_.substr(start, pos_ - start)));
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

  // --- the stack of open elements ---

  // The tree builder's insertion modes, as far as they decide what a start tag does here.
  enum class Mode { body, table, tableBody, row, cell, caption, columnGroup, select, selectInTable, notYet };

  // An entry the tree builder has taken out of the middle of the stack stays as a hole, so that
  // the positions the others keep stay right; holes are never special, never end a scope and
  // count for no depth.
  struct Open {
    std::string name;
    Space space = Space::html;
    std::uint64_t formatting = 0;  // the id of its entry among the formatting elements, or 0
    bool hole = false;
    // A paragraph a table start tag closes in a page of no quirks but not in one of quirks, in a
    // page whose mode the scan cannot tell: nothing that closes paragraphs closes it.
    bool mayBeClosed = false;
    // A select started in a table or one of its parts.
    bool selectInTable = false;
    // A template's mode, set by the first start tag in it.
    Mode templateMode = Mode::notYet;
    // The nearest element at or below this entry that sets the insertion mode.
    std::size_t modeElement = kNone;
    // The marker it put in the list of active formatting elements, or 0.
    std::uint64_t marker = 0;
    // The nearest special element at or below this entry, and the nearest one ending each scope
    // (kNone when there is none), and how many special elements lie at or below it.
    std::size_t special = kNone;
    std::array<std::size_t, kScopeCount> scopeEnd{};
    std::size_t specialCount = 0;
  };

  // Where an element is filed for the end tags that close it. The parser knows an element it has
  // no tag for only as "unknown", and an end tag of any such name closes the nearest of them.
  static std::string key(std::string_view name, Space space) {
    std::string out(1, static_cast<char>('0' + static_cast<int>(space)));
    const bool unknown =
        space == Space::html && gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size())) == GUMBO_TAG_UNKNOWN;
    out.append(unknown ? std::string_view("\x01") : name);
    return out;
  }

  std::size_t top() const { return stack_.size() - 1; }
  const Open* current() const { return stack_.empty() ? nullptr : &stack_.back(); }
  std::size_t depth() const { return stack_.size() - holes_; }
  void noteDepth(std::size_t extra = 0) { shape_.depth = std::max(shape_.depth, depth() + extra); }

  bool foreignIsCurrent() const {
    const Open* node = current();
    return node && node->space != Space::html && !isIntegrationPoint(node->name, node->space);
  }

  // The topmost open element of that name; kNone when there is none.
  std::size_t topmost(std::string_view name, Space space = Space::html) const {
    const auto found = positions_.find(key(name, space));
    return found == positions_.end() || found->second.empty() ? kNone : found->second.back();
  }

  // Whether the element at that position is in the scope: nothing above it ends the scope.
  bool inScope(std::size_t at, Scope scope) const {
    if (at == kNone) return false;
    const std::size_t end = stack_.back().scopeEnd[scope];
    return end == kNone || end <= at;
  }
  bool inScope(std::string_view name, Scope scope) const { return inScope(topmost(name), scope); }

  // Whether a special element lies above the position.
  std::size_t specialsAbove(std::size_t at) const { return stack_.back().specialCount - stack_[at].specialCount; }

  void push(std::string name, Space space = Space::html, std::uint64_t formatting = 0) {
    Open entry;
    entry.space = space;
    entry.formatting = formatting;
    const Open* below = current();
    const std::size_t at = stack_.size();
    const bool special = isSpecial(name, space);
    entry.special = special ? at : below ? below->special : kNone;
    entry.modeElement = space == Space::html && among(kModeElements, name) ? at : below ? below->modeElement : kNone;
    entry.specialCount = (below ? below->specialCount : 0) + (special ? 1 : 0);
    for (int scope = 0; scope < kScopeCount; ++scope) {
      entry.scopeEnd[scope] = endsScope(static_cast<Scope>(scope), name, space) ? at
                              : below                                           ? below->scopeEnd[scope]
                                                                                : kNone;
    }
    positions_[key(name, space)].push_back(at);
    if (space == Space::html && setsMarker(name)) entry.marker = addMarker();
    entry.name = std::move(name);
    stack_.push_back(std::move(entry));
    noteDepth();
  }

  // Pops the current node, and the holes it leaves on top: the current node is never a hole.
  void pop() {
    Open& entry = stack_.back();
    positions_[key(entry.name, entry.space)].pop_back();
    closeFormattingOf(entry);
    if (entry.marker != 0) clearFormattingThrough(entry.marker);
    stack_.pop_back();
    while (!stack_.empty() && stack_.back().hole) {
      stack_.pop_back();
      --holes_;
    }
  }

  void popThrough(std::size_t at) {
    if (at == kNone) return;
    while (stack_.size() > at) pop();
  }

  void popThrough(std::string_view name) { popThrough(topmost(name)); }

  // Takes the entry out of the middle of the stack.
  void makeHole(std::size_t at) {
    Open& entry = stack_[at];
    if (entry.hole) return;
    if (at == top()) return pop();
    auto& list = positions_[key(entry.name, entry.space)];
    list.erase(std::find(list.begin(), list.end(), at));
    closeFormattingOf(entry);
    entry.hole = true;
    ++holes_;
  }

  // --- the list of active formatting elements ---

  // Without its scope markers (so it may make more elements than the parser, never fewer). Each
  // has its start tag's attributes as written: the parser keeps at most three alike.
  struct Formatting {
    std::string name;
    std::string attributes;
    std::uint64_t id = 0;
    bool open = true;
    // A scope marker: what comes before it is neither made again nor found by end tags after it.
    bool marker = false;
  };

  void closeFormattingOf(const Open& entry) {
    if (entry.formatting == 0) return;
    const auto found = formattingById_.find(entry.formatting);
    if (found != formattingById_.end()) found->second->open = false;
  }

  void forgetFormatting(std::list<Formatting>::iterator entry) {
    formattingById_.erase(entry->id);
    formatting_.erase(entry);
  }

  std::list<Formatting>::iterator lastFormatting(std::string_view name) {
    for (auto entry = formatting_.end(); entry != formatting_.begin();) {
      --entry;
      if (entry->marker) break;
      if (entry->name == name) return entry;
    }
    return formatting_.end();
  }

  // The marker an element puts in the list; cleared with what follows it when the element goes.
  static bool setsMarker(std::string_view name) {
    return among(kCells, name) || name == "caption" || name == "template" || name == "applet" ||
           name == "marquee" || name == "object";
  }
  std::uint64_t addMarker() {
    const std::uint64_t id = ++lastFormattingId_;
    Formatting marker;
    marker.id = id;
    marker.open = false;
    marker.marker = true;
    formatting_.push_back(std::move(marker));
    formattingById_.emplace(id, std::prev(formatting_.end()));
    return id;
  }
  void clearFormattingThrough(std::uint64_t markerId) {
    if (formattingById_.find(markerId) == formattingById_.end()) return;
    while (!formatting_.empty()) {
      const bool last = formatting_.back().id == markerId;
      forgetFormatting(std::prev(formatting_.end()));
      if (last) return;
    }
  }

  // Where the entry stands in the stack; kNone when it is closed.
  std::size_t positionOf(const Formatting& entry) const {
    if (!entry.open) return kNone;
    const auto found = positions_.find(key(entry.name, Space::html));
    if (found == positions_.end()) return kNone;
    for (auto at = found->second.rbegin(); at != found->second.rend(); ++at) {
      if (stack_[*at].formatting == entry.id) return *at;
    }
    return kNone;
  }

  void openFormatting(std::string name, std::string attributes) {
    std::size_t alike = 0;
    auto earliest = formatting_.end();
    for (auto entry = formatting_.begin(); entry != formatting_.end(); ++entry) {
      if (entry->marker) {
        alike = 0;
        earliest = formatting_.end();
      }
      if (entry->marker || entry->name != name || entry->attributes != attributes) continue;
      if (alike++ == 0) earliest = entry;
    }
    if (alike >= 3) forgetFormatting(earliest);
    const std::uint64_t id = ++lastFormattingId_;
    formatting_.push_back({name, std::move(attributes), id, true});
    formattingById_.emplace(id, std::prev(formatting_.end()));
    push(std::move(name), Space::html, id);
    // Each may be made again inside every later block: past the depth cap, a page may nest them all.
    if (formatting_.size() > depthCap_) shape_.depth = std::max(shape_.depth, formatting_.size());
  }

  // Makes again the closed formatting elements after the last open one, as the tree builder does
  // before text and most start tags.
  void reconstructFormatting() {
    if (formatting_.empty() || formatting_.back().open || formatting_.back().marker) return;
    auto entry = std::prev(formatting_.end());
    while (entry != formatting_.begin() && !std::prev(entry)->open && !std::prev(entry)->marker) --entry;
    for (; entry != formatting_.end() && !over(); ++entry) {
      ++shape_.elements;
      entry->open = true;
      push(entry->name, Space::html, entry->id);
    }
  }

  // The adoption agency's effect on the stack for an end tag of a formatting element (and for an
  // "a" or "nobr" start tag that finds one open). Without a special element above it, the
  // element closes with everything above it. With one, the parser moves it inside each special
  // element in turn (at most eight times), dropping the ordinary elements in between, and making
  // a copy each time; after the last it closes the copy with what stands above it. Returns false
  // when no formatting element of the name is listed.
  bool adopt(std::string_view name) {
    const auto entry = lastFormatting(name);
    if (entry == formatting_.end()) return false;
    const std::size_t at = positionOf(*entry);
    if (at == kNone) {
      forgetFormatting(entry);
      return true;
    }
    if (!inScope(at, kDefaultScope)) return true;
    const std::size_t specials = specialsAbove(at);
    if (specials == 0) {
      popThrough(at);
      forgetFormatting(entry);
      return true;
    }
    shape_.elements += std::min<std::size_t>(specials, kAdoptionMoves);
    if (specials >= kAdoptionMoves) return true;  // the last copy stays open, as deep as the element was
    // The ordinary elements between it and the last special element leave the stack; formatting
    // ones are copied in their place.
    const std::size_t lastSpecial = stack_.back().special;
    for (std::size_t i = at + 1; i < lastSpecial; ++i) {
      if (stack_[i].hole || isSpecial(stack_[i].name, stack_[i].space)) continue;
      if (stack_[i].formatting != 0) {
        ++shape_.elements;
      } else {
        makeHole(i);
      }
    }
    popThrough(lastSpecial + 1);
    makeHole(at);
    forgetFormatting(entry);
    return true;
  }

  // --- tokens ---

  void startTag() {
    std::string name = readName();
    bool selfClosing = false;
    const std::size_t attributesStart = pos_;
    std::vector<std::string> attributeNames;
    if (!readAttributes(selfClosing, &attributeNames)) {
      pos_ = in_.size();
      return;
    }
    if (foreignIsCurrent()) {
      if (!breaksOut(name, attributeNames)) {
        ++shape_.elements;
        if (name == "select") shape_.foreignSelect = true;
        if (!selfClosing) push(std::move(name), current()->space);
        return;
      }
      while (foreignIsCurrent()) pop();
    }
    if (inSelect() && !selectStartTag(name)) return;
    htmlStartTag(std::move(name), selfClosing, attributesStart);
  }

  // In a select the tree builder takes only options and what ends the select; every other start
  // tag is dropped, and does not switch the tokenizer either. False when the tag was dealt with.
  bool selectStartTag(const std::string& name) {
    if (name == "option" || name == "optgroup") {
      if (current()->name == "option") pop();
      if (name == "optgroup" && current()->name == "optgroup") pop();
      ++shape_.elements;
      push(name);
      return false;
    }
    if (name == "select") {
      popThrough("select");
      return false;
    }
    const bool tablePart = among(kSelectInTableEnds, name);
    if (name == "input" || name == "keygen" || name == "textarea" || (tablePart && selectInTable())) {
      popThrough("select");
      return true;
    }
    return name == "script" || name == "template";
  }

  bool selectEndTag(const std::string& name) {
    if (name == "option" || name == "optgroup") {
      if (name == "optgroup" && current()->name == "option" && stack_.size() > 1 &&
          stack_[stack_.size() - 2].name == "optgroup")
        pop();
      if (current()->name == name) pop();
      return false;
    }
    if (name == "select") {
      popThrough("select");
      return false;
    }
    const bool tablePart = among(kSelectInTableEnds, name);
    if (tablePart && selectInTable() && inScope(name, kTableScope)) {
      popThrough("select");
      return true;
    }
    return name == "template";
  }

  // The insertion mode, from the nearest element on the stack that sets it. A template's is set
  // by its first start tag (notYet before that).
  Mode mode() const {
    const std::size_t at = stack_.empty() ? kNone : stack_.back().modeElement;
    if (at == kNone) return Mode::body;
    const Open& node = stack_[at];
    const std::string& name = node.name;
    if (name == "select") return node.selectInTable ? Mode::selectInTable : Mode::select;
    if (among(kCells, name)) return Mode::cell;
    if (name == "tr") return Mode::row;
    if (among(kSections, name)) return Mode::tableBody;
    if (name == "caption") return Mode::caption;
    if (name == "colgroup") return Mode::columnGroup;
    if (name == "table") return Mode::table;
    if (name == "template") return node.templateMode;
    return Mode::body;
  }

  bool inSelect() const { return mode() == Mode::select || mode() == Mode::selectInTable; }
  bool selectInTable() const { return mode() == Mode::selectInTable; }
  static bool tableMode(Mode mode) {
    return mode == Mode::table || mode == Mode::tableBody || mode == Mode::row || mode == Mode::cell ||
           mode == Mode::caption;
  }

  // A template's first start tag decides how the template reads what follows.
  void setTemplateMode(std::string_view name) {
    if (mode() != Mode::notYet) return;
    static constexpr std::array<std::string_view, 10> kHeadParts{
        "base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style", "template", "title"};
    if (among(kHeadParts, name)) return;
    Open& tmpl = stack_[stack_.back().modeElement];
    tmpl.templateMode = name == "caption" || name == "colgroup" || among(kSections, name) ? Mode::table
                        : name == "col"                                                   ? Mode::columnGroup
                        : name == "tr"                                                    ? Mode::tableBody
                        : among(kCells, name)                                             ? Mode::row
                                                                                          : Mode::body;
  }

  // Pops until one of those elements (or a template or html) is the current node.
  void clearBackTo(std::initializer_list<std::string_view> names) {
    while (!stack_.empty()) {
      const Open& node = stack_.back();
      if (node.space == Space::html &&
          (node.name == "template" || node.name == "html" ||
           std::find(names.begin(), names.end(), node.name) != names.end()))
        return;
      pop();
    }
  }

  // A start tag that means something only in a table, as the mode takes it; false when it was
  // dropped or dealt with, true when it is to be inserted.
  bool tablePartStartTag(const std::string& name) {
    for (int turn = 0; turn < 8; ++turn) {
      switch (mode()) {
        case Mode::cell: {
          std::size_t cell = std::max(topmost("td") == kNone ? 0 : topmost("td") + 1,
                                      topmost("th") == kNone ? 0 : topmost("th") + 1);
          if (cell == 0 || !inScope(cell - 1, kTableScope)) return false;
          popThrough(cell - 1);
          continue;
        }
        case Mode::row:
          if (among(kCells, name)) {
            clearBackTo({"tr"});
            return true;
          }
          if (!inScope("tr", kTableScope)) return false;
          popThrough("tr");
          continue;
        case Mode::tableBody:
          if (name == "tr" || among(kCells, name)) {
            clearBackTo({"tbody", "thead", "tfoot"});
            if (name == "tr") return true;
            impliedElement("tr");
            continue;
          }
          // Without a section in table scope the tag is dropped before it closes anything.
          if (!std::any_of(kSections.begin(), kSections.end(),
                           [&](std::string_view section) { return inScope(section, kTableScope); }))
            return false;
          clearBackTo({"tbody", "thead", "tfoot"});
          if (!current() || !among(kSections, current()->name)) return false;
          pop();
          continue;
        case Mode::table:
          clearBackTo({"table"});
          if (name == "col") {
            impliedElement("colgroup");
            continue;
          }
          if (name == "tr" || among(kCells, name)) {
            impliedElement("tbody");
            continue;
          }
          return true;
        case Mode::caption:
          if (!inScope("caption", kTableScope)) return false;
          popThrough("caption");
          continue;
        case Mode::columnGroup:
          if (name == "col") return true;
          if (!current() || current()->name != "colgroup") return false;
          pop();
          continue;
        default:
          return false;  // outside a table the tree builder drops them
      }
    }
    return false;
  }

  // An element the tree builder adds for a start tag that needs it.
  void impliedElement(std::string name) {
    ++shape_.elements;
    push(std::move(name));
  }

  static bool breaksOut(std::string_view name, const std::vector<std::string>& attributes) {
    if (among(kBreakOut, name)) return true;
    if (name != "font") return false;
    return std::any_of(attributes.begin(), attributes.end(),
                       [](const std::string& a) { return a == "color" || a == "face" || a == "size"; });
  }

  void closeParagraph() {
    const std::size_t p = topmost("p");
    if (inScope(p, kButtonScope) && !stack_[p].mayBeClosed) popThrough(p);
  }

  // A table start tag: one in a table (not in its cells or caption) closes that table first; one
  // after an open paragraph closes the paragraph unless the page is in quirks mode. False when
  // the tag is dropped.
  bool startTable() {
    if (mode() == Mode::table || mode() == Mode::tableBody || mode() == Mode::row) {
      const std::size_t table = topmost("table");
      // In a template's table parts with no table open, the tag is dropped.
      if (!inScope(table, kTableScope)) return false;
      popThrough(table);
    }
    const std::size_t p = topmost("p");
    if (!inScope(p, kButtonScope)) return true;
    if (quirks_ == Quirks::none) {
      closeParagraph();
    } else if (quirks_ == Quirks::unknown) {
      stack_[p].mayBeClosed = true;
    }
    return true;
  }

  // What the page's doctype says of the tree builder's quirks mode, as far as it matters here.
  enum class Quirks { notYet, quirks, none, unknown };

  // The first thing of the page that is no doctype, comment or white space sets quirks mode.
  void contentSeen() {
    if (quirks_ == Quirks::notYet) quirks_ = Quirks::quirks;
  }

  // Reads "<!DOCTYPE": no quirks for the doctypes of HTML, XHTML 1.x and HTML 4.01 that have
  // none (or only the limited ones, which do not matter here); quirks for HTML 4.01 Transitional
  // and Frameset without a system identifier; unknown for the rest.
  void doctype() {
    pos_ += 7;
    const std::size_t end = in_.find('>', pos_);
    const std::string_view body = in_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    pos_ = end == std::string_view::npos ? in_.size() : end + 1;
    if (quirks_ != Quirks::notYet) return;
    std::vector<std::string> words;  // the name, keywords and quoted identifiers
    for (std::size_t at = 0; at < body.size();) {
      if (isSpace(body[at])) {
        ++at;
      } else if (body[at] == '"' || body[at] == '\'') {
        const std::size_t close = body.find(body[at], at + 1);
        if (close == std::string_view::npos) return void(quirks_ = Quirks::quirks);
        words.push_back("\"" + std::string(body.substr(at + 1, close - at - 1)));
        at = close + 1;
      } else {
        std::size_t stop = at;
        while (stop < body.size() && !isSpace(body[stop]) && body[stop] != '"' && body[stop] != '\'') ++stop;
        words.push_back(detail::asciiLower(body.substr(at, stop - at)));
        at = stop;
      }
    }
    quirks_ = doctypeQuirks(words);
  }

  static Quirks doctypeQuirks(const std::vector<std::string>& words) {
    if (words.empty() || words[0] != "html") return Quirks::quirks;
    if (words.size() == 1) return Quirks::none;
    if (words.size() == 3 && words[1] == "system" && words[2] == "\"about:legacy-compat") return Quirks::none;
    if (words[1] != "public" || words.size() < 3 || words.size() > 4 || words[2][0] != '"') return Quirks::unknown;
    if (words.size() == 4 && words[3][0] != '"') return Quirks::unknown;
    const std::string id = detail::asciiLower(std::string_view(words[2]).substr(1));
    const bool system = words.size() == 4;
    for (std::string_view none : {"-//w3c//dtd xhtml 1.0 strict//en", "-//w3c//dtd xhtml 1.1//en", "-//w3c//dtd html 4.01//en"}) {
      if (id == none) return Quirks::none;
    }
    for (std::string_view limited : {"-//w3c//dtd xhtml 1.0 transitional//", "-//w3c//dtd xhtml 1.0 frameset//"}) {
      if (id.starts_with(limited)) return Quirks::none;
    }
    for (std::string_view loose : {"-//w3c//dtd html 4.01 transitional//", "-//w3c//dtd html 4.01 frameset//"}) {
      if (id.starts_with(loose)) return system ? Quirks::none : Quirks::quirks;
    }
    return Quirks::unknown;
  }

  // The nearest list item of those names, searched as the tree builder does for "li", "dd" and
  // "dt": through everything but the special elements other than address, div and p.
  std::size_t listItemToClose(std::string_view tag) const {
    for (std::size_t steps = 0, at = stack_.size(); at-- > 0 && steps < kSearchLimit; ++steps) {
      const Open& node = stack_[at];
      if (node.hole) continue;
      const bool item = tag == "li" ? node.name == "li" : among(kDefinitionParts, node.name);
      if (node.space == Space::html && item) return at;
      if (isSpecial(node.name, node.space) &&
          !(node.space == Space::html && (node.name == "address" || node.name == "div" || node.name == "p")))
        return kNone;
    }
    return kNone;
  }

  void htmlStartTag(std::string name, bool selfClosing, std::size_t attributesStart) {
    // A form inside a form is dropped before it closes anything.
    if (name == "form" && topmost(name) != kNone) {
      ++shape_.elements;
      return;
    }
    setTemplateMode(name);
    // A column group takes only columns: anything else closes it, or, in a template's column
    // group, is dropped.
    if (mode() == Mode::columnGroup && name != "col" && name != "template") {
      if (current()->name != "colgroup") return;
      pop();
    }
    if (among(kTableParts, name)) {
      if (!tablePartStartTag(name)) return;
      ++shape_.elements;
      if (name != "col") push(std::move(name));
      return;
    }
    if (name == "table" && !startTable()) return;
    const bool selectInTable = name == "select" && tableMode(mode());
    if (name == "li" || among(kDefinitionParts, name)) popThrough(listItemToClose(name));
    if (among(kParagraphClosers, name)) closeParagraph();
    while (!stack_.empty() && closesCurrent(name, stack_.back().name)) pop();
    if (name == "button" && inScope("button", kDefaultScope)) popThrough("button");
    if (name == "a") closeEarlierLink();
    if (!among(kParagraphClosers, name) && !among(kNoReconstruction, name)) reconstructFormatting();
    if (name == "nobr" && inScope("nobr", kDefaultScope)) {
      adopt("nobr");
      reconstructFormatting();
    }
    if (over()) return;
    if ((name == "html" || name == "head" || name == "body" || name == "form") && topmost(name) != kNone) {
      ++shape_.elements;
      return;
    }
    ++shape_.elements;
    if (name == "svg" || name == "math") {
      const Space space = name == "svg" ? Space::svg : Space::math;
      if (!selfClosing) push(std::move(name), space);
      return;
    }
    if (isVoidTag(name) || name == "image") return;
    if (name == "plaintext") {
      noteDepth(1);
      pos_ = in_.size();
      return;
    }
    if (name == "script") {
      noteDepth(1);
      skipScriptData();
      return;
    }
    if (among(kRawText, name)) {
      noteDepth(1);
      skipRawText(name);
      return;
    }
    if (among(kFormatting, name)) {
      openFormatting(std::move(name), std::string(in_.substr(attributesStart, pos_ - attributesStart)));
      return;
    }
    push(std::move(name));
    if (selectInTable) stack_.back().selectInTable = true;
  }

  // A link start tag while a link is listed: the adoption agency runs for it, and whatever it
  // left of that link goes too.
  void closeEarlierLink() {
    const auto entry = lastFormatting("a");
    if (entry == formatting_.end()) return;
    const std::uint64_t id = entry->id;
    adopt("a");
    const auto left = formattingById_.find(id);
    if (left == formattingById_.end()) return;
    if (const std::size_t at = positionOf(*left->second); at != kNone) makeHole(at);
    forgetFormatting(left->second);
  }

  // Whether an end tag of that name follows at the position (just past "</").
  bool endTagAt(std::size_t at, std::string_view name) const {
    const std::size_t after = at + name.size();
    return startsWithIgnoringCase(at, name) && (after == in_.size() || endsTagName(in_[after]));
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
      if (endTagAt(pos_, name)) {
        pos_ += name.size();
        bool ignored = false;
        if (!readAttributes(ignored)) pos_ = in_.size();
        return;
      }
    }
  }

  // Past the end of a script's text, read as the tokenizer's script data states read it: inside
  // "<!--" a "<script" starts a part where "</script" does not end the script but only that part,
  // and "-->" ends the escape.
  void skipScriptData() {
    enum class State { data, escaped, doubleEscaped } state = State::data;
    while (pos_ < in_.size()) {
      const std::size_t at = in_.find_first_of(state == State::data ? "<" : "<-", pos_);
      if (at == std::string_view::npos) break;
      pos_ = at + 1;
      if (in_[at] == '-') {
        if (pos_ >= in_.size() || in_[pos_] != '-') continue;
        while (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
        if (pos_ < in_.size() && in_[pos_] == '>') {
          ++pos_;
          state = State::data;
        }
        continue;
      }
      if (state == State::data) {
        if (in_.substr(pos_).starts_with("!--")) {
          pos_ += 3;
          state = State::escaped;
          // "<!-->" and "<!--->" end the escape at once.
          std::size_t dashes = pos_;
          while (dashes < in_.size() && in_[dashes] == '-') ++dashes;
          if (dashes < in_.size() && in_[dashes] == '>') {
            pos_ = dashes + 1;
            state = State::data;
          }
          continue;
        }
      }
      const bool closing = pos_ < in_.size() && in_[pos_] == '/';
      const std::size_t nameAt = closing ? pos_ + 1 : pos_;
      if (!endTagAt(nameAt, "script")) continue;
      if (closing && state != State::doubleEscaped) {
        pos_ = nameAt + 6;
        bool ignored = false;
        if (!readAttributes(ignored)) pos_ = in_.size();
        return;
      }
      if (closing) {
        state = State::escaped;
      } else if (state == State::escaped) {
        state = State::doubleEscaped;
      }
      pos_ = nameAt + 6;
    }
    pos_ = in_.size();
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
    if (current() && current()->space != Space::html) {
      // Closes the nearest foreign element of that name, unless an HTML element comes first.
      for (std::size_t steps = 0, at = stack_.size(); at-- > 0 && steps < kSearchLimit; ++steps) {
        const Open& node = stack_[at];
        if (node.hole) continue;
        if (node.space == Space::html) break;
        if (node.name == name) return popThrough(at);
      }
    }
    if (inSelect() && !selectEndTag(name)) return;
    htmlEndTag(name);
  }

  void htmlEndTag(const std::string& name) {
    if (name == "body" || name == "html") return;  // the parser only changes its mode
    if (among(kBlockEnds, name) || name == "marquee" || name == "object" || among(kDefinitionParts, name)) {
      if (inScope(name, kDefaultScope)) popThrough(name);
    } else if (name == "li") {
      if (inScope(name, kListItemScope)) popThrough(name);
    } else if (name == "p") {
      const std::size_t p = topmost("p");
      if (!inScope(p, kButtonScope) || stack_[p].mayBeClosed) {
        ++shape_.elements;  // the parser makes an empty paragraph
        noteDepth(1);
      }
      closeParagraph();
    } else if (among(kHeadings, name)) {
      std::size_t heading = kNone;
      for (std::string_view level : kHeadings) {
        const std::size_t at = topmost(level);
        if (at != kNone && (heading == kNone || at > heading)) heading = at;
      }
      if (inScope(heading, kDefaultScope)) popThrough(heading);
    } else if (name == "form") {
      if (current() && current()->name == "form" && current()->space == Space::html) pop();
    } else if (among(kTableEnds, name)) {
      if (inScope(name, kTableScope)) popThrough(name);
    } else if (name == "template") {
      popThrough(name);
    } else if (name == "br") {
      reconstructFormatting();
      ++shape_.elements;
    } else if (!(among(kFormatting, name) && adopt(name))) {
      // Any other end tag closes the nearest element of its name, unless a special element
      // stands above it.
      const std::size_t at = topmost(name);
      if (at != kNone && specialsAbove(at) == 0) popThrough(at);
    }
  }

  // Comments end at "-->" or "--!>" ("<!-->" and "<!--->" at once); "<![CDATA[" opens a section
  // only while a foreign element is current, else it is a bogus comment, as is the rest.
  void declaration() {
    ++pos_;
    if (in_.substr(pos_).starts_with("--")) {
      pos_ += 2;
      if (in_.substr(pos_).starts_with(">")) {
        ++pos_;
        return;
      }
      if (in_.substr(pos_).starts_with("->")) {
        pos_ += 2;
        return;
      }
      while (true) {
        const std::size_t at = in_.find("--", pos_);
        if (at == std::string_view::npos) {
          pos_ = in_.size();
          return;
        }
        pos_ = at + 2;
        while (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
        if (in_.substr(pos_).starts_with(">")) {
          ++pos_;
          return;
        }
        if (in_.substr(pos_).starts_with("!>")) {
          pos_ += 2;
          return;
        }
      }
    }
    if (current() && current()->space != Space::html && in_.substr(pos_).starts_with("[CDATA[")) {
      skipPast("]]>");
    } else if (startsWithIgnoringCase(pos_, "doctype")) {
      doctype();
    } else {
      skipPast(">");
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t depthCap_;
  std::size_t elementCap_;
  MarkupShape shape_;
  std::vector<Open> stack_;
  std::size_t holes_ = 0;
  std::unordered_map<std::string, std::vector<std::size_t>> positions_;
  std::list<Formatting> formatting_;
  std::unordered_map<std::uint64_t, std::list<Formatting>::iterator> formattingById_;
  std::uint64_t lastFormattingId_ = 0;
  Quirks quirks_ = Quirks::notYet;
};

}  // namespace

MarkupShape measureMarkupShape(std::string_view html, std::size_t depthCap, std::size_t elementCap) {
  return Scanner(html, depthCap, elementCap).run();
}

}  // namespace ls::html

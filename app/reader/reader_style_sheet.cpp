// The reader page's style sheet. The page appends its own root block, dark override and narrow
// padding after it, so those win by position. Every content rule is scoped under .rich-reader.
// The web engine here predates :has(), so a video card always draws its placeholder under the
// cover image, and a labelled code block makes room for its label inside the code element.

#include <string>
#include <utility>

#include "app/reader/reader_html_document.h"

namespace ls {
namespace {

// Rules for old articles whose inline colours predate the cleaner dropping them; the WeChat
// subtree keeps its own colours.
constexpr const char* kOutsideWeChat = ":not([data-larkspan-source=\"wechat\"] *)";

// Makes one rule per language class that sets nothing but the label's text. Place, size and colour
// come from the general rule for language classes in buildReaderCss, whose own text "code" remains
// for a language not listed here.
std::string codeLanguageLabels() {
  // A class selector matches a whole class name, so language-c does not also catch language-cpp.
  // Aliases such as js and javascript need their own entries. The plus signs are escaped because a
  // bare plus in CSS is a combinator; the doubled backslash in C++ leaves a single one in the
  // sheet. The general rule sets the label in capitals, so "Python" is drawn as PYTHON.
  const std::pair<const char*, const char*> labels[] = {
      {"language-python", "Python"},       {"language-javascript", "JavaScript"},
      {"language-js", "JavaScript"},       {"language-typescript", "TypeScript"},
      {"language-ts", "TypeScript"},       {"language-jsx", "JSX"},
      {"language-tsx", "TSX"},             {"language-swift", "Swift"},
      {"language-java", "Java"},           {"language-kotlin", "Kotlin"},
      {"language-c", "C"},                 {"language-cpp", "C++"},
      {"language-c\\+\\+", "C++"},         {"language-csharp", "C#"},
      {"language-cs", "C#"},               {"language-go", "Go"},
      {"language-rust", "Rust"},           {"language-ruby", "Ruby"},
      {"language-php", "PHP"},             {"language-html", "HTML"},
      {"language-css", "CSS"},             {"language-json", "JSON"},
      {"language-bash", "Shell"},          {"language-sh", "Shell"},
      {"language-shell", "Shell"},         {"language-sql", "SQL"},
      {"language-yaml", "YAML"},           {"language-yml", "YAML"},
      {"language-markdown", "Markdown"},   {"language-md", "Markdown"},
      {"language-dart", "Dart"},           {"language-plaintext", "Text"},
      {"language-text", "Text"},
  };
  std::string css;
  for (const auto& [cls, label] : labels) {
    // The first entry gives a rule for code.language-python whose content is "Python". The label
    // goes between quotes unescaped, so it must hold no quote or backslash.
    css += ".rich-reader pre > code." + std::string(cls) + "::before { content: \"" + label + "\"; }\n";
  }
  return css;
}

// Joins fixed blocks of rules with the few that need a computed selector or colour. The order of
// the pieces matters where two selectors weigh the same, because the later one then wins. Colours
// and sizes mostly go through the --reader variables, so a root block placed after this sheet can
// change them without repeating the rules.
std::string buildReaderCss() {
  // The hue comes from the highlight tokens and only the opacity is chosen here: 0.30 behind
  // selected text, 0.14 behind the focused block.
  const std::string selection = ReaderHighlightTokens::rgba(0.30);
  const std::string focus = ReaderHighlightTokens::rgba(0.14);
  // A std::string rather than the raw pointer, since two character pointers cannot be joined with
  // a plus below.
  const std::string outside = kOutsideWeChat;
  std::string css;
  // Defaults and text rules. Line height and heading colours are marked !important to beat an
  // article's ordinary inline styles, and the elements inside are told to inherit so a nested span
  // cannot bring its own value back. The text fill colour is set next to the colour because the
  // engine paints glyphs with the fill colour when one is given.
  css += R"(
:root {
  --reader-bg: #ffffff;
  --reader-text: #1d1d1f;
  --reader-muted: #6e6e73;
  --reader-link: #007aff;
  --reader-quote-bg: #f5f5f7;
  --reader-code-bg: #f5f5f7;
  --reader-border: #e5e5ea;
  --reader-font-size: 21px;
  --reader-line-height: 1.7;
  --reader-paragraph-spacing: 1.4em;
  --reader-content-width: 720px;
}
html, body { margin: 0; padding: 0; background: var(--reader-bg); }
body {
  padding: 64px 32px 160px;
  -webkit-font-smoothing: antialiased;
  text-rendering: optimizeLegibility;
}
.text-reader {
  max-width: var(--reader-content-width);
  margin: 0 auto;
  color: var(--reader-text);
  font-family: -apple-system, "Noto Sans", "PingFang SC", "Noto Sans CJK SC", sans-serif;
  font-weight: 400;
  font-size: var(--reader-font-size);
  line-height: var(--reader-line-height);
  letter-spacing: 0.01em;
  /* A long address or word in the text breaks at the column's edge instead of widening the page. */
  overflow-wrap: break-word;
}
.text-reader p { margin: 0 0 var(--reader-paragraph-spacing); }
.rich-reader p, .rich-reader li { line-height: var(--reader-line-height) !important; }
.rich-reader p *, .rich-reader li * { line-height: inherit !important; }
.rich-reader h1, .rich-reader h2, .rich-reader h3, .rich-reader h4, .rich-reader h5, .rich-reader h6 {
  color: var(--reader-text) !important;
  -webkit-text-fill-color: var(--reader-text) !important;
  line-height: 1.3;
  margin: 1.8em 0 0.6em;
  font-weight: 700;
  letter-spacing: -0.01em;
}
.rich-reader h1 *, .rich-reader h2 *, .rich-reader h3 *, .rich-reader h4 *, .rich-reader h5 *, .rich-reader h6 * {
  color: inherit !important;
  -webkit-text-fill-color: inherit !important;
}
.rich-reader h1 { font-size: 34px; }
.rich-reader h2 { font-size: 27px; }
.rich-reader h3 { font-size: 23px; }
.rich-reader h4 { font-size: 20px; }
.rich-reader h5, .rich-reader h6 { font-size: 18px; }
.rich-reader strong { font-weight: 700; }
.rich-reader a { color: var(--reader-link); text-decoration: none; }
.rich-reader a:hover { text-decoration: underline; }
.rich-reader blockquote {
  border-left: 3px solid var(--reader-border);
  padding: 0.2em 0 0.2em 1.2em;
  color: var(--reader-muted);
  margin: 1.6em 0;
  font-style: normal;
}
)";
  // An inline padding or margin would beat the plain blockquote rule, hence the !important. A
  // quote with an inline padding of 40px goes back to 1.2em on the left, unless it lies inside the
  // WeChat subtree. Either property in the style attribute resets both.
  css += ".rich-reader blockquote[style*=\"padding\"]" + outside + ", .rich-reader blockquote[style*=\"margin\"]" +
         outside + " {\n  padding: 0.2em 0 0.2em 1.2em !important;\n  margin: 1.6em 0 !important;\n}\n";
  // Images default to block display with a zoom cursor; the emoji and lightbox rules undo that
  // through heavier selectors. Code inside pre loses its own background and padding but keeps its
  // font size, so the two sizes multiply: 21px * 0.9 * 0.88 is about 16.6px.
  css += R"(.rich-reader blockquote p { margin-bottom: 0.5em; }
.rich-reader blockquote p:last-child { margin-bottom: 0; }
.rich-reader ul, .rich-reader ol { margin: 0 0 var(--reader-paragraph-spacing); padding-left: 1.6em; }
.rich-reader li { margin: 0.4em 0; }
.rich-reader img, .rich-reader video {
  display: block;
  max-width: 100%;
  height: auto;
  margin: 2em auto;
  border-radius: 6px;
  cursor: zoom-in;
}
.rich-reader img.we-emoji, .rich-reader img[data-ls-emoji] {
  display: inline;
  height: 1.2em;
  width: auto;
  vertical-align: -0.2em;
  margin: 0;
  cursor: default;
}
#ls-lightbox-overlay {
  position: fixed;
  inset: 0;
  z-index: 99999;
  background: rgba(0, 0, 0, 0.86);
  display: flex;
  align-items: center;
  justify-content: center;
  cursor: zoom-out;
  animation: ls-lightbox-fade-in 0.12s ease-out;
}
@keyframes ls-lightbox-fade-in { from { opacity: 0; } to { opacity: 1; } }
#ls-lightbox-overlay img {
  max-width: 92vw;
  max-height: 92vh;
  object-fit: contain;
  margin: 0;
  border-radius: 4px;
  box-shadow: 0 8px 40px rgba(0, 0, 0, 0.5);
  cursor: zoom-out;
}
.rich-reader figure { margin: 2em 0; }
.rich-reader figcaption { text-align: center; color: var(--reader-muted); font-size: 0.82em; margin-top: 0.6em; }
.rich-reader pre {
  background: var(--reader-code-bg);
  padding: 16px;
  border-radius: 8px;
  overflow: auto;
  margin: 1.6em 0;
  font-size: 0.9em;
}
.rich-reader code {
  font-family: ui-monospace, "SF Mono", Menlo, "DejaVu Sans Mono", monospace;
  background: var(--reader-code-bg);
  border-radius: 4px;
  padding: 0.15em 0.35em;
  font-size: 0.88em;
}
.rich-reader pre code { background: transparent; padding: 0; }
.rich-reader hr { border: none; border-top: 1px solid var(--reader-border); margin: 2.4em 0; }
)";
  // The attribute test is a plain substring match, so a style with only "background-color:" is
  // caught as well and gets the reader's text colour.
  css += ".rich-reader [style*=\"color:\"]" + outside +
         " {\n  color: var(--reader-text) !important;\n  -webkit-text-fill-color: var(--reader-text) !important;\n}\n";
  // A link with an inline colour matches the rule above too. The extra element name makes this
  // selector heavier, so links keep the link colour.
  css += ".rich-reader a[style*=\"color:\"]" + outside +
         " {\n  color: var(--reader-link) !important;\n  -webkit-text-fill-color: var(--reader-link) !important;\n}\n";
  // Just these names are looked for: a shorthand such as "border: 1px solid red" contains none of
  // them and keeps its colour.
  const char* borders[] = {"border-color", "border-left-color", "border-right-color", "border-top-color",
                           "border-bottom-color"};
  std::string borderSelectors;
  for (const char* b : borders) {
    // The comma goes before each selector but the first; a stray one at the end would make the
    // engine drop the whole rule.
    if (!borderSelectors.empty()) borderSelectors += ", ";
    borderSelectors += ".rich-reader [style*=\"" + std::string(b) + "\"]" + outside;
  }
  // One declaration resets all four sides, whichever side the inline style named.
  css += borderSelectors + " {\n  border-color: var(--reader-border) !important;\n}\n";
  // The background shorthand also clears inline images and gradients, not just the colour. Being
  // !important, this rule would wipe the focus highlight too, which is why that one has a heavier
  // selector.
  css += ".rich-reader [style*=\"background-color\"]" + outside + ", .rich-reader [style*=\"background:\"]" + outside +
         " {\n  background: transparent !important;\n  background-color: transparent !important;\n}\n";
  // In a video card the placeholder is a 16 / 9 box and the cover is pulled up over it by a
  // negative margin of 9 / 16 = 56.25%, taken from the card's content width. At 640px both come to
  // 360px, so the two ratios must change together. Further down, pre becomes the positioned parent
  // that the language label's top and right offsets are measured from; without it the label would
  // leave its code block.
  css += R"(.rich-reader table {
  display: block;
  overflow-x: auto;
  border-collapse: collapse;
  margin: 1.6em 0;
  font-size: 0.92em;
}
.rich-reader th, .rich-reader td { border: 1px solid var(--reader-border); padding: 0.55em 0.7em; }
.rich-reader th { background: var(--reader-code-bg); font-weight: 600; }
.rich-reader section[data-ls-turn] { margin-bottom: 1.5em; }
.rich-reader section[data-ls-turn]:last-child { margin-bottom: 0; }
.rich-reader section[data-ls-turn="user"] {
  border-left: 3px solid var(--reader-link);
  background: var(--reader-quote-bg);
  border-radius: 0 8px 8px 0;
  padding: 0.85em 1.2em;
  font-size: 0.92em;
}
.rich-reader section[data-ls-turn="user"] > :first-child { margin-top: 0; }
.rich-reader section[data-ls-turn="user"] > :last-child { margin-bottom: 0; }
.rich-reader section[data-ls-turn="assistant"] { background: transparent; padding: 0; }
.rich-reader .ls-translation {
  color: inherit;
  border-left: 2px solid var(--reader-border, #ccc);
  padding-left: 12px;
  margin: 6px 0 12px;
  opacity: 0.82;
  font-size: 0.95em;
}
.rich-reader section[data-ls-video] {
  position: relative;
  margin: 2em 0;
  border-radius: 12px;
  overflow: hidden;
  border: 1px solid var(--reader-border);
  background: var(--reader-quote-bg);
}
.rich-reader section[data-ls-video]::before {
  content: "";
  display: block;
  aspect-ratio: 16 / 9;
  background: linear-gradient(135deg, var(--reader-quote-bg), var(--reader-border));
}
.rich-reader section[data-ls-video] > img {
  position: relative;
  width: 100%;
  height: auto;
  margin: -56.25% 0 0;
  border-radius: 0;
}
.rich-reader section[data-ls-video]::after {
  content: "";
  position: absolute;
  left: 50%;
  top: calc(50% - 1.4em);
  width: 56px;
  height: 56px;
  transform: translate(-50%, -50%);
  border-radius: 50%;
  background: rgba(0, 0, 0, 0.55) url("data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path fill='white' d='M8 5.5v13l11-6.5z'/></svg>") no-repeat 58% 50% / 24px 24px;
  pointer-events: none;
}
.rich-reader a[data-ls-video-link] {
  display: block;
  text-align: center;
  white-space: nowrap;
  overflow: hidden;
  text-overflow: ellipsis;
  padding: 0.75em 1em;
  font-size: 0.85em;
  color: var(--reader-muted);
}
.rich-reader a[data-ls-video-link]:hover { color: var(--reader-link); text-decoration: none; }
.rich-reader a[data-ls-citation] {
  display: inline-flex;
  align-items: center;
  gap: 0.3em;
  vertical-align: -0.2em;
  max-width: 100%;
  margin: 0 0.15em;
  padding: 0.05em 0.6em 0.05em 0.3em;
  border-radius: 999px;
  background: var(--reader-quote-bg);
  font-size: 0.72em;
  line-height: 1.5;
  color: var(--reader-muted);
  white-space: nowrap;
  transition: background 120ms ease, color 120ms ease;
}
.rich-reader a[data-ls-citation]:hover { background: var(--reader-border); color: var(--reader-text); text-decoration: none; }
.rich-reader a[data-ls-citation] img[data-ls-citation-icon] {
  display: inline-block;
  width: 1em;
  height: 1em;
  margin: 0;
  border-radius: 50%;
  cursor: pointer;
  pointer-events: none;
}
.rich-reader a[data-ls-citation] span[data-ls-citation-domain] { overflow: hidden; text-overflow: ellipsis; }
.rich-reader a[data-ls-citation] span[data-ls-citation-count] { opacity: 0.65; }
.rich-reader img[src*="s2/favicons"] {
  display: inline-block;
  width: 1em;
  height: 1em;
  margin: 0;
  border-radius: 50%;
  vertical-align: -0.15em;
  cursor: default;
  pointer-events: none;
}
.rich-reader pre { position: relative; }
.rich-reader pre > code[class*="language-"] { display: block; padding-top: 1.6em; }
.rich-reader pre > code[class*="language-"]::before {
  content: "code";
  position: absolute;
  top: 0.7em;
  right: 1.1em;
  font-size: 0.72em;
  text-transform: uppercase;
  letter-spacing: 0.04em;
  color: var(--reader-muted);
  font-family: -apple-system, "Noto Sans", sans-serif;
  font-weight: 600;
}
)";
  // Has to follow the general language rule above: both selectors weigh the same, so position
  // alone lets "Python" replace "code".
  css += codeLanguageLabels();
  css += ".rich-reader ::selection { color: inherit; background: " + selection + "; }\n";
  // The doubled class names add weight without matching anything more. This selector counts four
  // classes against three for the rule that clears inline backgrounds, so the highlight shows even
  // on a block with its own background. The 6px shadow in the same colour widens the highlight
  // without taking up space, so the text does not shift when the focus moves.
  css += ".rich-reader.rich-reader .reader-focus-block.reader-focus-block {\n"
         "  border-radius: 6px;\n"
         "  background: " + focus + " !important;\n"
         "  box-shadow: 0 0 0 6px " + focus + " !important;\n"
         "  transition: background 160ms ease, box-shadow 160ms ease;\n}\n";
  // The engine's own scrollbar is a grey bar that ignores the page's colours (light on the dark
  // page); a thin neutral one suits every theme, as the system's overlay bar does elsewhere.
  css += "::-webkit-scrollbar { width: 10px; height: 10px; background: transparent; }\n"
         "::-webkit-scrollbar-thumb { background: rgba(128, 128, 128, 0.35); border: 2px solid transparent;"
         " border-radius: 6px; background-clip: padding-box; }\n"
         "::-webkit-scrollbar-thumb:hover { background-color: rgba(128, 128, 128, 0.55); }\n"
         "::-webkit-scrollbar-corner { background: transparent; }\n";
  return css;
}

}  // namespace

// The sheet is built on the first call and kept until the program ends, so callers may hold the
// reference. Initialising a local static is thread-safe in C++, so a first call from two threads
// builds it once.
const std::string& readerCSS() {
  static const std::string css = buildReaderCss();
  return css;
}

}  // namespace ls

/*
 * Checks the pass that replaces ChatGPT's CodeMirror editor markup with a plain pre and code pair.
 * It takes the text and language from the view, then extends the replacement up through parents
 * that hold nothing else but labels and controls, so the shell goes along with the view. Reading
 * the text and judging whether a shell node can be ignored are also tested on their own, without
 * the rest of the pass.
 */
#include "core/cleaning/chatgpt_code_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"

namespace ls {
namespace {

// extraClass is joined straight onto cm-content, so a caller has to begin it with a space, as the
// language-TypeScript case does.
std::string content(std::string_view lines, std::string_view extraClass = {}) {
  return R"(<div class="cm-content)" + std::string(extraClass) + R"(" contenteditable="false">)" + std::string(lines) + "</div>";
}

std::string line(std::string_view text) { return R"(<div class="cm-line">)" + std::string(text) + "</div>"; }

// The shell ChatGPT draws around a code view: a header with the label and buttons, then the editor.
std::string shell(std::string_view header, std::string_view view) {
  // The header and the editor sit side by side under one div, which is why the editor can be
  // replaced while a header worth keeping stays.
  return R"(<pre class="overflow-visible!"><div class="contain-inline-size rounded-md"><div class="flex items-center px-4">)" +
         std::string(header) + R"(</div><div class="overflow-y-auto p-4"><div class="cm-editor ͼ1"><div class="cm-scroller">)" +
         std::string(view) + "</div></div></div></div></pre>";
}

TEST(ChatGPTCodeMirrorText, JoinsLinesAndSkipsGutters) {
  // Each cm-line is one line of text. A lone br in it marks an empty line and adds no second
  // break, so the lines a, br, b give two newlines between a and b. Blank lines at either end are
  // trimmed, but not the spaces that indent the first line of code.
  const struct {
    const char* name;
    std::string view;
    const char* expected;
  } cases[] = {
      {"two lines, gutter skipped",
       content(R"(<div class="cm-gutters"><div class="cm-gutter cm-lineNumbers"><div>1</div><div>2</div></div></div>)" +
               line("a = 1") + line("b = 2")),
       "a = 1\nb = 2"},
      {"leading blank lines go, leading spaces stay", content(line("<br>") + line("<br>") + line("  x") + line("<br>")), "  x"},
      {"an empty line inside the code is one line", content(line("a") + line("<br>") + line("b")), "a\n\nb"},
      {"highlight spans and raw whitespace",
       content(line(R"(<span class="ͼb">def</span> f():)") + line(R"(    <span class="ͼc">return</span>	1)")),
       "def f():\n    return\t1"},
      {"a br inside a line breaks it", content(line("a<br>b")), "a\nb"},
      {"text outside lines", content("plain\ntext"), "plain\ntext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto fragment = test::parseFragment(c.view);
    EXPECT_EQ(chatGPTCodeMirrorText(*fragment.first(".cm-content")), c.expected);
  }
}

TEST(ChatGPTCodeMirrorBlocks, ReplaceTheWholeShell) {
  // A language class wins over the header's label, and the name is written in lower case; the
  // label C++ becomes cpp. A plain text label is recognised but gives no class. A link or an
  // unknown label such as Output counts as content, so the replacement stops beneath the div they
  // share with the editor. A data-ls- attribute stops it too, and a view holding only blanks is
  // not replaced.
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"header label and copy button",
       "<p>before</p>" + shell(R"(<span>Python</span><div><button>Copy code</button></div>)", content(line("print(1)"))),
       R"(<p>before</p><pre><code class="language-python">print(1)</code></pre>)"},
      {"a class language wins over the header",
       shell("<span>python</span>", content(line("x"), " language-TypeScript")),
       R"(<pre><code class="language-typescript">x</code></pre>)"},
      {"a language class on an inner code element",
       R"(<div class="wrap"><div class="cm-content"><code class="Language-Rust">fn</code></div></div>)",
       R"(<pre><code class="language-rust">fn</code></pre>)"},
      {"aliases", shell("<span>C++</span><button>复制代码</button>", content(line("int x;"))),
       R"(<pre><code class="language-cpp">int x;</code></pre>)"},
      {"plain text labels give no class but go with the shell",
       shell("<span>plaintext</span><button>Edit</button>", content(line("x"))), "<pre><code>x</code></pre>"},
      {"a header with a link stops the shell below it",
       shell(R"(<span>python</span><a href="https://example.com">docs</a>)", content(line("x"))),
       R"(<pre class="overflow-visible!"><div class="contain-inline-size rounded-md"><div class="flex items-center px-4">)"
       R"(<span>python</span><a href="https://example.com">docs</a></div><pre><code>x</code></pre></div></pre>)"},
      {"an unknown label stops the shell below it",
       shell("<span>Output</span>", content(line("x"))),
       R"(<pre class="overflow-visible!"><div class="contain-inline-size rounded-md"><div class="flex items-center px-4">)"
       R"(<span>Output</span></div><pre><code>x</code></pre></div></pre>)"},
      {"marked elements are never part of a shell",
       R"(<div data-ls-keep="1"><div class="cm-content">)" + line("x") + "</div></div>",
       R"(<div data-ls-keep="1"><pre><code>x</code></pre></div>)"},
      {"blank views are left", R"(<div><div class="cm-content"><div class="cm-line"> </div></div></div>)",
       R"(<div><div class="cm-content"><div class="cm-line"> </div></div></div>)"},
  };
  for (const auto& c : cases) test::expectGolden(c, normalizeChatGPTCodeMirrorBlocks);
}

TEST(ChatGPTCodeMirrorBlocks, ShellNodeTests) {
  auto fragment = test::parseFragment(
      R"(<div id="label"> JSON </div><div id="captions"><span>复制</span><span>Open in canvas</span></div>)"
      R"(<div id="media"><img src="a.png"></div><div id="marked" data-larkspan-x="1"></div><div id="empty"></div>)");
  // Both read and written by the call: a recognised label fills it while it is empty, and the
  // preset further down shows that a value already there is kept.
  std::optional<std::string> language;
  EXPECT_TRUE(isIgnorableChatGPTCodeShellNode(*fragment.first("#label"), language));
  EXPECT_EQ(language, "json");
  EXPECT_TRUE(isIgnorableChatGPTCodeShellNode(*fragment.first("#captions"), language));
  // An image is content and a data-larkspan- attribute is a mark to respect, so neither node may
  // vanish with the shell.
  EXPECT_FALSE(isIgnorableChatGPTCodeShellNode(*fragment.first("#media"), language));
  EXPECT_FALSE(isIgnorableChatGPTCodeShellNode(*fragment.first("#marked"), language));
  EXPECT_TRUE(isIgnorableChatGPTCodeShellNode(*fragment.first("#empty"), language));

  std::optional<std::string> preset = "go";
  EXPECT_TRUE(isIgnorableChatGPTCodeShellNode(*fragment.first("#label"), preset));
  EXPECT_EQ(preset, "go");

  // An empty string means a known label without a language, and nullopt an unknown label. The
  // lookup is exact in case, so Python fails here although the shell check above accepts JSON;
  // text has to be lowered before it gets here.
  EXPECT_EQ(chatGPTKnownCodeLanguage("yml"), "yaml");
  EXPECT_EQ(chatGPTKnownCodeLanguage("纯文本"), "");
  EXPECT_EQ(chatGPTKnownCodeLanguage("Python"), std::nullopt);
  EXPECT_EQ(chatGPTKnownCodeLanguage("fortran"), std::nullopt);
}

TEST(ChatGPTCodeMirrorBlocks, DeepViewsAreReadWithoutRecursion) {
  auto fragment = test::parseFragment(R"(<div class="cm-content"><div class="cm-line"></div></div>)");
  html::Element* at = fragment.first(".cm-line");
  // The text ends up beneath 100000 nested spans within one line, a depth at which recursion could
  // exhaust the call stack.
  for (int i = 0; i < 100000; ++i) {
    html::Element* child = fragment.document->createElement("span");
    at->appendChild(child);
    at = child;
  }
  at->appendText("deep");
  normalizeChatGPTCodeMirrorBlocks(*fragment.root);
  EXPECT_EQ(fragment.html(), "<pre><code>deep</code></pre>");
}

}  // namespace
}  // namespace ls

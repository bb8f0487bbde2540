/*
 * Holds the sample articles as HTML literals compiled into the program and hands them out through
 * catalog(). Nothing is loaded or written here.
 */
#include "app/ui/beta_sample_content.h"

namespace ls {
namespace {

// The app keeps the library on this computer, not on a Mac: the sample says so.
constexpr std::string_view kWelcomeHtml =
    "<article>\n"
    "<h1>欢迎使用栖铃</h1>\n"
    "<p>这是一篇示例文章，用来演示栖铃的阅读体验。你可以在阅读之后随时移除它。</p>\n"
    "<p>栖铃把浏览器里散落的待读内容收拢到一个安静的阅读空间：导入、阅读、摘抄、做笔记，文章库保存在你的电脑本地。</p>\n"
    "<h2>你可以做什么</h2>\n"
    "<ul>\n"
    "<li>用 Chrome 扩展一键导入当前标签页的长文。</li>\n"
    "<li>在无干扰的阅读界面里高亮、做笔记。</li>\n"
    "<li>把摘抄和笔记导出到 Obsidian，沉淀为自己的知识库。</li>\n"
    "</ul>\n"
    "<p>这只是一篇示范。真正的阅读从你导入的第一篇文章开始。</p>\n"
    "</article>";

constexpr std::string_view kChromeHtml =
    "<article>\n"
    "<h1>如何从 Chrome 导入长文</h1>\n"
    "<p>栖铃通过「栖铃 Bridge」与 Chrome 通信。请优先从 Chrome 商店安装；开发构建仍可使用设置页里的开发者模式兜底。</p>\n"
    "<p>安装完成后，在 Chrome 打开任意一篇长文，回到栖铃点导入即可。导入的文章保存在你的电脑本地。</p>\n"
    "<p>注意：当前版本支持桌面 Chrome；其它浏览器暂不在本次范围内。</p>\n"
    "</article>";

}  // namespace

// The entries are built on the first call and shared by later ones. Their views point at string
// literals, so slug, title and html stay valid for the whole run, and callers may keep them
// without copying.
const std::array<BetaSampleContentEntry, 2>& BetaSampleContent::catalog() {
  static const std::array<BetaSampleContentEntry, 2> entries = {{
      {"welcome-what-is-larkspan", "欢迎使用栖铃（示例文章）", kWelcomeHtml},
      {"how-to-import-from-chrome", "如何从 Chrome 导入长文（示例文章）", kChromeHtml},
  }};
  return entries;
}

}  // namespace ls

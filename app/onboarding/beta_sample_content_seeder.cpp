#include "app/onboarding/beta_sample_content_seeder.h"

#include <QString>

#include "app/library/library_article_source.h"
#include "app/services/article_library_buckets.h"
#include "app/services/pool_task.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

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

std::string sampleUrl(std::string_view slug) { return std::string(BetaSampleContent::urlScheme) + std::string(slug); }

bool markerSet(const SettingsStore& settings) {
  return settings.get(std::string(BetaSampleContent::seededMarkerKey)) == std::optional<std::string>("1");
}

void setMarker(const SettingsStore& settings) { settings.set(std::string(BetaSampleContent::seededMarkerKey), "1"); }

}  // namespace

const std::array<BetaSampleContentEntry, 2>& BetaSampleContent::catalog() {
  static const std::array<BetaSampleContentEntry, 2> entries = {{
      {"welcome-what-is-larkspan", "欢迎使用栖铃（示例文章）", kWelcomeHtml},
      {"how-to-import-from-chrome", "如何从 Chrome 导入长文（示例文章）", kChromeHtml},
  }};
  return entries;
}

BetaSampleContentSeeder::BetaSampleContentSeeder(AppServices& services)
    : BetaSampleContentSeeder(services.graph().settings, services.graph().articles,
                              [&services](std::string title, std::string html, std::string url) -> QCoro::Task<void> {
                                co_await services.importPastedHtml(QString::fromStdString(title),
                                                                   QString::fromStdString(html),
                                                                   QString::fromStdString(url));
                              }) {}

BetaSampleContentSeeder::BetaSampleContentSeeder(std::shared_ptr<SettingsStore> settings,
                                                 std::shared_ptr<ArticleStore> articles, ImportFunction importFn)
    : settings_(std::move(settings)), articles_(std::move(articles)), importFn_(std::move(importFn)) {}

std::optional<Article> BetaSampleContentSeeder::findSampleArticle(const ArticleStore& articles, std::string_view slug) {
  const std::string key = text::toLower(sampleUrl(slug));
  if (auto found = articles.findArticleByDedupUrl(key)) return found;
  // The addresses only: the whole articles would carry every text of the library.
  for (const Article& article : readArticleSummaries(*articles.dbWriter())) {
    if (text::toLower(article.sourceUrl) == key) return articles.get(article.id);
  }
  return std::nullopt;
}

QCoro::Task<std::optional<Article>> BetaSampleContentSeeder::findOffThread(std::string_view slug) const {
  auto finding = runOnPool([articles = articles_, slug] { return findSampleArticle(*articles, slug); });
  co_return co_await std::move(finding);
}

QCoro::Task<BetaSampleSeedResult> BetaSampleContentSeeder::seedIfNeeded() {
  auto checking = runOnPool([settings = settings_] { return markerSet(*settings); });
  const bool marked = co_await std::move(checking);
  if (marked) co_return BetaSampleSeedResult::markerPresent();
  int created = 0, preexisting = 0;
  for (const auto& entry : BetaSampleContent::catalog()) {
    auto finding = findOffThread(entry.slug);
    const std::optional<Article> found = co_await std::move(finding);
    if (found) {
      ++preexisting;
      continue;
    }
    co_await importFn_(std::string(entry.title), std::string(entry.html), sampleUrl(entry.slug));
    ++created;
  }
  auto marking = runOnPool([settings = settings_] { setMarker(*settings); });
  co_await std::move(marking);
  co_return BetaSampleSeedResult::seeded(created, preexisting);
}

QCoro::Task<BetaSampleOpenTarget> BetaSampleContentSeeder::ensureFirstSampleForOpen() {
  const auto& first = BetaSampleContent::catalog().front();
  auto finding = findOffThread(first.slug);
  std::optional<Article> found = co_await std::move(finding);
  if (!found) {
    co_await importFn_(std::string(first.title), std::string(first.html), sampleUrl(first.slug));
    auto findingAgain = findOffThread(first.slug);
    found = co_await std::move(findingAgain);
    if (!found) throw RadovIruzi::conflict("sample_create_unreadable", {});
    auto marking = runOnPool([settings = settings_] { setMarker(*settings); });
    co_await std::move(marking);
    co_return BetaSampleOpenTarget{std::move(*found), true, false};
  }
  if (ArticleLibraryBuckets::bucket(*found) == ArticleLibraryBucket::removed) {
    auto restoring = runOnPool([articles = articles_, id = found->id] { return articles->restore(id); });
    Article restored = co_await std::move(restoring);
    co_return BetaSampleOpenTarget{std::move(restored), false, true};
  }
  co_return BetaSampleOpenTarget{std::move(*found), false, false};
}

}  // namespace ls

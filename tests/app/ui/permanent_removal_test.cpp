// Permanent deletion from the library column and from the recently-removed view, over the
// service object as the window builds them: the article goes, and so does every cached image that
// no remaining article shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <QVariantList>

#include "app/library/library_sidebar_model.h"
#include "app/library/recently_removed_model.h"
#include "app/reader/reader_pane_model.h"
#include "app/services/app_services.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/larkspan_root_model.h"
#include "app/ui/app_notifications.h"
#include "core/storage/article_store.h"
#include "import/images/article_image_cache.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

// Runs one scenario through two entry points, each given as a named callable that asks the root
// model to remove an article id. The fixture builds the services on a temporary directory and the
// root model on top of them. The test makes two removed articles with an image each, sends one
// down the road, and checks that only its own article and file disappear. The outcome is polled
// with waitUntil, as it may arrive after the request returns.
struct RemovalRoad {
  const char* name;
  std::function<void(LarkspanRootModel&, std::int64_t id)> remove;
  // GoogleTest finds this through argument-dependent lookup and prints the row's name instead of
  // its raw bytes.
  friend void PrintTo(const RemovalRoad& row, std::ostream* out) { *out << row.name; }
};

class PermanentRemoval : public ::testing::TestWithParam<RemovalRoad> {
 protected:
  const ServiceGraph& graph() const { return shell.services().graph(); }

  // A removed article that shows one cached image of its own; the image's file.
  std::pair<std::int64_t, std::filesystem::path> removedArticleWithImage(const std::string& title) {
    ArticleImageCache& cache = *graph().articleImageCache;
    const std::string name = ArticleImageCache::cacheName("https://img.example/" + title + ".png");
    // The content is not a real picture; only the file's existence is checked.
    cache.store(name, "png");
    const auto file = cache.filePath(name);
    // Older than the grace that spares files an import is still writing.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    ArticleStore::CreateInput input;
    input.title = title;
    input.sourceUrl = "https://news.example/" + title;
    input.content = title;
    // The cache name in the image source is what ties the file to this article, and so what keeps
    // the other article's image from being cleared away.
    input.contentHtml = "<p>" + title + "</p><img src=\"ls-image://article-images/" + name + "\">";
    const Article article = graph().articles->create(input);
    graph().articles->archive(article.id);
    return {article.id, file};
  }

  // The order matters: the shell is built from the directory, and the root from the shell and the
  // notifications. Destruction runs in reverse, so the root goes first and the directory last.
  test::TempDir dir;
  AppServicesShell shell{std::make_unique<AppServices>(test::hermeticDependencies(dir))};
  AppNotificationCenter notifications{nullptr};
  LarkspanRootModel root{shell, nullptr, &notifications};
};

TEST_P(PermanentRemoval, DeletesTheArticleAndTheImagesNoOtherArticleShows) {
  const auto [deleted, deletedImage] = removedArticleWithImage("gone");
  const auto [kept, keptImage] = removedArticleWithImage("kept");

  GetParam().remove(root, deleted);
  // The id is copied into the lambda under a new name, because C++17 does not let a lambda capture
  // a structured binding directly.
  ASSERT_TRUE(test::waitUntil([&, id = deleted] { return !graph().articles->get(id); }));
  EXPECT_TRUE(test::waitUntil([image = deletedImage] { return !std::filesystem::exists(image); }));
  EXPECT_TRUE(graph().articles->get(kept));
  // Checked after the wait for the other image, so the clean-up has already been at work when this
  // file is looked for.
  EXPECT_TRUE(std::filesystem::exists(keptImage));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, PermanentRemoval,
    ::testing::Values(RemovalRoad{"LibraryColumn",
                                  [](LarkspanRootModel& root, std::int64_t id) {
                                    // The explicit qint64 fixes the type held in the variant;
                                    // std::int64_t can be a different type of the same size.
                                    root.library()->requestPermanentRemoval(QVariantList{QVariant::fromValue<qint64>(id)});
                                  }},
                      RemovalRoad{"RecentlyRemovedView",
                                  [](LarkspanRootModel& root, std::int64_t id) {
                                    auto* removed = qobject_cast<RecentlyRemovedModel*>(
                                        root.reader()->makeRecentlyRemovedModel());
                                    // This leaves only the lambda, not the test, which then goes
                                    // on to its own wait and fails there.
                                    ASSERT_NE(removed, nullptr);
                                    // The list is loaded before the removal is requested, so the
                                    // model can know the article.
                                    removed->reload();
                                    removed->requestRemoval(id);
                                  }}),
    [](const ::testing::TestParamInfo<RemovalRoad>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ls

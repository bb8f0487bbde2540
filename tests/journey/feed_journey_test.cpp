// A feed the user subscribed to brings its entries into the library by itself.
#include <gtest/gtest.h>

#include <string>

#include "import/settings/rss_config.h"
#include "tests/journey/journey.h"
#include "tests/support/loopback_server.h"

namespace ls::test {
namespace {

std::string entryPage(const std::string& title, const std::string& body) {
  std::string paragraphs;
  for (int i = 0; i < 3; ++i) paragraphs += "<p>" + body + "</p>";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" +
         "<nav><a href=\"/\">Home</a> <a href=\"/feed.xml\">Feed</a></nav><article><h1>" + title + "</h1>" +
         paragraphs + "</article></body></html>";
}

TEST_F(Journey, FeedJourneyImportsTheEntriesOnTheAutomaticLoopAndTheListShowsThem) {
  LoopbackServer site;
  const std::string first = "Winter pruning of old apple trees";
  const std::string second = "Why hedgerows matter to small birds";
  site.server().Get("/feed.xml", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>Orchard diary</title>"
        "<item><title>" + first + "</title><link>" + site.url("/posts/pruning") + "</link></item>"
        "<item><title>" + second + "</title><link>" + site.url("/posts/hedgerows") + "</link></item>"
        "</channel></rss>",
        "application/rss+xml");
  });
  site.server().Get("/posts/pruning", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(entryPage(first, "An old apple tree is pruned in the dormant months, taking out crossing "
                                          "branches first and never more than a third of the crown in one winter, "
                                          "so that the tree does not answer with a thicket of water shoots."),
                         "text/html; charset=utf-8");
  });
  site.server().Get("/posts/hedgerows", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(entryPage(second, "A thick hedge gives wrens and dunnocks shelter from hawks, berries in "
                                           "the autumn and insects in the spring, and a hedge cut every other year "
                                           "flowers and fruits far more than one trimmed tight each summer."),
                         "text/html; charset=utf-8");
  });
  site.start();

  // What the settings' feed section saves: one feed, imported automatically.
  RssConfig config;
  config.enabled = true;
  config.autoImportEnabled = true;
  config.feeds.push_back({site.url("/feed.xml"), "Orchard diary", true});
  *autoImportWaitsToSkip = 1;  // the interval passes once
  services().saveRssConfig(config);
  ASSERT_TRUE(services().scheduleRssAutoImportIfNeeded());

  EXPECT_TRUE(waitUntilShown(QString::fromStdString(first))) << shownTitles().join(" | ").toStdString();
  EXPECT_TRUE(waitUntilShown(QString::fromStdString(second))) << shownTitles().join(" | ").toStdString();
}

}  // namespace
}  // namespace ls::test

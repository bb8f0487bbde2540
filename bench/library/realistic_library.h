#pragma once

// A realistic library: N articles made from the real pages of the corpus (web-pages/*.html), stored
// the way an import stores them, for the benchmarks, the start-up measure and the tests about size.
// A reader's library after months of imports holds about 100 KB of cleaned HTML and text an
// article, not the few hundred bytes of a toy row, and reads that look fast over toy rows may not
// be.
//
// Each corpus page is read and prepared once per process (cached by corpus folder, thread-safe):
// its cleaned HTML from the app's sanitiser (HtmlSanitizer::sanitizeWithDiagnostics, the page as a
// whole, as an import without the extractor takes it), the text of that HTML, the counts, import
// quality, relevance and score columns an import computes, its title (the extraction library's
// title in NAME.meta.json, else the page's title element, else NAME) and byline. Articles then
// cycle through the pages; the k-th copy of a page gets a title and address of its own, so that
// every article has a distinct title, URL and duplicate key.
//
// Times are spread evenly over `span` up to `newest`, ids rising with them. Every
// `completedEvery`-th article is completed a day after its import, with one reading session that
// reached its minimum loop, two progress events and, every fourth of those, two highlights; every
// `removedEvery`-th article is in the recently removed list. The rest wait in the inbox.
//
// Plain C++ (core and import); the library `ls_realistic_library`, and the program
// `ls_realistic_library DATABASE COUNT [CORPUS]` that fills a library file (created and migrated
// as the app does) and prints what it stored.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/article_store.h"
#include "core/time/timestamp.h"

namespace ls {
class DatabaseWriter;
}

namespace ls::realistic_library {

// $LS_CORPUS_DIR, else $LS_CORPUS, else ../shared/corpus beside the checkout.
std::filesystem::path defaultCorpusDir();

// One corpus page as an import would store it.
struct Page {
  std::string name;  // the file name without ".html"
  std::string sourceUrl;
  ArticleStore::CreateInput input;  // title, content, HTML, counts, quality and scores
};

// The prepared pages of `corpusDir`/web-pages, sorted by file name; empty when there are none.
const std::vector<Page>& pages(const std::filesystem::path& corpusDir = defaultCorpusDir());

struct Options {
  std::size_t articles = 10000;
  std::filesystem::path corpusDir = defaultCorpusDir();
  // The newest article's import time; nothing: now.
  std::optional<Timestamp> newest;
  std::chrono::hours span = std::chrono::hours(24 * 365);
  std::size_t completedEvery = 3;  // 0: none
  std::size_t removedEvery = 20;   // 0: none
  std::size_t articlesPerTransaction = 200;
  // Set: each article keeps only the first `textLimit` characters of its text, and its HTML is
  // that text in one paragraph; the same library as a toy one, to tell what the bytes cost.
  std::optional<std::size_t> textLimit;
  // Every this many articles has its knowledge chunks, as an export, a highlight or an AI answer
  // makes them (0: none).
  std::size_t knowledgeEvery = 0;
  // Set: the library as the version whose last migration this is left it (a library to update).
  std::optional<std::string> lastMigration;
};

struct Report {
  std::size_t articles = 0;
  std::size_t pages = 0;  // distinct corpus pages used
  std::size_t completed = 0;
  std::size_t removed = 0;
  std::size_t highlights = 0;
  std::uint64_t contentBytes = 0;  // text and cleaned HTML stored, in bytes
  std::uint64_t htmlBytes = 0;
};

// Appends `options.articles` articles to the library behind `writer` (migrated). Throws
// std::runtime_error when the corpus folder holds no page, and the database's errors.
Report fill(DatabaseWriter& writer, const Options& options = {});

// Opens (creating and migrating) the library file at `path` as the app does, with the start-up
// re-cleaning recorded as done (the pages are cleaned by today's sanitiser), and fills it; with
// `lastMigration`, migrated only that far, as an earlier version would leave it.
Report fillFile(const std::filesystem::path& path, const Options& options = {});

// A library file filled with `options`, made once per process and options (all but `newest` fixed
// for the key; the newest article is the first call's now) in a temporary folder that goes when
// the process ends: for benchmarks that only read it. Thread-safe.
const std::filesystem::path& sharedLibraryFile(const Options& options = {});

}  // namespace ls::realistic_library

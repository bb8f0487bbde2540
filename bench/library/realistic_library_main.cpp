// ls_realistic_library [--last-migration NAME] [--knowledge-every N] DATABASE COUNT [CORPUS]: fills
// the library file DATABASE (created and migrated as the app does, or only through the migration
// NAME, as an earlier version left it) with COUNT articles made from the corpus pages, every N-th
// with its knowledge chunks; see realistic_library.h.
#include <cstdio>
#include <exception>
#include <string>

#include "bench/library/realistic_library.h"

int main(int argc, char** argv) {
  ls::realistic_library::Options options;
  while (argc > 2 && std::string(argv[1]).starts_with("--")) {
    const std::string option = argv[1];
    if (option == "--last-migration") {
      options.lastMigration = argv[2];
    } else if (option == "--knowledge-every") {
      options.knowledgeEvery = std::stoul(argv[2]);
    } else {
      break;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s [--last-migration NAME] [--knowledge-every N] DATABASE COUNT [CORPUS]\n", argv[0]);
    return 2;
  }
  try {
    options.articles = std::stoul(argv[2]);
    if (argc == 4) options.corpusDir = argv[3];
    const auto report = ls::realistic_library::fillFile(argv[1], options);
    std::printf("%zu articles from %zu pages (%zu completed, %zu removed, %zu highlights), %.1f MB of text and HTML\n",
                report.articles, report.pages, report.completed, report.removed, report.highlights,
                static_cast<double>(report.contentBytes) / (1 << 20));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

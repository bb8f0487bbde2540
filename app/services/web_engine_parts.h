#pragma once

// The parts of the app that run on the web engine (the reader's page and its schemes, the
// off-screen article extractor, the rendered-tab capture) live in a library of their own,
// "libls_webengine.so", which the app loads on first use: the web engine's libraries take longer
// to load than the main window takes to show, so the program does not load them at its start.

#include <filesystem>
#include <memory>

namespace ls {

class ArticleExtracting;
class ChromeTabRenderCapturing;
class ReaderPageServing;

struct WebEngineParts {
  // A new off-screen extractor with the default budget, on the bundle's script.
  std::shared_ptr<ArticleExtracting> (*makeArticleExtractor)() = nullptr;
  // A new rendered-tab capture: a QObject of the application's thread, to be deleted there.
  ChromeTabRenderCapturing* (*makeTabRenderCapture)() = nullptr;
  // The process's reader environment: the scheme handler that serves the pages, and the folder
  // that holds them.
  ReaderPageServing& (*readerPages)() = nullptr;
  std::filesystem::path (*readerCachesRoot)() = nullptr;
  // Makes a private reader environment over these folders the process's one (screenshots); it is
  // kept until the process ends.
  void (*useReaderEnvironment)(const std::filesystem::path& cachesRoot,
                               const std::filesystem::path& imageFolder) = nullptr;
};

// What the web engine needs before the application object exists (a shared OpenGL context).
void prepareWebEngineBeforeApplication();

// Loads the library on the first call, on the application's thread; the process ends when the
// library is missing, as it would if the program could not find its linked libraries.
const WebEngineParts& webEngineParts();

}  // namespace ls

#pragma once

// The clipboard import's self-test (app/importsetup/import_clipboard_diagnostics.h) over a fresh
// service object of its own.

#include <memory>

#include "app/importsetup/import_clipboard_diagnostics.h"

namespace ls {

class AppServices;
class ArticleExtracting;

// A fresh service object over a private in-memory database, with every collaborator that could
// leave the machine or reach the user's files at its inert default; none: the web engine's
// extractor.
std::unique_ptr<AppServices> clipboardSmokeServices(std::shared_ptr<ArticleExtracting> extractor = nullptr);

// The pasted-HTML import of that service object, which it keeps alive.
ImportClipboardDiagnostics::PastedHtmlImport pastedHtmlImportOf(std::shared_ptr<AppServices> services);

}  // namespace ls

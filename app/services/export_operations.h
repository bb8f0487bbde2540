#pragma once

// Notes written into the vault: one highlight or a selection of them, an article's knowledge
// preview, an article's export package, and the export folder setting. Plain C++ over the
// graph's stores; the writes are blocking file and database work for the thread pool.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ls {

struct ExportTemplate;
struct ObsidianExportPackage;
struct ServiceGraph;

struct ExportResult {
  int count = 0;
  std::vector<std::int64_t> skipped;  // exported before, in request order
  std::vector<std::string> failures;  // "<id>: <error>", in request order
  friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

// The written path. Throws RadovIruzi::notFound ("highlight <id>") or the exporter's and the
// store's errors; a note written before a failed record stays.
std::string exportHighlight(const ServiceGraph& graph, std::int64_t highlightId);
// Throws only when the highlight library cannot be read.
ExportResult exportHighlights(const ServiceGraph& graph, const std::vector<std::int64_t>& ids);
// Rebuilds the article's knowledge chunks and writes them as a preview note.
std::string exportKnowledgePreview(const ServiceGraph& graph, std::int64_t articleId);
// Writes the package with the template, records the file, marks the article exported and keeps
// the package's topic, tags, summary, usage and related topics as the article's choices.
std::string exportPackage(const ServiceGraph& graph, const ObsidianExportPackage& package,
                          const ExportTemplate& exportTemplate);
// An exported article written again after an edit: its text, note, highlights and conversation as
// they are now, with the choices of its last export (topic, tags, summary, usage, related topics)
// and into that export's file while it lies in the vault; the default template.
std::string reExportPackage(const ServiceGraph& graph, std::int64_t articleId);
// The export of the automatic roads, which ask nobody: it replaces no file but the article's own
// earlier note.
std::string exportPackageUnasked(const ServiceGraph& graph, const ObsidianExportPackage& package,
                                 const ExportTemplate& exportTemplate);

// A note exported outside the vault (to the default folder, before a vault was chosen) moved into
// it, to the same topic folder and file name, and recorded there; the new path. A note already in
// the vault stays. Never replaces a file: one of that name in the vault leaves the note where it
// is, with an error that says so.
std::string moveExportIntoVault(const ServiceGraph& graph, std::int64_t articleId, const std::string& from);

// Every article's latest exported note that lies outside the vault and is still there, with its
// article; what a vault chosen after those exports leaves in the default folder.
std::vector<std::pair<std::int64_t, std::string>> exportsOutsideVault(const ServiceGraph& graph);
struct VaultMoveResult {
  std::vector<std::pair<std::int64_t, std::string>> moved;  // article and new path
  int kept = 0;  // a note of that name already in the vault, or a move that failed
};
// Each of exportsOutsideVault moved in as moveExportIntoVault does.
VaultMoveResult moveExportsIntoVault(const ServiceGraph& graph);

// The stored "obsidianExportDir", empty when missing or unreadable.
std::string obsidianExportDir(const ServiceGraph& graph);
// Stores the trimmed text; a failed write is ignored.
void setObsidianExportDir(const ServiceGraph& graph, std::string_view folder);

}  // namespace ls

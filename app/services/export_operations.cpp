/*
 * Writes article packages, single highlights and knowledge previews to the export folder, and
 * moves earlier notes into the current vault. Package exports end in recordedPackageExport, which
 * adds a row to the exports table and saves the choices made. Those rows are read back later: the
 * latest path of an article decides whether its note is rewritten in place, given a new name or
 * moved. Files are handled before the database, so a write that throws leaves no record of a note
 * that was never made.
 */
#include "app/services/export_operations.h"

#include <exception>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "app/services/export_suggestion.h"
#include "app/services/service_graph.h"
#include "core/ai/ai_snippet_highlight.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/statement_arguments.h"
#include "core/knowledge/export_template_store.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/knowledge/knowledge_chunk_store.h"
#include "core/knowledge/knowledge_ingestor.h"
#include "core/knowledge/knowledge_obsidian_preview.h"
#include "core/knowledge/obsidian_exporter.h"
#include "core/knowledge/vault_note_path.h"
#include "core/log/log.h"
#include "core/records/obsidian_export_package.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/highlight_store.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"
#include "core/time/timestamp.h"

namespace ls {

namespace {

constexpr const char* kExportDirKey = "obsidianExportDir";

std::vector<HighlightLibraryItem> wholeLibrary(const ServiceGraph& graph) {
  return graph.highlights->listLibrary("", "", HighlightStore::ExportState::all);
}

// Records the written file, marks the article exported and keeps what this export chose (topic,
// tags, summary, usage, related topics) for the next one.
std::string recordedPackageExport(const ServiceGraph& graph, const ObsidianExportPackage& package,
                                  const std::string& path) {
  // A NULL highlight_id with a package_id marks the row as an article's note; exportsOutsideVault
  // relies on package_id to pick such rows out.
  graph.database->dbWriter()->write([&](Connection& db) {
    db.execute(
        "INSERT INTO exports (highlight_id, article_id, package_id, file_path, created_at)\n"
        "VALUES (NULL, ?, ?, ?, ?)",
        StatementArguments(std::vector<DatabaseValue>{package.articleId, package.packageId, path,
                                                      lsIso(package.createdAt)}));
  });
  graph.knowledgeBase->updateSuggestions(package.articleId, package.topic, package.tags, package.articleUsage,
                                         package.articleSummary, package.relatedTopics);
  graph.knowledgeBase->markExported(package.articleId, package.packageId);
  return path;
}

// Where an export that asks nobody writes: the article's own earlier note at the package's place is
// brought up to date, but another file there (a note of another article of the same title, or the
// user's own) stays, and the export takes the next free name beside it.
std::filesystem::path unaskedPackagePath(const ServiceGraph& graph, const ObsidianExportPackage& package,
                                         const std::string& root) {
  namespace stdfs = std::filesystem;
  const stdfs::path file = ObsidianExporter::packagePath(package, root);
  const auto own = graph.knowledgeBase->latestArticleExportPath(package.articleId);
  // A place is free when it is the article's own recorded path or nothing is there. symlink_status
  // does not follow links, so a dangling link counts as taken. The own path is compared as
  // written, so another spelling of the same file does not match.
  const auto free = [&](const stdfs::path& candidate) {
    std::error_code unreadable;
    return (own && stdfs::path(*own) == candidate) || !stdfs::exists(stdfs::symlink_status(candidate, unreadable));
  };
  if (free(file)) return file;
  // With T.md and T-2.md held by other notes the result is T-3.md; if T-2.md is this article's own
  // latest export, it is chosen and rewritten.
  for (int n = 2; n < 10000; ++n) {
    const stdfs::path candidate = file.parent_path() / (file.stem().string() + "-" + std::to_string(n) + ".md");
    if (free(candidate)) return candidate;
  }
  return file;
}

}  // namespace

std::string exportPackageUnasked(const ServiceGraph& graph, const ObsidianExportPackage& package,
                                 const ExportTemplate& exportTemplate) {
  const std::string root = graph.exportRoot();
  // The exporter runs as an argument, before recordedPackageExport is entered, so a failed write
  // records nothing, and the path recorded is the one the exporter returned.
  return recordedPackageExport(
      graph, package,
      ObsidianExporter::exportPackageTo(package, root, unaskedPackagePath(graph, package, root), exportTemplate));
}

std::string exportHighlight(const ServiceGraph& graph, std::int64_t highlightId) {
  // Library items carry the article's title, topic and source address beside the highlight, which
  // the export needs. The pointer found below points into this vector, so it must outlive the
  // pointer.
  const auto library = wholeLibrary(graph);
  const HighlightLibraryItem* item = nullptr;
  for (const auto& candidate : library)
    if (candidate.highlight.id == highlightId) item = &candidate;
  if (!item) throw RadovIruzi::notFound("highlight " + std::to_string(highlightId));

  HighlightExportInput input;
  input.outputRoot = graph.exportRoot();
  // A saved AI answer keeps the topic it was filed under.
  input.topic = AiSnippetHighlight::isAiSnippet(item->highlight) ? item->highlight.topic : item->articleTopic;
  input.title = item->articleTitle.empty() ? std::string("摘抄") : item->articleTitle;
  input.source = item->articleSourceUrl;
  input.usage = item->highlight.usage;
  input.excerpt = item->highlight.excerpt;
  input.note = item->highlight.note;
  const std::string path = ObsidianExporter::exportHighlight(input, *graph.clock);
  // Recorded last, so an export that throws does not mark the highlight as exported.
  graph.highlights->recordExport(highlightId, path);
  return path;
}

// Exports each id on its own, so one failure does not stop the rest. For ids 4, 5 and 9, where 4
// already has an export time, 5 succeeds and 9 is gone, the result is skipped {4}, a count of 1
// and one failure starting with "9: ".
ExportResult exportHighlights(const ServiceGraph& graph, const std::vector<std::int64_t>& ids) {
  const auto library = wholeLibrary(graph);
  std::set<std::int64_t> exported;
  for (const auto& item : library)
    if (item.exportedAt) exported.insert(item.highlight.id);
  ExportResult result;
  for (std::int64_t id : ids) {
    if (exported.count(id)) {
      result.skipped.push_back(id);
      continue;
    }
    try {
      exportHighlight(graph, id);
      ++result.count;
    } catch (const std::exception& error) {
      result.failures.push_back(std::to_string(id) + ": " + error.what());
    }
  }
  return result;
}

std::string exportKnowledgePreview(const ServiceGraph& graph, std::int64_t articleId) {
  const auto article = graph.articles->get(articleId);
  if (!article) throw RadovIruzi::notFound("article " + std::to_string(articleId));
  // Ingested before the chunks are listed, so the preview reflects the article's present
  // highlights and notes rather than those of its last ingest.
  graph.knowledgeIngestor->ingest(articleId);
  const KnowledgeChunkStore chunks(graph.database->dbWriter(), graph.clock);
  KnowledgeObsidianPreview::Input input;
  input.chunks = chunks.list(articleId);
  // An article without chunks is refused here, before any file is written.
  if (input.chunks.empty()) {
    throw RadovIruzi::badRequest("article " + std::to_string(articleId) +
                                 " has no knowledge chunks — add a highlight or note first");
  }
  input.outputRoot = graph.exportRoot();
  input.articleTitle = article->title;
  input.sourceUrl = article->sourceUrl;
  input.topic = article->topic;
  return KnowledgeObsidianPreview::exportPreview(input);
}

// Leaves the choice of place to the exporter, without the search for a free name that
// exportPackageUnasked makes.
std::string exportPackage(const ServiceGraph& graph, const ObsidianExportPackage& package,
                          const ExportTemplate& exportTemplate) {
  return recordedPackageExport(
      graph, package, ObsidianExporter::exportPackage(package, graph.exportRoot(), exportTemplate));
}

std::string reExportPackage(const ServiceGraph& graph, std::int64_t articleId) {
  ObsidianExportPackage package = suggestExportPackage(graph, articleId, false);
  // The stored tags replace the freshly suggested ones, because recordedPackageExport saved there
  // what the last export chose. An entry without tags therefore clears the suggestion.
  if (const auto entry = graph.knowledgeBase->get(articleId)) package.tags = entry->suggestedTags;
  const std::string root = graph.exportRoot();
  const auto last = graph.knowledgeBase->latestArticleExportPath(articleId);
  // The note in the vault is brought up to date where it is; only otherwise is a place looked for.
  const std::filesystem::path file = last && VaultNotePath::liesInside(root, *last)
                                         ? std::filesystem::path(*last)
                                         : unaskedPackagePath(graph, package, root);
  return recordedPackageExport(
      graph, package,
      ObsidianExporter::exportPackageTo(package, root, file, graph.exportTemplates->defaultTemplate()));
}

// Keeps the note's file name and the name of its direct parent folder, dropping the rest of the
// old path: /old/History/Rome.md goes to folder History, file Rome.md under the root. A note
// already inside is returned unchanged, with no new row.
std::string moveExportIntoVault(const ServiceGraph& graph, std::int64_t articleId, const std::string& from) {
  namespace fs = std::filesystem;
  const std::string root = graph.exportRoot();
  if (VaultNotePath::liesInside(root, from)) return from;
  const fs::path source(from);
  const fs::path target =
      VaultNotePath::join(root, {source.parent_path().filename().string()}, source.filename().string());
  const auto taken = [&] { return std::runtime_error("库中已有同名笔记，未移动：" + target.string()); };
  // Checked before any folder is made; a dangling link at the target also counts as taken.
  if (fs::exists(fs::symlink_status(target))) throw taken();
  if (!fs::exists(source))
    throw fs::filesystem_error("moving the export", source, std::make_error_code(std::errc::no_such_file_or_directory));
  fs::create_directories(target.parent_path());
  // Repeated on the computed target once its folders exist and before a file is placed there, so a
  // refusal leaves the original untouched.
  if (!VaultNotePath::liesInside(root, target))
    throw fs::filesystem_error("moving the export", target, std::make_error_code(std::errc::permission_denied));
  // A link, or on another file system a copy, neither of which replaces a file; then the original goes.
  std::error_code linked;
  fs::create_hard_link(source, target, linked);
  // Catches a file that appeared since the check above. Any other link error falls through to the
  // copy, which throws on failure, before the original is removed.
  if (linked == std::errc::file_exists) throw taken();
  if (linked) fs::copy_file(source, target, fs::copy_options::none);
  fs::remove(source);
  // Copies the article and package from the newest row with the old path, and leaves that row in
  // place. The path must be spelled as it was recorded: when no row matches, the SELECT is empty
  // and nothing is inserted.
  graph.database->dbWriter()->write([&](Connection& db) {
    // The moved note keeps its package; being the latest record, it is where a re-export writes.
    db.execute(
        "INSERT INTO exports (highlight_id, article_id, package_id, file_path, created_at)\n"
        "SELECT NULL, article_id, package_id, ?, ? FROM exports WHERE article_id = ? AND file_path = ? "
        "ORDER BY id DESC LIMIT 1",
        StatementArguments(std::vector<DatabaseValue>{target.string(), lsIso(graph.clock->now()), articleId, from}));
  });
  return target.string();
}

std::vector<std::pair<std::int64_t, std::string>> exportsOutsideVault(const ServiceGraph& graph) {
  // Takes only the newest package row of each article, the higher id winning between equal times.
  // If article 7 has an older row outside the vault and a newer one inside, only the newer is
  // looked at and the article is not listed.
  const std::vector<Row> rows = graph.database->dbWriter()->read([](Connection& db) {
    return db.fetchAll(
        "SELECT e.article_id, e.file_path FROM exports e\n"
        "WHERE e.article_id IS NOT NULL AND e.package_id IS NOT NULL AND e.id = (\n"
        "  SELECT id FROM exports WHERE article_id = e.article_id AND package_id IS NOT NULL\n"
        "  ORDER BY created_at DESC, id DESC LIMIT 1)");
  });
  const std::string root = graph.exportRoot();
  std::vector<std::pair<std::int64_t, std::string>> outside;
  for (const Row& row : rows) {
    std::string path = row.get<std::string>(1);
    std::error_code ignored;
    // Disk checks wait until the read has returned. A missing or unreadable file is passed over,
    // as there is nothing to move.
    if (!std::filesystem::is_regular_file(path, ignored) || VaultNotePath::liesInside(root, path)) continue;
    outside.emplace_back(row.get<std::int64_t>(0), std::move(path));
  }
  return outside;
}

VaultMoveResult moveExportsIntoVault(const ServiceGraph& graph) {
  VaultMoveResult result;
  // The list is complete before the first move, so the rows added by moves cannot change what is
  // visited.
  for (const auto& [articleId, path] : exportsOutsideVault(graph)) {
    try {
      result.moved.emplace_back(articleId, moveExportIntoVault(graph, articleId, path));
    } catch (const std::exception& error) {
      logger("export").info("left outside the vault: " + path + ": " + error.what());
      // A move that throws, for instance because the name is taken, is logged and counted, and the
      // next one is tried.
      ++result.kept;
    }
  }
  return result;
}

// Returns an empty string both when no folder is set and when the settings cannot be read.
std::string obsidianExportDir(const ServiceGraph& graph) {
  try {
    return graph.settings->get(kExportDirKey).value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

void setObsidianExportDir(const ServiceGraph& graph, std::string_view folder) {
  try {
    // Trimmed first, so a folder of whitespace alone is stored as empty and reads back just like
    // an unset one. A store error is not reported to the caller.
    graph.settings->set(kExportDirKey, text::trimWhitespace(folder));
  } catch (const std::exception&) {
  }
}

}  // namespace ls

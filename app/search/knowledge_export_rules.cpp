/*
 * Holds the panel's rules as functions of their arguments, with no state of their own. Tags travel
 * as one comma-separated text while edited and become a list again when the edits are merged into
 * a copy of the loaded package. Folder names shown to the user are cut from the written file's
 * path, and the automatic export's status is mapped to the banner's wording, mark and action.
 */
#include "app/search/knowledge_export_rules.h"

#include <filesystem>

#include "app/services/auto_export_status.h"
#include "core/knowledge/vault_note_path.h"
#include "core/text/text.h"

namespace ls {

// Splits at ASCII commas, trims each piece and drops empty ones, keeping order and duplicates: "a,
// ,b" gives "a" and "b". Empty text gives an empty list.
std::vector<std::string> KnowledgeExportRules::tagArray(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // start may equal the size after a trailing comma; find and substr accept that position, and the
  // empty last piece is dropped.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string tag = text::trimWhitespace(text.substr(start, end - start));
    if (!tag.empty()) tags.push_back(std::move(tag));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return tags;
}

// Inverse of tagArray() for trimmed, non-empty tags without commas; a tag "x,y" would come back as
// two.
std::string KnowledgeExportRules::tagText(const std::vector<std::string>& tags) {
  std::string out;
  for (const std::string& tag : tags) {
    if (!out.empty()) out += ", ";
    out += tag;
  }
  return out;
}

// The first match wins. An unknown id, or an empty list, gives the default template, so callers
// always have one to render with.
ExportTemplate KnowledgeExportRules::selectedTemplate(const std::vector<ExportTemplate>& templates,
                                                      std::string_view selectedId) {
  for (const ExportTemplate& candidate : templates)
    if (candidate.id == selectedId) return candidate;
  return ExportTemplate::default_();
}

ObsidianExportPackage KnowledgeExportRules::editedPackage(const ObsidianExportPackage& loaded,
                                                          const KnowledgeExportEdits& edits, Timestamp createdAt) {
  // Fields not overwritten below, such as packageId and title, stay as loaded; the package id is
  // what finds an earlier export.
  ObsidianExportPackage package = loaded;
  package.topic = edits.topic;
  package.tags = tagArray(edits.tags);
  package.articleSummary = edits.summary;
  package.articleUsage = edits.articleUsage;
  package.highlights = edits.highlights;
  package.createdAt = createdAt;
  return package;
}

ExportTemplate KnowledgeExportRules::withTexts(const ExportTemplate& base, std::string frontmatter,
                                               std::string bodyTemplate, std::string highlightTemplate) {
  ExportTemplate out = base;
  out.frontmatter = std::move(frontmatter);
  out.bodyTemplate = std::move(bodyTemplate);
  out.highlightTemplate = std::move(highlightTemplate);
  return out;
}

// "/v/n/a.md" gives "/v/n"; a bare file name gives an empty string.
std::string KnowledgeExportRules::writtenFolder(std::string_view path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string KnowledgeExportRules::exportStatusText(std::string_view writtenPath) {
  return "已沉淀到 Obsidian：" + writtenFolder(writtenPath);
}

AutoExportBannerContent KnowledgeExportRules::autoExportBanner(const AutoExportStatus& status, std::string_view exportRoot) {
  using Mark = AutoExportBannerContent::Mark;
  switch (status.kind) {
    case AutoExportStatus::Kind::inProgress:
      // A recorded error marks a retry: with one and attempt 2, the text names the 2nd try.
      if (!status.lastError) return {Mark::progress, "无感导出中…", "", false, false, ""};
      return {Mark::progress, "无感导出重试中…（第 " + std::to_string(status.attempt) + " 次）", "", false, false, ""};
    case AutoExportStatus::Kind::succeeded: {
      const std::string folder = writtenFolder(status.path);
      // An empty root means it is not known, so no move is offered. With root "/new" and file
      // "/old/a.md" the move is offered and the folder is "/old".
      if (!exportRoot.empty() && !VaultNotePath::liesInside(std::filesystem::path(exportRoot), status.path)) {
        return {Mark::success, "已无感导出到此前的位置（当时还没有选定现在的库）：" + folder, "移到当前库", true,
                true, folder};
      }
      return {Mark::success, "已无感导出到 Obsidian：" + folder, "在 Obsidian 中打开", false, true, folder};
    }
    case AutoExportStatus::Kind::failed: return {Mark::failure, "无感导出失败：" + status.reason, "重试", false, false, ""};
  }
  return {};
}

}  // namespace ls

#pragma once

// The knowledge export panel's rules over plain values: tags as typed, the template to use, the
// package an export (and its preview) writes, and what the automatic-export banner says.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/export_template.h"
#include "core/records/highlight.h"
#include "core/records/obsidian_export_package.h"
#include "core/time/timestamp.h"

namespace ls {

struct AutoExportStatus;

struct KnowledgeExportEdits {
  std::string topic;
  std::string tags;  // comma-separated as typed
  std::string summary;
  std::string articleUsage;
  std::vector<Highlight> highlights;
};

struct AutoExportBannerContent {
  enum class Mark { progress, success, failure };
  Mark mark = Mark::progress;
  std::string text;
  // "在 Obsidian 中打开", "重试", "移到当前库" or nothing.
  std::string action;
  // The note lies outside the folder exports go to now (written before a vault was chosen): the
  // action moves it there.
  bool offersMove = false;
  bool successBackground = false;
  // After a success: the folder written to, which the banner names and offers to open.
  std::string folder;
  friend bool operator==(const AutoExportBannerContent&, const AutoExportBannerContent&) = default;
};

struct KnowledgeExportRules {
  // Split at ASCII commas only, each piece trimmed, empty pieces dropped, order and repeats kept.
  static std::vector<std::string> tagArray(std::string_view text);
  // The package's tags as the field shows them: joined with ", ".
  static std::string tagText(const std::vector<std::string>& tags);
  // The template whose id is selected, else the built-in one.
  static ExportTemplate selectedTemplate(const std::vector<ExportTemplate>& templates, std::string_view selectedId);
  // The loaded package with the edits (texts exactly as typed) and the given creation time.
  static ObsidianExportPackage editedPackage(const ObsidianExportPackage& loaded, const KnowledgeExportEdits& edits,
                                             Timestamp createdAt);
  // The template with the preview sheet's own texts.
  static ExportTemplate withTexts(const ExportTemplate& base, std::string frontmatter, std::string bodyTemplate,
                                  std::string highlightTemplate);
  // `exportRoot`, where exports go now, when known.
  static AutoExportBannerContent autoExportBanner(const AutoExportStatus& status, std::string_view exportRoot = {});
  // The folder a written file is in, and the confirmation of an export that names it: the
  // export folder may be Obsidian's or the app's own, and the user has to find the file.
  static std::string writtenFolder(std::string_view path);
  static std::string exportStatusText(std::string_view writtenPath);
};

}  // namespace ls

#pragma once

// One Markdown file per article in the vault that shows what the knowledge base holds about it:
// summary, highlights, note and questions to the AI (the body chunk is left out).
// <root>/知识库预览/<topic>/<title>.md, names made safe as the exporter makes them.

#include <string>
#include <vector>

#include "core/knowledge/knowledge_chunk.h"

namespace ls {

struct KnowledgeObsidianPreview {
  static constexpr std::string_view folderName = "知识库预览";

  struct Input {
    std::string outputRoot;
    std::string articleTitle;
    std::string sourceUrl;
    std::string topic;
    // In the order they appear within their section.
    std::vector<KnowledgeChunk> chunks;
  };

  // Writes the file atomically (creating its folders) and returns its path; throws
  // std::filesystem::filesystem_error, leaving an earlier file intact.
  static std::string exportPreview(const Input& input);
  static std::string render(const Input& input);
};

}  // namespace ls

#pragma once

// Reading chunk rows, shared by the chunk store and echo: the column list under the record's
// field names, and the lenient mapping of one row.

#include <string_view>

#include "core/knowledge/knowledge_chunk.h"

namespace ls {

class Row;

inline constexpr std::string_view kKnowledgeChunkColumns =
    "SELECT k.id, k.article_id AS articleId, k.chunk_kind AS chunkKind, k.content,\n"
    "       k.source_url AS sourceUrl, k.highlight_id AS highlightId,\n"
    "       k.message_index AS messageIndex, k.stable_key AS stableKey,\n"
    "       k.source_created_at AS sourceCreatedAt, k.ingested_at AS ingestedAt";

// Never fails on stored data: an unknown kind reads as highlight, an empty or unreadable time as
// `now`.
KnowledgeChunk knowledgeChunkFromRow(const Row& row, Timestamp now);

}  // namespace ls

#pragma once

// The knowledge tables beside the application's own: knowledge_chunks and its trigram full-text
// index knowledge_chunks_fts, whose rowid is the chunk's id. They are not part of the named
// migrations; every knowledge component checks them when it is built.
//
// The index keeps its own copy of each chunk's text. Chunks also go through the cascades of
// article and highlight deletion, which the store never sees, so a trigger on knowledge_chunks
// removes the index row of every deleted chunk: the text of a deleted article must not stay
// behind in the database file.
//
// knowledge_chunk_changes logs the id of every chunk inserted, updated or deleted (by triggers),
// for the in-memory index of short terms (KnowledgeGramIndex) to follow.

#include <cstdint>
#include <vector>

namespace ls {

class Connection;
class DatabaseWriter;

struct KnowledgeSchema {
  // Creates the tables, indexes, trigger and index rows that are missing, and rebuilds a chunk
  // table whose kind check predates article bodies, all in one write transaction: on the first
  // failing statement nothing changes and its DatabaseError is thrown. Once the schema is current
  // it reads and changes nothing else, so it is cheap to run on every construction.
  static void ensureTables(DatabaseWriter& writer);

  // Inside the caller's write transaction: deletes the index rows with these ids; no statement
  // for an empty list.
  static void deleteFTS(Connection& db, const std::vector<std::int64_t>& chunkIds);
};

}  // namespace ls

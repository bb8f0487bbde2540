/*
 * Names the chunks that may contain search terms of one or two characters, in display order, so
 * that a caller needs to check only those. A background thread reads the chunk table into a State,
 * which maps each gram (a case-folded character or a pair of neighbours) to the chunks holding it.
 * candidates() brings that state up to the reader's snapshot from the change log, intersects the
 * gram lists and merges in chunks written since the build. mutex_ guards the state and the build
 * flags, and without a usable state the caller gets no answer and has to scan.
 */
#include "core/knowledge/knowledge_gram_index.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/statement.h"
#include "core/knowledge/ordinal_set.h"
#include "core/memory/freed_memory.h"
#include "core/text/utf8.h"

namespace ls {
namespace {

// A code point fits in 21 bits, so a pair fills bits 0 to 41. Bit 42 keeps pairs apart from single
// characters, which are stored as the bare code point.
constexpr std::uint64_t kBigramMark = std::uint64_t{1} << 42;

// Changes applied one by one up to this many (or an eighth of the built chunks), then the index
// is built anew in the background.
constexpr std::size_t kMinimumRebuildAfter = 2000;

// Only characters that split a query into terms under every reading of the regex class \s
// ([\t\n\f\r\p{Z}], or White_Space): no term holds one, so no term's gram spans one.
bool splitsTerms(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return true;
  if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  // Vertical tab and U+0085 are white space but of a control category, so they end up false here
  // and take part in grams.
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Folds beyond ASCII, where SQLite's built-in LIKE does not. The index may therefore name a chunk
// that LIKE refuses, which the caller's check removes.
char32_t folded(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// For "ab" this is 2^42 + 97 * 2^21 + 98.
std::uint64_t bigram(char32_t first, char32_t second) {
  return kBigramMark | (std::uint64_t{first} << 21) | std::uint64_t{second};
}

// The scan's order: CASE chunk_kind ... END ASC, source_created_at DESC, id DESC.
std::uint8_t displayPriority(std::string_view kind) {
  if (kind == "highlight") return 0;
  if (kind == "note") return 1;
  if (kind == "ai_qa") return 2;
  if (kind == "article_body") return 3;
  return 4;
}

struct Entry {
  std::int64_t id = 0;
  std::uint8_t priority = 4;
  std::string createdAt;  // compared bytewise, as SQLite's BINARY collation does
};

// The id settles ties, so the order is total and the same chunks always sort the same way.
bool shownBefore(const Entry& a, const Entry& b) {
  if (a.priority != b.priority) return a.priority < b.priority;
  if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
  return a.id > b.id;
}

// Expects id, kind and creation time as the first three columns, in that order.
Entry entryOf(const Statement& row) {
  return Entry{row.get<std::int64_t>(0), displayPriority(row.bytesView(1)), std::string(row.bytesView(2))};
}

struct Added {
  Entry entry;
  // Sorted and distinct, as gramsOf returns them; candidates() runs a binary search on them.
  std::vector<std::uint64_t> grams;
};

// MAX over an empty log is null, which counts as 0.
std::int64_t latestChange(Connection& db) {
  return db.fetchScalar<std::int64_t>("SELECT MAX(seq) FROM knowledge_chunk_changes").value_or(0);
}

}  // namespace

struct KnowledgeGramIndex::State {
  // By ordinal, which is the display order at the build.
  std::vector<Entry> entries;
  // Marks built chunks that were changed or deleted later. The packed lists stay as they are, so
  // the ordinals in them remain valid.
  std::vector<bool> gone;
  std::unordered_map<std::int64_t, std::uint32_t> ordinalById;
  // By gram, the ordinals of the built chunks that hold it.
  std::unordered_map<std::uint64_t, OrdinalSet> postings;
  // Chunks written since the build, by id.
  std::unordered_map<std::int64_t, Added> added;
  // The last change of the log the index holds.
  std::int64_t seq = 0;

  // A rewritten chunk must be forgotten before it is added again, or it would be named from both
  // the build and `added`.
  void forget(std::int64_t id) {
    added.erase(id);
    if (auto it = ordinalById.find(id); it != ordinalById.end()) gone[it->second] = true;
  }
};

namespace {

std::unique_ptr<KnowledgeGramIndex::State> readState(Connection& db, const std::atomic<bool>& stopping) {
  auto state = std::make_unique<KnowledgeGramIndex::State>();
  // Read before the rows: a change they already show is at worst applied again later, never
  // missed.
  state->seq = latestChange(db);
  {
    auto rows = db.cachedStatement("SELECT id, chunk_kind, source_created_at FROM knowledge_chunks");
    while (rows->step()) state->entries.push_back(entryOf(*rows));
  }
  // The position after this sort becomes the ordinal, so walking a list upwards yields chunks in
  // display order.
  std::sort(state->entries.begin(), state->entries.end(), shownBefore);
  const auto total = static_cast<std::uint32_t>(state->entries.size());
  state->gone.assign(total, false);
  state->ordinalById.reserve(total);
  for (std::uint32_t ordinal = 0; ordinal < total; ++ordinal)
    state->ordinalById.emplace(state->entries[ordinal].id, ordinal);

  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> lists;
  auto rows = db.cachedStatement("SELECT id, content FROM knowledge_chunks");
  while (rows->step()) {
    // Lets the destructor join without waiting for the whole table; the null result leaves the
    // current state in place.
    if (stopping) return nullptr;
    auto found = state->ordinalById.find(rows->get<std::int64_t>(0));
    if (found == state->ordinalById.end()) continue;
    for (std::uint64_t gram : KnowledgeGramIndex::gramsOf(rows->bytesView(1))) lists[gram].push_back(found->second);
  }
  state->postings.reserve(lists.size());
  // Each list is freed as soon as it is packed, which keeps both forms from being held in full at
  // once.
  for (auto it = lists.begin(); it != lists.end(); it = lists.erase(it)) {
    // Rows are not read in ordinal order, so the ordinals need sorting before they are packed.
    std::sort(it->second.begin(), it->second.end());
    state->postings.emplace(it->first, OrdinalSet(it->second, total));
  }
  return state;
}

}  // namespace

KnowledgeGramIndex::KnowledgeGramIndex(std::weak_ptr<DatabaseWriter> writer) : writer_(std::move(writer)) {}

KnowledgeGramIndex::~KnowledgeGramIndex() {
  // Set before the join so that a running build ends early. mutex_ is not held here, because
  // build() needs it to finish.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<KnowledgeGramIndex> KnowledgeGramIndex::shared(const std::shared_ptr<DatabaseWriter>& writer) {
  static std::mutex mutex;
  static std::vector<std::pair<std::weak_ptr<DatabaseWriter>, std::weak_ptr<KnowledgeGramIndex>>> indexes;
  // Covers both the lookup and the insertion, so concurrent callers with one writer get the same
  // index. The list holds weak references only and keeps neither alive.
  std::lock_guard lock(mutex);
  std::erase_if(indexes, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
  for (const auto& [held, index] : indexes)
    if (held.lock() == writer)
      if (std::shared_ptr<KnowledgeGramIndex> live = index.lock()) return live;
  auto made = std::make_shared<KnowledgeGramIndex>(writer);
  indexes.emplace_back(writer, made);
  return made;
}

void KnowledgeGramIndex::startBuilding() {
  std::lock_guard lock(mutex_);
  if (!state_) startBuildingLocked();
}

void KnowledgeGramIndex::startBuildingLocked() {
  // Call with mutex_ held. The join below cannot deadlock, since building_ turns false in the last
  // section where build() takes that lock.
  if (building_ || stopping_) return;
  // A finished thread only has its return left.
  if (thread_.joinable()) thread_.join();
  building_ = true;
  thread_ = std::thread([this] { build(); });
}

void KnowledgeGramIndex::build() {
  std::unique_ptr<State> made;
  try {
    // Reads without mutex_, so searches go on with the old state meanwhile. Changes made during
    // the build are caught up from the log by the next candidates() call.
    if (std::shared_ptr<DatabaseWriter> writer = writer_.lock())
      made = writer->read([this](Connection& db) { return readState(db, stopping_); });
  } catch (...) {
    // The scan answers until a later search starts a build that succeeds.
  }
  {
    std::lock_guard lock(mutex_);
    if (made) state_ = std::move(made);
    building_ = false;
    finishedOnce_ = true;
    built_.notify_all();
  }
  // The posting lists were gathered whole before they were packed: several times what is kept.
  releaseFreedMemory();
}

bool KnowledgeGramIndex::waitUntilBuilt(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // True means that a build has ended, even a failed one. If none was ever started, this waits out
  // the whole timeout and returns false.
  return built_.wait_for(lock, timeout, [this] { return finishedOnce_ && !building_; });
}

// Needs at least one term, each of one or two characters. A result shorter than `count` means no
// further chunk qualifies, which scanIndexed relies on.
std::optional<std::vector<std::int64_t>> KnowledgeGramIndex::candidates(Connection& db,
                                                                         const std::vector<std::string>& terms,
                                                                         std::size_t count) {
  std::vector<std::uint64_t> grams;
  for (const std::string& term : terms) {
    const std::optional<std::uint64_t> gram = gramOfTerm(term);
    if (!gram) return std::nullopt;
    grams.push_back(*gram);
  }
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());

  std::lock_guard lock(mutex_);
  if (!state_) {
    startBuildingLocked();
    return std::nullopt;
  }
  State& state = *state_;
  const std::int64_t snapshot = latestChange(db);
  // A reader that started before the index's last change sees rows the index no longer holds.
  if (snapshot < state.seq) return std::nullopt;
  if (snapshot > state.seq) {
    const std::int64_t oldest =
        db.fetchScalar<std::int64_t>("SELECT MIN(seq) FROM knowledge_chunk_changes").value_or(snapshot);
    // With the index at 40 and the oldest entry at 45, changes 41 to 44 are no longer in the log
    // and the state cannot be caught up; an oldest entry of 41 leaves no gap.
    if (oldest > state.seq + 1) {
      // `state` refers to the object destroyed here, so nothing may use it before the return.
      state_.reset();
      startBuildingLocked();
      return std::nullopt;
    }
    // A chunk changed several times is read once, in its present form; a deleted one has no row
    // and is only forgotten.
    const std::vector<std::int64_t> changed = db.fetchColumn<std::int64_t>(
        "SELECT DISTINCT chunk_id FROM knowledge_chunk_changes WHERE seq > ? AND seq <= ?", {state.seq, snapshot});
    for (std::int64_t id : changed) {
      state.forget(id);
      auto row = db.cachedStatement("SELECT id, chunk_kind, source_created_at, content FROM knowledge_chunks WHERE id = ?");
      row->setArguments({id});
      if (row->step()) state.added.insert_or_assign(id, Added{entryOf(*row), gramsOf(row->bytesView(3))});
    }
    state.seq = snapshot;
    // With 10,000 built chunks the bound is 2000, with 80,000 it is 10,000. The present state
    // keeps answering during the rebuild.
    if (state.added.size() > std::max(kMinimumRebuildAfter, state.entries.size() / 8)) startBuildingLocked();
  }

  // The built chunks holding every gram, walked in ordinal (display) order.
  std::vector<const Entry*> built;
  std::vector<const OrdinalSet*> lists;
  for (std::uint64_t gram : grams) {
    auto it = state.postings.find(gram);
    // No built chunk holds this gram, so the lists stay incomplete and the walk is skipped; chunks
    // in `added` may still match.
    if (it == state.postings.end()) break;
    lists.push_back(&it->second);
  }
  if (lists.size() == grams.size()) {
    // Each list moves `at` up to its next ordinal until all agree. For {2,5,9} and {5,7,9} it goes
    // 0, 2, 5 (a hit), 6, 9 (a hit), 10, and then the first list has no more.
    std::uint32_t at = 0;
    while (built.size() < count) {
      bool agreed = true;
      for (const OrdinalSet* list : lists) {
        const std::uint32_t next = list->nextAtLeast(at);
        if (next == OrdinalSet::none) {
          agreed = false;
          at = OrdinalSet::none;
          break;
        }
        if (next != at) {
          at = next;
          agreed = false;
          break;
        }
      }
      if (at == OrdinalSet::none) break;
      if (agreed) {
        // Forgotten chunks do not count towards `count`, so the walk goes on until enough live
        // ones are found.
        if (!state.gone[at]) built.push_back(&state.entries[at]);
        if (++at == OrdinalSet::none) break;
      }
    }
  }

  std::vector<const Entry*> later;
  for (const auto& entry : state.added) {
    const Added& chunk = entry.second;
    const bool holdsAll = std::all_of(grams.begin(), grams.end(), [&chunk](std::uint64_t gram) {
      return std::binary_search(chunk.grams.begin(), chunk.grams.end(), gram);
    });
    if (holdsAll) later.push_back(&chunk.entry);
  }
  std::sort(later.begin(), later.end(), [](const Entry* a, const Entry* b) { return shownBefore(*a, *b); });

  // Both lists are in display order and share no chunk. Stopping the built one at `count` loses
  // nothing, since no more than that many are returned.
  std::vector<const Entry*> merged(built.size() + later.size());
  std::merge(built.begin(), built.end(), later.begin(), later.end(), merged.begin(),
             [](const Entry* a, const Entry* b) { return shownBefore(*a, *b); });
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < merged.size() && i < count; ++i) ids.push_back(merged[i]->id);
  return ids;
}

std::vector<std::uint64_t> KnowledgeGramIndex::gramsOf(std::string_view text) {
  std::vector<std::uint64_t> grams;
  // Each character takes at least one byte and adds at most two grams, so the vector does not have
  // to grow.
  grams.reserve(text.size() * 2);
  bool hasPrevious = false;
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::detail::nextScalar(text, i);
    if (splitsTerms(c)) {
      // Forgets the previous character, so "ab a" gives a, b and ab but no pair across the space.
      hasPrevious = false;
      continue;
    }
    const char32_t f = folded(c);
    grams.push_back(f);
    if (hasPrevious) grams.push_back(bigram(previous, f));
    previous = f;
    hasPrevious = true;
  }
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
  return grams;
}

// Must fold and pack as gramsOf does, or lookups would miss. "ab" gives only its pair, since a
// chunk with the pair holds both letters; an empty term or one of three or more characters gives
// nothing.
std::optional<std::uint64_t> KnowledgeGramIndex::gramOfTerm(std::string_view term) {
  std::vector<char32_t> scalars;
  for (std::size_t i = 0; i < term.size() && scalars.size() < 3;) {
    const char32_t c = text::detail::nextScalar(term, i);
    if (splitsTerms(c)) return std::nullopt;
    scalars.push_back(folded(c));
  }
  if (scalars.size() == 1) return scalars[0];
  if (scalars.size() == 2) return bigram(scalars[0], scalars[1]);
  return std::nullopt;
}

// Counts the packed lists only, not the entries or the chunks added since the build; 0 while there
// is no state.
std::size_t KnowledgeGramIndex::postingBytes() const {
  std::lock_guard lock(mutex_);
  if (!state_) return 0;
  std::size_t bytes = 0;
  for (const auto& [gram, posting] : state_->postings) bytes += posting.bytes();
  return bytes;
}

}  // namespace ls

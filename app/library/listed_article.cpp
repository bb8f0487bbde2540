/*
 * Packs an article's texts into one heap block and reads them back as views or copies. The
 * constructor writes a piece count, a table of 32-bit end offsets and then the characters; count,
 * end and bytes decode that header, and piece builds on them. An object without a block has zero
 * pieces, so its fields read as empty.
 */
#include "app/library/listed_article.h"

#include <cstring>
#include <stdexcept>

namespace ls {

// Title "ab", author "c" and one tag "x", the rest empty, give count 5, ends 2, 2, 3, 3, 4 and a
// 24-byte header before "abcx".
ListedTexts::ListedTexts(std::string_view title, std::string_view sourceUrl, std::string_view author,
                         std::string_view scoreReason, const std::vector<std::string>& tags) {
  std::vector<std::string_view> pieces{title, sourceUrl, author, scoreReason};
  pieces.insert(pieces.end(), tags.begin(), tags.end());
  std::size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  // A single empty tag still gets a block, so the number of tags survives.
  if (total == 0 && tags.empty()) return;
  // Offsets are stored in 32 bits; a larger total would be cut off in the table.
  if (total > UINT32_MAX || pieces.size() > UINT32_MAX) throw std::length_error("文章的文字过长");
  const auto count = static_cast<std::uint32_t>(pieces.size());
  const std::size_t header = sizeof(std::uint32_t) * (1 + count);
  block_ = std::make_unique_for_overwrite<char[]>(header + total);
  std::memcpy(block_.get(), &count, sizeof count);
  std::uint32_t end = 0;
  char* bytes = block_.get() + header;
  for (std::uint32_t i = 0; i < count; ++i) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!pieces[i].empty()) std::memcpy(bytes + end, pieces[i].data(), pieces[i].size());
    end += static_cast<std::uint32_t>(pieces[i].size());
    std::memcpy(block_.get() + sizeof(std::uint32_t) * (1 + i), &end, sizeof end);
  }
}

ListedTexts::ListedTexts(const ListedTexts& other) {
  if (!other.block_) return;
  block_ = std::make_unique_for_overwrite<char[]>(other.bytes());
  std::memcpy(block_.get(), other.block_.get(), other.bytes());
}

ListedTexts& ListedTexts::operator=(const ListedTexts& other) {
  // The copy is built before it is moved in, so a failed allocation leaves the old texts intact.
  if (this != &other) *this = ListedTexts(other);
  return *this;
}

std::uint32_t ListedTexts::count() const {
  std::uint32_t count = 0;
  if (block_) std::memcpy(&count, block_.get(), sizeof count);
  return count;
}

// Needs a block and at < count(); neither is checked here.
std::uint32_t ListedTexts::end(std::uint32_t at) const {
  std::uint32_t end = 0;
  std::memcpy(&end, block_.get() + sizeof(std::uint32_t) * (1 + at), sizeof end);
  return end;
}

std::size_t ListedTexts::bytes() const {
  const std::uint32_t pieces = count();
  return sizeof(std::uint32_t) * (1 + pieces) + (pieces == 0 ? 0 : end(pieces - 1));
}

// The view points into block_, so it must not outlive this object or an assignment to it.
std::string_view ListedTexts::piece(std::uint32_t at) const {
  if (at >= count()) return {};
  const std::uint32_t begin = at == 0 ? 0 : end(at - 1);
  const char* bytes = block_.get() + sizeof(std::uint32_t) * (1 + count());
  return std::string_view(bytes + begin, end(at) - begin);
}

std::vector<std::string> ListedTexts::tags() const {
  std::vector<std::string> tags;
  for (std::uint32_t i = kFields; i < count(); ++i) tags.emplace_back(piece(i));
  return tags;
}

bool operator==(const ListedTexts& a, const ListedTexts& b) {
  if (!a.block_ || !b.block_) return !a.block_ && !b.block_;
  // Comparing the end table too tells "ab", "c" from "a", "bc"; the size test keeps memcmp inside
  // both blocks.
  return a.bytes() == b.bytes() && std::memcmp(a.block_.get(), b.block_.get(), a.bytes()) == 0;
}

}  // namespace ls

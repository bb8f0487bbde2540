// Vault files and the names they get.
#include "core/knowledge/obsidian_exporter.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/fs/files.h"
#include "core/knowledge/vault_note_path.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

const Regex& unsafeNameCharacters() {
  static const Regex regex(R"([/:*?"<>|\\])");
  return regex;
}

const Regex& whitespaceRuns() {
  static const Regex regex("\\s+");
  return regex;
}

// Control characters other than white space (which became blanks before): a NUL would cut the
// path short where the system reads it.
std::string replaceControlCharacters(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
  return text;
}

std::string cutToBytes(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t count = text::graphemeCount(text);
  std::string cut = text;
  while (count > 0 && cut.size() > maxBytes) cut = text::graphemePrefix(text, --count);
  return cut;
}

// Names that Windows keeps for devices, with or without an extension: a vault often syncs to
// machines that cannot hold such a file.
bool isReservedDeviceName(std::string_view name) {
  const std::string stem = text::asciiLower(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  for (std::string_view reserved : kPlain)
    if (stem == reserved) return true;
  return stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// Trimming can bare a dot and dropping dots can bare a blank (". .." gives ".."), so both repeat
// until neither changes anything.
std::string withoutLeadingDotsAndBlanks(std::string text) {
  while (true) {
    std::string trimmed = text::trimWhitespace(text);
    const std::size_t first = trimmed.find_first_not_of('.');
    trimmed = first == std::string::npos ? std::string() : trimmed.substr(first);
    if (trimmed == text) return text;
    text = std::move(trimmed);
  }
}

std::string topicFolder(std::string_view topic) {
  return ObsidianExporter::safePathPartOr(topic, ObsidianExporter::unclassifiedTopic);
}

}  // namespace

std::string ObsidianExporter::safePathPart(std::string_view text) {
  std::string part = text::trimSpaces(text);
  part = unsafeNameCharacters().replaceAll(part, "-");
  part = whitespaceRuns().replaceAll(part, " ");
  part = replaceControlCharacters(std::move(part));
  part = cutToBytes(text::graphemePrefix(part, 80), maxPathPartBytes);
  part = withoutLeadingDotsAndBlanks(std::move(part));
  if (isReservedDeviceName(part)) part.insert(0, "_");
  return part;
}

std::string ObsidianExporter::safePathPartOr(std::string_view value, std::string_view placeholder) {
  std::string part = safePathPart(value);
  return part.empty() ? safePathPart(placeholder) : part;
}

std::string ObsidianExporter::timestampSlug(Timestamp time) {
  std::string slug;
  for (char c : lsIso(time))
    if (c != '-' && c != ':') slug += c;
  return slug;
}

std::string ObsidianExporter::timestampSlug(const Clock& clock) { return timestampSlug(clock.now()); }

std::string ObsidianExporter::exportHighlight(const HighlightExportInput& input, const Clock& clock) {
  const std::vector<std::string> folders{topicFolder(input.topic)};
  const std::string stem = safePathPartOr(input.title, untitledHighlight) + "-" + timestampSlug(clock);
  // Each export is a note of its own: two in the same second must not overwrite each other.
  stdfs::path file = VaultNotePath::join(input.outputRoot, folders, stem + ".md");
  for (int n = 2; stdfs::exists(file) && n < 10000; ++n)
    file = VaultNotePath::join(input.outputRoot, folders, stem + "-" + std::to_string(n) + ".md");
  return VaultNotePath::write(input.outputRoot, file, renderHighlightMarkdown(input));
}

std::string ObsidianExporter::exportPackage(const ObsidianExportPackage& package, const std::string& outputRoot,
                                            const ExportTemplate& exportTemplate) {
  return exportPackageTo(package, outputRoot, packagePath(package, outputRoot), exportTemplate);
}

stdfs::path ObsidianExporter::packagePath(const ObsidianExportPackage& package, const std::string& outputRoot) {
  return VaultNotePath::join(outputRoot, {topicFolder(package.topic)},
                             safePathPartOr(package.title, untitledPackage) + ".md");
}

std::string ObsidianExporter::exportPackageTo(const ObsidianExportPackage& package, const std::string& outputRoot,
                                              const stdfs::path& file, const ExportTemplate& exportTemplate) {
  return VaultNotePath::write(outputRoot, file, renderPackageMarkdown(package, exportTemplate));
}

void ObsidianExporter::markVaultFileRemoved(const std::string& path) {
  std::optional<std::string> read = fs::readFile(path);
  if (!read) return;
  std::string text = std::move(*read);
  if (!text::isValidUtf8(text))
    throw stdfs::filesystem_error("the vault note is not UTF-8 text", stdfs::path(path),
                                  std::make_error_code(std::errc::illegal_byte_sequence));
  static constexpr std::string_view kBlock = "---\nls_removed: true\n---\n";

  const bool lf = text.rfind("---\n", 0) == 0;
  const bool crlf = text.rfind("---\r\n", 0) == 0;
  if (!lf && !crlf) {
    text.insert(0, kBlock);
  } else {
    const std::size_t openingEnd = lf ? 3 : 4;  // the line feed that ends "---"
    const std::size_t closing = text.find("\n---", openingEnd);
    if (closing == std::string::npos) {
      text.insert(0, kBlock);
    } else {
      // Only the front matter can hold the mark; the note's body may well mention the key.
      const std::string_view frontMatter = std::string_view(text).substr(0, closing + 1);
      if (frontMatter.find("\nls_removed:") != std::string_view::npos) return;
      if (closing > 0 && text[closing - 1] == '\r') {
        text.insert(closing - 1, "\r\nls_removed: true");
      } else {
        text.insert(closing, "\nls_removed: true");
      }
    }
  }
  fs::writeFileAtomically(path, text);
}

}  // namespace ls

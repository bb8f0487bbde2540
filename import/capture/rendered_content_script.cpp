/*
 * Takes the first usable script file among up to four candidate paths and returns its text, freed
 * from its assignment wrapper if it has one. The file name varies slowest, so the raw file in the
 * bundle folder is preferred to the other name in the resources folder. A candidate that cannot be
 * read or is not UTF-8 is passed over like an absent one.
 */
#include "import/capture/rendered_content_script.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"

namespace ls {

namespace {

constexpr std::string_view marker = "renderedContentScript = ";

std::optional<std::string> readUtf8File(const std::filesystem::path& path) {
  // With an error code, a failing status query gives false instead of throwing, and the search
  // goes on.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !text::isValidUtf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::string loadRenderedContentScript(const std::filesystem::path& resourcesDirectory,
                                      const std::filesystem::path& bundleDirectory) {
  std::vector<std::filesystem::path> candidates;
  for (const char* name : {"renderedContent.raw.js", "renderedContent.js"}) {
    const std::filesystem::path relative = std::filesystem::path("injected-scripts") / name;
    if (!resourcesDirectory.empty()) candidates.push_back(resourcesDirectory / relative);
    if (!bundleDirectory.empty()) candidates.push_back(bundleDirectory / relative);
  }
  for (const auto& candidate : candidates) {
    if (auto script = readUtf8File(candidate)) return unwrapRenderedContentScript(*script);
  }
  throw ChromeCaptureError::automationFailed("renderedContent.js 资源缺失");
}

std::string unwrapRenderedContentScript(std::string_view text) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::string(text);
  std::string literal = text::trimWhitespace(text.substr(at + marker.size()));
  // The JSON parser rejects trailing text, so the semicolon has to go first; the second trim
  // covers a space before it.
  if (!literal.empty() && literal.back() == ';') literal.pop_back();
  literal = text::trimWhitespace(literal);
  try {
    const nlohmann::json decoded = nlohmann::json::parse(literal);
    if (decoded.is_string()) return decoded.get<std::string>();
  } catch (const nlohmann::json::exception&) {
  }
  // Reached when the literal is not valid JSON or not a string. Escapes stay as written here, and
  // a text of nothing but quotes gives an empty script.
  const std::size_t first = literal.find_first_not_of('"');
  if (first == std::string::npos) return {};
  const std::size_t last = literal.find_last_not_of('"');
  return literal.substr(first, last - first + 1);
}

}  // namespace ls

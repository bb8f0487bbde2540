/*
 * Reads and writes JSON text for the rest of the program. Both parse functions run the bracket
 * scan before the real parser, one reporting bad text as nothing and the other as JsonError. The
 * string list readers build on the first, the file reader on the second. Text output goes through
 * one dump helper, so invalid UTF-8 is handled the same way throughout.
 */
#include "core/json/json.h"

#include "core/fs/files.h"

namespace ls {
namespace {

// The parser itself keeps its own stack, but copying, comparing and printing a value recurse,
// so absurdly deep input is refused up front instead of overflowing the stack later.
constexpr int kMaxDepth = 512;

// Brackets inside strings must not count, so the scan follows quotes and backslash escapes. It
// only measures depth; mismatched brackets are left for the parser to reject.
bool nestedTooDeeply(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // 512 open brackets pass; the 513th ends the scan.
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string dump(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::optional<Json> parseJson(std::string_view text) {
  if (nestedTooDeeply(text)) return std::nullopt;
  // With exceptions off, bad text gives a discarded value. The text null is valid and comes back
  // as a JSON null, not as nothing.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

Json parseJsonOrThrow(std::string_view text) {
  if (nestedTooDeeply(text))
    throw JsonError("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    throw JsonError(e.what());
  }
}

std::string encodeStringList(const std::vector<std::string>& values) {
  try {
    return dump(Json(values), -1);
  } catch (const std::exception&) {
    return "[]";
  }
}

std::optional<std::vector<std::string>> decodeStringList(std::string_view text) {
  auto value = parseJson(text);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(value->size());
  for (const auto& element : *value) {
    // One wrong element rejects the whole list: ["a",1] gives nothing, not ["a"].
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::vector<std::string> decodeStringListOrEmpty(std::string_view text) {
  return decodeStringList(text).value_or(std::vector<std::string>{});
}

std::string dumpCompact(const Json& value) { return dump(value, -1); }

std::string dumpPretty(const Json& value) { return dump(value, 2); }

Json timestampToJson(Timestamp time) { return lsIso(time); }

std::optional<Timestamp> timestampFromJson(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseTimestamp(value.get_ref<const std::string&>());
}

std::optional<Json> readJsonFile(const std::filesystem::path& path) {
  auto bytes = fs::readFile(path);
  if (!bytes) return std::nullopt;
  try {
    return parseJsonOrThrow(*bytes);
  } catch (const JsonError& e) {
    // Adds the path, since the parser's message cannot tell which file was bad.
    throw JsonError(path.string() + ": " + e.what());
  }
}

void writeJsonFileAtomically(const std::filesystem::path& path, const Json& value) {
  fs::writeFileAtomically(path, dumpPretty(value) + "\n");
}

}  // namespace ls

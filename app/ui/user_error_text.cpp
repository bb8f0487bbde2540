/*
 * Turns a caught exception into the line a user reads or the detail a log keeps. The exception's
 * type is tested first: transport, database and file system errors each have their own wording.
 * Any other error keeps its own text only if that holds Chinese, and otherwise becomes the generic
 * description. The exception_ptr overload rethrows to reach the same choice, and the clause form
 * trims its result.
 */
#include "app/ui/user_error_text.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "core/db/database_error.h"
#include "core/net/http_client.h"
#include "core/text/utf8.h"
#include "import/runs/batch_import_rules.h"

namespace ls {
namespace {

// Han ideographs (with extension A and the compatibility block) and full-width punctuation:
// text a Chinese reader was meant to read.
bool speaksChinese(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // nextScalar moves i past the character it decodes, which is what ends the loop. One match is
    // enough, so "HTTP 错误" counts as Chinese.
    const char32_t c = text::detail::nextScalar(text, i);
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF))
      return true;
  }
  return false;
}

std::string databaseText(const DatabaseError& error) {
  switch (error.resultCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "数据库正忙，请稍后再试。";
    case SQLITE_FULL: return "磁盘空间不足，无法写入数据库。";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return "无法写入数据库文件，请检查它所在文件夹的权限。";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return "数据库文件已损坏。";
    default: return "数据库读写失败。";
  }
}

std::string fileText(const std::error_code& code) {
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
      code == std::errc::read_only_file_system)
    return "没有权限读写该文件或文件夹。";
  if (code == std::errc::no_space_on_device) return "磁盘空间不足。";
  if (code == std::errc::no_such_file_or_directory) return "找不到该文件或文件夹。";
  return "文件读写失败。";
}

}  // namespace

std::string userErrorText(const std::exception& error) {
  // Returned without the Chinese check below, so an HttpError's what() reaches the user as it
  // stands.
  if (dynamic_cast<const HttpError*>(&error)) return error.what();
  if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) return databaseText(*database);
  if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) return fileText(file->code());
  const char* text = error.what();
  if (text != nullptr && speaksChinese(text)) return text;
  return std::string(kGenericErrorDescription);
}

std::string userErrorText(const std::exception_ptr& error) {
  try {
    // A null pointer skips the rethrow and, like a thrown value that is no std::exception, ends in
    // the generic text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return userErrorText(caught);
  } catch (...) {
  }
  return std::string(kGenericErrorDescription);
}

std::string userErrorClause(const std::exception_ptr& error) {
  std::string text = userErrorText(error);
  constexpr std::string_view stop = "。";
  // Sizes here are in bytes: in UTF-8 the full stop takes three, so all three go and no broken
  // character remains.
  if (text.ends_with(stop)) text.resize(text.size() - stop.size());
  return text;
}

std::string errorDetail(const std::exception& error) {
  std::string detail = error.what() != nullptr ? error.what() : "";
  if (const auto* http = dynamic_cast<const HttpError*>(&error); http && !http->detail().empty())
    detail += " (" + http->detail() + ")";
  return detail;
}

}  // namespace ls

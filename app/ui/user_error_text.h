#pragma once

// The one line a Chinese-speaking user reads for a failed operation, after a prefix such as
// "加载失败：". Errors written for the user (in Chinese) speak for themselves; the database's,
// the file system's and the transport's errors are told by what went wrong; anything else in
// English is a developer's text and is told generically. The error's own text belongs in the
// log (errorDetail), never in the interface's main line.

#include <exception>
#include <string>

namespace ls {

std::string userErrorText(const std::exception& error);
std::string userErrorText(const std::exception_ptr& error);
// The same without its closing full stop, to stand inside a sentence: "无法获取（…）".
std::string userErrorClause(const std::exception_ptr& error);

// Everything the error says, for a log line: its own text and, for a transport failure, the
// transport's words.
std::string errorDetail(const std::exception& error);

}  // namespace ls

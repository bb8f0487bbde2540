#pragma once

// Lenient reads of stored values: a value of an unexpected type (put there by another program or
// an old version) must not fail a read, nor stop a job that the application runs at each start,
// so it is read as the nearest text.

#include <optional>
#include <string>

#include "core/db/database_value.h"

namespace ls::storage {

// Text as is, blob bytes as text, NULL as the empty text, numbers in their decimal form.
std::string lenientText(const DatabaseValue& value);
// Text as is and blob bytes as text; nothing for NULL and numbers.
std::optional<std::string> textOrBlob(const DatabaseValue& value);

}  // namespace ls::storage

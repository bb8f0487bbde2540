#pragma once

// Lenient reads for maintenance jobs that walk every stored row: a value of an unexpected type
// must not stop a job that the application runs at each start, so it is read as the nearest text.

#include <string>

#include "core/db/database_value.h"

namespace ls::storage {

// Text as is, blob bytes as text, NULL as the empty text, numbers in their decimal form.
std::string lenientText(const DatabaseValue& value);

}  // namespace ls::storage

/*
 * Backs each TempDir with its own mkdtemp directory under the system's temporary path.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ls::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ls-test-XXXXXX").string();
  // Overwrites the X's in place, so path_ must be taken afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Without it, a failed removal would throw from the destructor and terminate the run.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace ls::test

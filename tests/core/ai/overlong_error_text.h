#pragma once

// An error message past the AI clients' cut of 2000 characters, and what the cut leaves of it.
// Each character is one grapheme cluster of two scalars and eight bytes, so a cut by bytes or by
// scalars gives another text.

#include <string>

namespace ls::test {

inline std::string thumbsUp(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "👍🏽";
  return out;
}

inline std::string overlongErrorText() { return thumbsUp(2001); }
inline std::string cutErrorText() { return thumbsUp(2000); }

}  // namespace ls::test

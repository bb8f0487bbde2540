#include "bridge-protocol/utf8_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bridge-protocol/json_strings.h"

namespace ls::utf8_validation {

void PrintTo(Kernel kernel, std::ostream* out) { *out << kernelName(kernel); }

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Decodes code point by code point, the slow and obvious way: the offset of the first sequence
// that is not a Unicode scalar value in its shortest form, or npos.
std::size_t referenceFirstInvalid(std::string_view s) {
  static constexpr std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      cp = c & 0x07;
    } else {
      return i;
    }
    if (s.size() - i < length) return i;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      cp = cp << 6 | (next & 0x3F);
    }
    if (cp < shortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += length;
  }
  return npos;
}

// Bytes at an offset from a 64-byte boundary, in an allocation that ends where they end, so that
// the address sanitizer catches any read past them.
class Placed {
 public:
  Placed(std::string_view bytes, std::size_t offset)
      : size_(offset + bytes.size()), base_(static_cast<char*>(::operator new(size_, std::align_val_t{64}))),
        view_(base_ + offset, bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), base_ + offset);
  }
  ~Placed() { ::operator delete(base_, std::align_val_t{64}); }
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
  std::string_view view() const { return view_; }

 private:
  std::size_t size_;
  char* base_;
  std::string_view view_;
};

// Pieces for strings that go wrong in every way the tables tell apart, and right at the edges.
const std::vector<std::string> kValidPieces = {
    "a", "~", "\x7f", "\xC2\x80", "\xC3\xA9", "\xDF\xBF", "\xE0\xA0\x80", "\xE4\xB8\xAD", "\xED\x9F\xBF",
    "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\x9F\x98\x80", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
const std::vector<std::string> kInvalidPieces = {
    "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xC2\xC2\x80", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xED\xA0\x80",
    "\xED\xBF\xBF", "\xE4\xB8", "\xE4\xB8\xAD\xAD", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", "\xF0\x9F\x98", "\xC3\xA9\x80"};

enum class Shape { valid, oneFault, cutShort, anyBytes };

std::string makeString(std::mt19937& random, std::size_t length, Shape shape) {
  auto pick = [&](const std::vector<std::string>& pieces) -> const std::string& {
    return pieces[random() % pieces.size()];
  };
  std::string s;
  if (shape == Shape::anyBytes) {
    while (s.size() < length) s.push_back(static_cast<char>(random() % 3 ? 0x80 + random() % 0x80 : random() % 0x80));
    return s;
  }
  while (s.size() < length) {
    const std::string& piece = pick(kValidPieces);
    if (shape == Shape::valid && s.size() + piece.size() > length) {
      s.append(length - s.size(), 'z');
      break;
    }
    s += piece;
  }
  s.resize(length);  // may cut the last character: that is the point of cutShort
  if (shape == Shape::oneFault && length > 0) {
    const std::string& bad = pick(kInvalidPieces);
    std::size_t at = random() % length;
    s.replace(at, std::min(bad.size(), length - at), bad.substr(0, length - at));
  }
  return s;
}

class Utf8Kernels : public testing::TestWithParam<Kernel> {
 protected:
  testing::AssertionResult agrees(std::string_view bytes) const {
    std::size_t expected = referenceFirstInvalid(bytes);
    if (isValid(bytes, GetParam()) != (expected == npos))
      return testing::AssertionFailure() << "wrong verdict on " << testing::PrintToString(std::string(bytes));
    if (GetParam() == Kernel::scalar && firstInvalid(bytes) != expected)
      return testing::AssertionFailure() << "first fault at " << firstInvalid(bytes) << ", not " << expected << ", in "
                                         << testing::PrintToString(std::string(bytes));
    return testing::AssertionSuccess();
  }
};

// Every pair of bytes, and every run of four from the bytes where the rules change, at offsets
// across the 16-, 32- and 64-byte block edges and in the padded rest.
TEST_P(Utf8Kernels, AgreesWithADecoderOnShortRunsAtEveryBlockEdge) {
  for (unsigned pair = 0; pair < 0x10000; ++pair) {
    std::string bytes = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    ASSERT_TRUE(agrees(bytes));
    ASSERT_TRUE(agrees(bytes.substr(1)));
  }
  const std::vector<unsigned char> edges = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                            0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                            0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
  const std::vector<std::pair<std::string, std::size_t>> contexts = {
      {std::string(72, 'a'), 0},   {std::string(72, 'a'), 13}, {std::string(72, 'a'), 30},
      {std::string(72, 'a'), 62},  {std::string(72, 'a'), 68}, {std::string(72, 'a'), 15},
      {std::string(72, 'a'), 61},
  };
  std::string bytes;
  for (std::size_t run = 0; run < edges.size() * edges.size() * edges.size() * edges.size(); ++run) {
    std::size_t n = run;
    char probe[4];
    for (char& b : probe) {
      b = static_cast<char>(edges[n % edges.size()]);
      n /= edges.size();
    }
    for (const auto& [context, at] : contexts) {
      bytes = context;
      bytes.replace(at, 4, probe, 4);
      ASSERT_TRUE(agrees(bytes));
    }
    ASSERT_TRUE(agrees(std::string_view(probe, 4)));
  }
}

// Random and hostile strings of every length to 200 at every offset from a 64-byte boundary, each
// ending where its allocation ends.
TEST_P(Utf8Kernels, AgreesWithADecoderAtEveryLengthAndAlignment) {
  std::mt19937 random(1 + static_cast<unsigned>(GetParam()));
  for (std::size_t length = 0; length <= 200; ++length) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (Shape shape : {Shape::valid, Shape::oneFault, Shape::oneFault, Shape::cutShort, Shape::anyBytes}) {
        Placed placed(makeString(random, length, shape), offset);
        ASSERT_TRUE(agrees(placed.view()));
      }
    }
  }
}

// Long mixed text, whole and with one fault put where blocks and the padded rest meet.
TEST_P(Utf8Kernels, FindsAFaultAnywhereInALongBuffer) {
  std::mt19937 random(7);
  std::string text = makeString(random, 100000, Shape::valid);
  text += std::string(64, 'x') + "\xE4\xB8\xAD";  // a long run of ASCII, then a character at the end
  {
    Placed placed(text, 0);
    ASSERT_TRUE(agrees(placed.view()));
  }
  std::vector<std::size_t> places = {0, 1, 15, 16, 31, 32, 63, 64, 65, 4095, 4096};
  for (std::size_t back : {1, 2, 3, 4, 5, 16, 17, 32, 33, 63, 64, 65, 66, 67, 68, 69})
    places.push_back(text.size() - back);
  for (int i = 0; i < 8; ++i) places.push_back(random() % text.size());
  for (std::size_t at : places) {
    for (const std::string& bad : kInvalidPieces) {
      std::string broken = text;
      broken.replace(at, std::min(bad.size(), broken.size() - at), bad.substr(0, broken.size() - at));
      Placed placed(broken, at % 64);
      ASSERT_TRUE(agrees(placed.view()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Utf8Kernels, testing::ValuesIn(supportedKernels()),
                         [](const testing::TestParamInfo<Kernel>& info) { return kernelName(info.param); });

// Vector kernels check a string body's UTF-8 apart from the walk that finds its end, and leave
// every fault to the scalar walk: the verdict, the end found and any fault's offset and text must
// be the scalar walk's.
struct ScanOutcome {
  std::size_t offset = 0;
  std::string what;
  bool escaped = false;
  bool operator==(const ScanOutcome&) const = default;
};

ScanOutcome scan(std::string_view text, Kernel kernel) {
  ScanOutcome outcome;
  try {
    outcome.offset = json_strings::scanBody(text, 1, outcome.escaped, kernel);
    outcome.what = "ok";
  } catch (const json_strings::StringFault& fault) {
    outcome = {fault.offset, fault.what, false};
  }
  return outcome;
}

// `text` is a quote and what follows it.
testing::AssertionResult scansAlikeWithEveryKernel(std::string_view text) {
  ScanOutcome expected = scan(text, Kernel::scalar);
  for (Kernel kernel : supportedKernels()) {
    ScanOutcome outcome = scan(text, kernel);
    if (!(outcome == expected)) {
      return testing::AssertionFailure() << kernelName(kernel) << " gave " << outcome.what << " at " << outcome.offset
                                         << ", scalar " << expected.what << " at " << expected.offset << " in "
                                         << testing::PrintToString(std::string(text.substr(0, 400)));
    }
  }
  return testing::AssertionSuccess();
}

TEST(ScanBodyKernels, ShortBodiesGetTheScalarVerdict) {
  const std::vector<std::string> escapes = {"\\\"", "\\\\", "\\n", "\\u00e9", "\\ud83d\\ude00", "\\ud83d",
                                            "\\ude00", "\\q", "\\u12", "\x01", "\x1f", "\"", "\\"};
  std::mt19937 random(20240602);
  for (int round = 0; round < 20000; ++round) {
    std::size_t length = random() % 300;
    std::string body = makeString(random, length, random() % 3 ? Shape::oneFault : Shape::valid);
    for (int extra = static_cast<int>(random() % 4); extra > 0 && !body.empty(); --extra)
      body.insert(random() % body.size(), escapes[random() % escapes.size()]);
    // After the closing quote, bytes that are not the body's business, broken UTF-8 among them.
    std::string after = random() % 2 ? std::string(random() % 80, ' ') : makeString(random, random() % 80, Shape::anyBytes);
    Placed placed("\"" + body + (random() % 8 ? "\"" : "") + after, random() % 64);
    ASSERT_TRUE(scansAlikeWithEveryKernel(placed.view()));
  }
}

// Long bodies are checked piece by piece: put faults around the cuts, in text whose characters
// straddle them in every phase.
TEST(ScanBodyKernels, EveryKernelSeesAnEscapeWhoseBackslashEndsAChunk) {
  for (std::size_t before : {std::size_t{63}, std::size_t{127}}) {
    const std::string text = "\"" + std::string(before, 'a') + "\\nb\"";
    for (Kernel kernel : supportedKernels()) {
      SCOPED_TRACE(std::to_string(before) + " " + kernelName(kernel));
      EXPECT_EQ(scan(text, kernel), (ScanOutcome{text.size() - 1, "ok", true}));
    }
  }
}

TEST(ScanBodyKernels, LongBodiesGetTheScalarVerdictAroundEveryCut) {
  const std::vector<std::string> texts = {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "a\xE4\xB8\xAD\xC3\xA9"};
  const std::vector<std::string> faults = {"\x80", "\x80\x80\x80\x80\x80", "\xE4\xB8", "\xED\xA0\x80", "\x01",
                                           "\\q", "\""};
  std::mt19937 random(11);
  for (const std::string& unit : texts) {
    for (std::size_t phase = 0; phase < unit.size(); ++phase) {
      std::string body = std::string(phase, 'p');
      while (body.size() < 40000) body += unit;
      ASSERT_TRUE(scansAlikeWithEveryKernel("\"" + body + "\""));
      std::vector<std::size_t> places;
      for (std::size_t cut : {16384u, 32768u})
        for (std::size_t near = cut - 6; near <= cut + 6; ++near) places.push_back(near);
      places.push_back(random() % body.size());
      for (std::size_t at : places) {
        for (const std::string& fault : faults) {
          std::string broken = body;
          broken.replace(at, fault.size(), fault);
          ASSERT_TRUE(scansAlikeWithEveryKernel("\"" + broken + "\""));
        }
      }
    }
  }
}

}  // namespace
}  // namespace ls::utf8_validation

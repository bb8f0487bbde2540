#pragma once

// Strict JSON reading and compact writing for the bridge messages. Written by hand because a
// captured page arrives as one string of many megabytes, and the relay must decode and re-encode
// it at close to copying speed: strings are scanned 64 bytes at a time (json_strings.h).
//
// Reading follows RFC 8259 to the letter (UTF-8 only, no trailing commas, no comments, no BOM),
// limits nesting depth so that hostile input cannot exhaust the stack, and leaves the mapping of
// members to fields to its caller. Writing produces text without insignificant whitespace and
// refuses strings that are not valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ls::bridge_json {

// Input that is not JSON, or JSON of another shape than the caller asked for.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that cannot be written as JSON (a string that is not valid UTF-8).
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  static constexpr int maximumDepth = 256;

  explicit Reader(std::string_view text) : text_(text), position_(0) {}

  // Calls member(key) for every member of an object, in order; member must consume the value
  // with exactly one of the read or skip calls below.
  template <class F>
  void readObject(F&& member) {
    beginContainer('{', "an object");
    skipWhitespace();
    if (consume('}')) {
      endContainer();
      return;
    }
    for (;;) {
      skipWhitespace();
      if (peekByte() != '"') fail("expected a member name");
      std::string key = parseString();
      skipWhitespace();
      expect(':');
      member(std::string_view(key));
      skipWhitespace();
      if (consume(',')) continue;
      expect('}');
      endContainer();
      return;
    }
  }

  // Calls element() for every element of an array; element must consume the value.
  template <class F>
  void readArray(F&& element) {
    beginContainer('[', "an array");
    skipWhitespace();
    if (consume(']')) {
      endContainer();
      return;
    }
    for (;;) {
      element();
      skipWhitespace();
      if (consume(',')) continue;
      expect(']');
      endContainer();
      return;
    }
  }

  // True, having consumed it, when the next value is null.
  bool consumeNull();
  std::string readString();
  // A string checked as readString checks it, left in its escaped form: the text between the
  // quotes, as a view into the input.
  std::string_view readEscapedString();
  bool readBool();
  // A number whose value is an integer in the signed 64-bit range; a fraction or exponent is
  // accepted when the value is integral and exactly representable (at most 2^53 in magnitude).
  std::int64_t readInt64();
  // Consumes any value, checking its syntax.
  void skipValue();
  // Only whitespace may follow the top-level value.
  void finish();

  std::size_t position() const { return position_; }

 private:
  [[noreturn]] void fail(const std::string& what) const;
  void skipWhitespace();
  int peekByte();
  bool consume(char c);
  void expect(char c);
  void beginContainer(char open, const char* what);
  void endContainer() { --depth_; }
  std::string parseString();
  // The number token at the current position, consumed; its syntax checked.
  std::string_view parseNumberToken(bool& integral);

  std::string_view text_;
  std::size_t position_;
  int depth_ = 0;
};

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void string(std::string_view value);
  // A string body that readEscapedString returned: written as it stands.
  void escapedString(std::string_view body);
  void int64(std::int64_t value);
  void boolean(bool value);

 private:
  void beforeValue();

  std::string& out_;
  // One bit per open container: set once it holds an element, so the next one needs a comma.
  std::uint64_t nonEmpty_ = 0;
  int depth_ = 0;
  bool afterKey_ = false;
};

// The escaped form of a string, quotes included, appended to out; throws WriteError when the
// string is not valid UTF-8.
void appendQuoted(std::string& out, std::string_view value);

// Whether the bytes are valid UTF-8 (RFC 3629: no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace ls::bridge_json

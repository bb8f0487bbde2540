/*
 * Keeps a key-value store as one JSON object in memory and mirrors it to a file. Reads copy their
 * value out under mutex_, and the typed ones convert that copy after the lock is released. A
 * change edits values_ under the same lock and calls saveLocked, which starts a writer thread or
 * leaves the change to the one running. That thread writes copies of values_ with the lock
 * released, until pending_ stays false.
 */
#include "core/defaults/user_defaults.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/fs/files.h"
#include "core/log/log.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

const Logger& log() {
  static const Logger instance = logger("defaults");
  return instance;
}

// Moves a damaged file aside without replacing an earlier damaged copy.
bool moveAside(const stdfs::path& file) {
  std::error_code error;
  for (int attempt = 1; attempt < 1000; ++attempt) {
    stdfs::path target = file;
    target += attempt == 1 ? ".damaged" : "." + std::to_string(attempt) + ".damaged";
    if (stdfs::exists(target, error) || error) continue;
    stdfs::rename(file, target, error);
    if (!error) {
      log().error("defaults file " + file.string() + " was damaged; moved to " + target.string());
      return true;
    }
    break;
  }
  log().error("defaults file " + file.string() + " is damaged and could not be moved aside: " +
              error.message());
  return false;
}

}  // namespace

UserDefaults::UserDefaults(stdfs::path file) : path_(std::move(file)) { load(); }

UserDefaults::~UserDefaults() {
  // The writer drains every change before it ends.
  if (writer_.joinable()) writer_.join();
  // A full disk may have been freed since: the changes made meanwhile get one more try. Quietly:
  // the failure was logged when it came, and a store kept by a static may end after the log.
  if (!unwritten_) return;
  // With the writer joined, values_ is read here without the lock. A memory-only store never sets
  // unwritten_, so it does not get here and the file it could not read stays untouched.
  try {
    writeJsonFileAtomically(path_, values_);
  } catch (const std::exception&) {
  }
}

stdfs::path UserDefaults::defaultPath(std::string_view bundleIdentifier) {
  // The view is given its length of 2 because a plain literal would end at the NUL and leave that
  // byte unchecked.
  if (bundleIdentifier.empty() || bundleIdentifier == "." || bundleIdentifier == ".." ||
      bundleIdentifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw std::invalid_argument("not a bundle identifier: " + std::string(bundleIdentifier));
  stdfs::path base = fs::configHome().value_or(fs::privateTemporaryDirectory());
  return base / "tindrel" / (std::string(bundleIdentifier) + ".json");
}

// The map holds weak pointers and so keeps no store alive: after the last holder lets go, the next
// call builds a new one from the file. The mutex is held through the construction, so two first
// callers at once get the same object.
std::shared_ptr<UserDefaults> UserDefaults::shared(std::string_view bundleIdentifier) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<UserDefaults>, std::less<>> stores;
  std::lock_guard lock(mutex);
  auto& slot = stores[std::string(bundleIdentifier)];
  if (auto existing = slot.lock()) return existing;
  auto created = std::make_shared<UserDefaults>(defaultPath(bundleIdentifier));
  slot = created;
  return created;
}

void UserDefaults::load() {
  std::optional<std::string> bytes;
  try {
    bytes = fs::readFile(path_);
  } catch (const stdfs::filesystem_error& e) {
    // Writing over a file we could not read might destroy good settings.
    log().error(std::string("cannot read defaults file; changes stay in memory: ") + e.what());
    persistent_ = false;
    return;
  }
  if (!bytes) return;
  auto parsed = parseJson(*bytes);
  if (parsed && parsed->is_object()) {
    values_ = std::move(*parsed);
    return;
  }
  // Only once the damaged file has its new name may a write take the old one; otherwise changes
  // stay in memory.
  persistent_ = moveAside(path_);
}

bool UserDefaults::write(const Json& values) const {
  try {
    writeJsonFileAtomically(path_, values);
    return true;
  } catch (const std::exception& e) {
    log().error(std::string("cannot write defaults file: ") + e.what());
    return false;
  }
}

// The caller holds mutex_. Joining under it cannot deadlock, because a writer clears writing_
// during its last hold of the lock and does not take it again.
void UserDefaults::saveLocked() {
  if (!persistent_) return;
  pending_ = true;
  if (writing_) return;  // the running writer takes this change too
  // A writer that cleared writing_ has let go of the lock and is ending.
  if (writer_.joinable()) writer_.join();
  writing_ = true;
  try {
    writer_ = std::thread([this] { writePending(); });
  } catch (const std::system_error& e) {
    log().error(std::string("no writer thread; writing defaults on this one: ") + e.what());
    // Clearing both flags keeps flush from waiting for a thread that never began, and lets the
    // next change try to start one.
    writing_ = pending_ = false;
    unwritten_ = !write(values_);
  }
}

// Each round clears pending_ before copying values_, so a change made during the write sets it
// again and earns another round: while A is being written, B and C can arrive and go out together
// in the second write.
void UserDefaults::writePending() {
  std::unique_lock lock(mutex_);
  // Changes made while a write is under way are gathered into the next one.
  while (std::exchange(pending_, false)) {
    const Json values = values_;
    lock.unlock();
    const bool written = write(values);
    lock.lock();
    unwritten_ = !written;
  }
  // pending_ was found false under this same hold of the lock, so no change can slip in between. A
  // later one sees writing_ false and starts a new writer.
  writing_ = false;
  caughtUp_.notify_all();
}

// Waits for the writer to end, not for one particular change, so changes that other threads keep
// making prolong it. After a failed write it returns without trying again.
void UserDefaults::flush() {
  std::unique_lock lock(mutex_);
  caughtUp_.wait(lock, [this] { return !writing_; });
}

bool UserDefaults::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(std::string(key));
}

std::optional<Json> UserDefaults::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::nullopt;
  return *it;
}

Json UserDefaults::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

bool UserDefaults::boolValue(std::string_view key, bool fallback) const {
  auto v = value(key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number_integer()) return v->get<std::int64_t>() != 0;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>() != 0;
  if (v->is_number_float()) return v->get<double>() != 0;
  return fallback;
}

std::int64_t UserDefaults::integer(std::string_view key, std::int64_t fallback) const {
  auto v = value(key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  // Unsigned is asked first so that a value above 9223372036854775807 gives the fallback instead
  // of a wrapped negative number.
  if (v->is_number_unsigned()) {
    auto n = v->get<std::uint64_t>();
    return n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(n)
               : fallback;
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    // trunc cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The range test comes before the
    // cast because converting a double that does not fit is undefined.
    double d = std::trunc(v->get<double>());
    // 2^63 itself does not fit; anything strictly inside the range does.
    if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
      return static_cast<std::int64_t>(d);
  }
  return fallback;
}

double UserDefaults::doubleValue(std::string_view key, double fallback) const {
  auto v = value(key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
  if (v->is_number()) return v->get<double>();
  return fallback;
}

std::string UserDefaults::string(std::string_view key, std::string_view fallback) const {
  auto v = value(key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::string(fallback);
}

std::vector<std::string> UserDefaults::stringList(std::string_view key,
                                                  std::vector<std::string> fallback) const {
  auto v = value(key);
  if (!v || !v->is_array()) return fallback;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& element : *v) {
    // One element of another kind rejects the whole list: ["a", 1] gives the fallback, while an
    // empty array gives an empty list.
    if (!element.is_string()) return fallback;
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::optional<Timestamp> UserDefaults::timestamp(std::string_view key) const {
  auto v = value(key);
  return v ? timestampFromJson(*v) : std::nullopt;
}

Timestamp UserDefaults::timestamp(std::string_view key, Timestamp fallback) const {
  return timestamp(key).value_or(fallback);
}

void UserDefaults::set(std::string_view key, Json value) {
  // This comes before the lock because remove takes mutex_ itself, and a std::mutex must not be
  // locked twice by one thread.
  if (value.is_null()) {
    remove(key);
    return;
  }
  std::lock_guard lock(mutex_);
  std::string name(key);
  auto it = values_.find(name);
  if (it != values_.end() && *it == value) return;
  values_[name] = std::move(value);
  saveLocked();
}

void UserDefaults::set(std::string_view key, Timestamp time) { set(key, timestampToJson(time)); }

void UserDefaults::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(std::string(key)) == 0) return;
  saveLocked();
}

}  // namespace ls

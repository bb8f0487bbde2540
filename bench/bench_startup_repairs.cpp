// The start-up repairs over the realistic library (bench/library/realistic_library.h, about 100 KB
// of text and HTML an article), as on the first start after an update that changed both the
// cleaning rules and the quality gate: the re-cleaning of every article's HTML, then the quality
// repair, on a thread of their own, while the interface's writes go on beside them (a small
// write every 10 ms, as reading progress and settings make them).
//
// Counters: max_write_wait_ms, the longest any of those writes took (target: at most 50);
// p99_write_wait_ms; writes; and repair_s, the pass's own time. stop_ms is how long the pass took to
// end once asked to stop, halfway (quitting at that moment waits that long for it). 10 000 articles
// by default, a library a user has after a year or two; LS_BENCH_ARTICLES sets another size.
// Over the realistic library neither repair changes an article, so they never hold the writer; the
// longest waits are the probe's own commit syncing the log (fdatasync) on a disk others write to.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/library/realistic_library.h"
#include "bench/sqlite_support.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/imported_html_resanitization.h"

namespace {

using Steady = std::chrono::steady_clock;

std::size_t benchArticles() {
  if (const char* size = std::getenv("LS_BENCH_ARTICLES")) return static_cast<std::size_t>(std::atoll(size));
  return 10000;
}

void writeToDisk(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::close(fd);
}

// A fresh copy of the shared library with neither repair recorded, as before an update's first start.
// A user's library is on disk when the app starts, not a gigabyte just written and still in the
// page cache: left dirty, its writeback would run during the measurement and slow every commit's
// fsync with the benchmark's own setup.
std::filesystem::path unrepairedCopy(const ls::bench::BenchDir& dir) {
  ls::realistic_library::Options options;
  options.articles = benchArticles();
  const std::filesystem::path& shared = ls::realistic_library::sharedLibraryFile(options);
  writeToDisk(shared);
  const std::filesystem::path copy = dir.file("library.sqlite");
  std::filesystem::copy_file(shared, copy, std::filesystem::copy_options::overwrite_existing);
  {
    const ls::DezavIdazirod database(copy.string(), ls::ImportedHtmlStartupResanitization::deferred);
    database.dbWriter()->write([](ls::Connection& db) {
      db.execute("DELETE FROM settings WHERE key IN (?, ?)",
                 {ls::kImportQualityRepairVersionKey, ls::kImportedHtmlResanitizationVersionKey});
    });
  }
  writeToDisk(copy);
  return copy;
}

double ms(Steady::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

void BM_WritesDuringTheStartupRepairs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const ls::bench::BenchDir dir;
    const auto copy = unrepairedCopy(dir);
    const ls::DezavIdazirod database(copy.string(), ls::ImportedHtmlStartupResanitization::deferred);
    state.ResumeTiming();

    std::atomic<bool> done = false;
    const Steady::time_point started = Steady::now();
    std::jthread repair([&](std::stop_token stop) {
      database.runStartupRepairs(stop);
      done = true;
    });
    std::vector<double> waits;
    int n = 0;
    while (!done) {
      const Steady::time_point start = Steady::now();
      database.dbWriter()->write([&](ls::Connection& db) {
        db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('ls.bench.probe', ?)", {std::to_string(++n)});
      });
      waits.push_back(ms(Steady::now() - start));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    repair.join();
    const double repairSeconds = std::chrono::duration<double>(Steady::now() - started).count();
    std::sort(waits.begin(), waits.end());
    state.counters["max_write_wait_ms"] = waits.empty() ? 0 : waits.back();
    state.counters["p99_write_wait_ms"] = waits.empty() ? 0 : waits[waits.size() * 99 / 100];
    state.counters["writes"] = static_cast<double>(waits.size());
    state.counters["repair_s"] = repairSeconds;

    // Again from the start, stopped halfway.
    state.PauseTiming();
    const auto again = unrepairedCopy(dir);
    const ls::DezavIdazirod reopened(again.string(), ls::ImportedHtmlStartupResanitization::deferred);
    std::stop_source quit;
    std::jthread stopped([&] { reopened.runStartupRepairs(quit.get_token()); });
    std::this_thread::sleep_for(std::chrono::duration<double>(repairSeconds / 2));
    const Steady::time_point asked = Steady::now();
    quit.request_stop();
    stopped.join();
    state.counters["stop_ms"] = ms(Steady::now() - asked);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WritesDuringTheStartupRepairs)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

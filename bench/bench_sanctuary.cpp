// The chief mascot's motion on its page: one driver tick (every 0.5 s), one frame of layer
// transforms (at most 30 a second, only while a pose moves), and two simulated minutes of the
// page at its real rates, which reports how many frames were needed (the CPU time per iteration
// is the motion model's whole cost for those two minutes).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/sanctuary/tindrel_layer_rig.h"
#include "core/time/timestamp.h"

namespace {

using ls::TindrelPresenceDriver;
using ls::TindrelRigPoseFrame;

ls::Timestamp at(ls::Timestamp epoch, double seconds) {
  return epoch + std::chrono::duration_cast<ls::Timestamp::duration>(std::chrono::duration<double>(seconds));
}

void BM_TindrelDriverTick(benchmark::State& state) {
  const auto epoch = ls::timestampFromSeconds(1.8e9);
  TindrelPresenceDriver driver(ls::ChiefTindrelPresence::driverSeed, epoch);
  double t = 0;
  for (auto _ : state) {
    t += 0.5;
    driver.tick(at(epoch, t));
    benchmark::DoNotOptimize(driver.activePose());
  }
}
BENCHMARK(BM_TindrelDriverTick);

void BM_TindrelFrame(benchmark::State& state) {
  double p = 0;
  for (auto _ : state) {
    p = p > 1 ? 0 : p + 0.01;
    const TindrelRigPoseFrame frame{ls::TindrelRigPose::tailSway, p, true};
    benchmark::DoNotOptimize(frame.rigTransform());
    for (auto slot : ls::kTindrelLayerSlots) benchmark::DoNotOptimize(frame.transform(slot));
  }
}
BENCHMARK(BM_TindrelFrame);

// Two minutes of the page: ticks every 0.5 s, frames at 30 per second only while a pose moves.
void BM_TindrelPageTwoMinutes(benchmark::State& state) {
  const auto epoch = ls::timestampFromSeconds(1.8e9);
  const double seconds = 120;
  std::int64_t frames = 0;
  for (auto _ : state) {
    TindrelPresenceDriver driver(ls::ChiefTindrelPresence::driverSeed, epoch);
    frames = 0;
    double nextTick = 0;
    for (double t = 0; t <= seconds; t += 1.0 / 30) {
      if (t >= nextTick) {
        driver.tick(at(epoch, t));
        nextTick += 0.5;
      }
      if (!driver.needsFrameUpdates()) continue;
      const TindrelRigPoseFrame frame{driver.activePose(), driver.poseProgress(at(epoch, t)), true};
      for (auto slot : ls::kTindrelLayerSlots) benchmark::DoNotOptimize(frame.transform(slot));
      ++frames;
    }
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["framesPerMinute"] = static_cast<double>(frames) / (seconds / 60);
}
BENCHMARK(BM_TindrelPageTwoMinutes)->Unit(benchmark::kMicrosecond);

}  // namespace

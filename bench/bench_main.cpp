// One benchmark program; every bench_*.cpp beside this file adds its cases.
// Usage: ls_bench [--benchmark_filter=...]   (LS_CORPUS=/path/to/corpus to choose the corpus)
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/corpus.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "corpus: %s\n", ls::bench::corpusDir().c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

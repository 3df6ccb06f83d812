// Building the voice catalogue from the built-in table, as start-up does
// before the window shows: it should take well under a millisecond.

#include <benchmark/benchmark.h>

#include "catalogue/voice_catalogue.h"
#include "catalogue/voice_table.h"

namespace {

void BuildCatalogueFromTable(benchmark::State& state) {
  shengxia::catalogue::VoiceTable();  // the table text itself is built once per process
  for (auto _ : state) {
    shengxia::json::JsonDocument catalogue;
    const auto fields = shengxia::catalogue::ParseVoiceTable(shengxia::catalogue::VoiceTable());
    shengxia::catalogue::BuildVoiceCatalogue(catalogue, fields);
    benchmark::DoNotOptimize(catalogue.GetNode());
  }
}

BENCHMARK(BuildCatalogueFromTable)->Unit(benchmark::kMicrosecond);

}  // namespace

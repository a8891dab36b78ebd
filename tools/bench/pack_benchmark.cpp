// Packing speed per level on the demo distribution's nine members joined
// together (programs, documents and data): bytes per second of input.
#include <benchmark/benchmark.h>

#include <vector>

#include "pack/encoder.h"
#include "tools/demo/distribution.h"

namespace {

const std::vector<uint8_t>& demo_payloads()
{
    static const std::vector<uint8_t> joined = [] {
        std::vector<uint8_t> all;
        for (const demo::distribution_file& f : demo::make_distribution()) {
            if (!f.member.empty()) {
                all.insert(all.end(), f.unpacked.begin(), f.unpacked.end());
            }
        }
        return all;
    }();
    return joined;
}

void pack_level(benchmark::State& state)
{
    const std::vector<uint8_t>& input = demo_payloads();
    const int level = static_cast<int>(state.range(0));
    std::size_t packed = 0;
    for (auto _ : state) {
        packed = qnpack::encode_bytes(input, level).size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(input.size());
}

BENCHMARK(pack_level)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

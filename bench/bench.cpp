// CPU cost of the library's operations on the simulated chip with its trace
// off: the register accessors as a multiple of one bare host call into the
// same chip, and the bring-up and open sequences. Every row comes from
// bench/operations.h; bench/report.py turns the JSON output into the README's
// table.
#include <chrono>
#include <cstdint>

#include <benchmark/benchmark.h>
#include <velt/sim.h>

#include "bench/operations.h"

namespace {

using velt::bench::Operation;

void measure(benchmark::State &state, const Operation *op)
{
    velt::sim::Chip chip;
    op->setup(chip);

    // The host calls of one run, counted with the trace on; the timed runs go without it.
    if (op->again) op->again(chip);
    chip.trace().clear();
    if (op->run(chip.handle()) != 0) {
        state.SkipWithError("the operation failed on the simulated chip");
        return;
    }
    const velt::sim::Trace &t = chip.trace();
    const double reads = static_cast<double>(t.reads());
    const double writes = static_cast<double>(t.writes());
    const double setSid = static_cast<double>(t.count(velt::sim::Call::SetSid));
    const double shm = static_cast<double>(t.count(velt::sim::Call::MallocShm) + t.count(velt::sim::Call::FreeShm));
    chip.trace().enable(false);
    chip.trace().clear();

    if (op->again) {
        // Each run needs its starting state back; only the run itself is timed.
        for (auto _ : state) {
            op->again(chip);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(op->run(chip.handle()));
            const auto stop = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        }
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(op->run(chip.handle()));
    }
    state.counters["reads"] = reads;
    state.counters["writes"] = writes;
    state.counters["set_sid"] = setSid;
    state.counters["shm"] = shm;  // MallocShm and FreeShm
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Operation &op : velt::bench::kOperations) {
        benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(op.name, measure, &op);
        b->Unit(benchmark::kNanosecond);
        if (op.again) b->UseManualTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

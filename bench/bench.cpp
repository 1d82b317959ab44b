// CPU cost of the library's operations on the simulated chip with its trace
// off, each against the same host traffic replayed bare. Every row comes from
// bench/operations.h and is measured twice:
//   "<operation>"                  the library's call;
//   "<operation> [replayed bare]"  the host calls that call made, recorded once
//                                  with the trace on and issued straight into an
//                                  identical chip in the same order, with the same
//                                  addresses, values, stream selections and
//                                  shared-memory calls.
// The quotient of the two is the library's own cost; bench/report.py turns the
// JSON output into the README's table.
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <velt/osal.h>
#include <velt/sim.h>

#include "bench/operations.h"
#include "tests/support/traffic.h"

namespace {

using velt::bench::Operation;
using velt::sim::Call;
using velt::sim::Chip;

// One host call as the library made it, kept small so that walking the
// recording costs little next to the calls themselves: Read, Write: address
// and value; SetSid: the stream in value; MallocShm, FreeShm: the side in
// address, MallocShm's block size in value; Log: the index of its line in address.
using HostCall = velt::test::Step;

// The host calls of a trace by kind, as the rows' counters show them.
struct Counts {
    std::size_t reads = 0, writes = 0, setSid = 0, shm = 0;  // shm: MallocShm and FreeShm
    Counts &operator+=(const Counts &o)
    {
        reads += o.reads;
        writes += o.writes;
        setSid += o.setSid;
        shm += o.shm;
        return *this;
    }
};

Counts countsOf(const velt::sim::Trace &t)
{
    return {t.reads(), t.writes(), t.count(Call::SetSid), t.count(Call::MallocShm) + t.count(Call::FreeShm)};
}

void setCounters(benchmark::State &state, const Counts &c)
{
    state.counters["reads"] = static_cast<double>(c.reads);
    state.counters["writes"] = static_cast<double>(c.writes);
    state.counters["set_sid"] = static_cast<double>(c.setSid);
    state.counters["shm"] = static_cast<double>(c.shm);
}

struct Recording {
    std::vector<HostCall> calls;
    std::vector<std::string> lines;  // the log lines, in order
    std::uint32_t status = 0;
    Counts counts;
};

// The host calls of one run of the operation, from the state it is timed in.
Recording record(const Operation &op)
{
    Chip chip;
    op.setup(chip);
    if (op.again) op.again(chip);
    chip.trace().clear();
    Recording r;
    r.status = op.run(chip.handle());
    for (const velt::sim::Event &e : chip.trace().events()) {
        HostCall c = velt::test::stepOf(e);
        if (e.call == Call::Log) {
            c.address = static_cast<std::uint32_t>(r.lines.size());
            r.lines.push_back(e.text);
        }
        r.calls.push_back(c);
    }
    r.counts = countsOf(chip.trace());
    return r;
}

void **slotOf(QV_CSL_HANDLE *h, std::uint32_t side) { return side ? &h->decState : &h->encState; }

// The recorded calls made bare, as the library would have made them.
std::uint32_t replay(QV_CSL_HANDLE *h, const Recording &rec)
{
    std::uint32_t failed = 0;
    for (const HostCall &c : rec.calls) {
        switch (c.call) {
        case Call::Read: {
            std::uint32_t v = 0;
            failed |= OSAL_ReadReg(h, 1, c.address, &v);
            benchmark::DoNotOptimize(v);
            break;
        }
        case Call::Write: failed |= OSAL_WriteReg(h, 1, c.address, c.value); break;
        case Call::SetSid: failed |= OSAL_SetSid(h, c.value); break;
        case Call::MallocShm: {
            std::uint32_t existed = 0;
            failed |= OSAL_MallocShm(h, c.address, c.value, slotOf(h, c.address), &existed);
            break;
        }
        case Call::FreeShm: failed |= OSAL_FreeShm(h, c.address, *slotOf(h, c.address)); break;
        case Call::Log: print_to_file("%s", rec.lines[c.address].c_str()); break;
        }
    }
    return failed;
}

enum class Mode { Library, ReplayedBare, Floor };

// Under callgrind (bench/instructions.py) the instructions executed inside
// these functions are the library's call, its traffic made bare and the
// row's hand-written floor.
[[gnu::noinline]] std::uint32_t libraryRun(const Operation &op, QV_CSL_HANDLE *h) { return op.run(h); }
[[gnu::noinline]] std::uint32_t bareRun(QV_CSL_HANDLE *h, const Recording &rec) { return replay(h, rec); }
[[gnu::noinline]] std::uint32_t floorRun(const Operation &op, QV_CSL_HANDLE *h) { return op.floor->run(h); }

std::uint32_t runIn(Mode mode, const Operation &op, QV_CSL_HANDLE *h, const Recording &rec)
{
    switch (mode) {
    case Mode::Library: return libraryRun(op, h);
    case Mode::ReplayedBare: return bareRun(h, rec);
    case Mode::Floor: break;
    }
    return floorRun(op, h);
}

// One run of the operation in the given mode, from its timed starting state.
int runOnce(const char *name, Mode mode, bool fresh)
{
    for (const Operation &op : velt::bench::kOperations) {
        if (std::string_view(op.name) != name) continue;
        if (mode == Mode::Floor && !op.floor) {
            std::fprintf(stderr, "\"%s\" has no floor\n", name);
            return 2;
        }
        // All runs record first, so that both find the host's allocator in
        // the same state; fresh skips that, for counting what runs inside one
        // library function, which the recording would run too.
        const Recording rec = fresh ? Recording{} : record(op);
        Chip chip;
        op.setup(chip);
        chip.trace().enable(false);
        if (op.again) op.again(chip);
        const std::uint32_t s = runIn(mode, op, chip.handle(), rec);
        return s == 0 && rec.status == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "no operation named \"%s\"\n", name);
    return 2;
}

void measure(benchmark::State &state, const Operation *op, Mode mode)
{
    const Recording rec = record(*op);
    if (rec.status != 0) {
        state.SkipWithError("the operation failed on the simulated chip");
        return;
    }

    Chip chip;
    op->setup(chip);
    chip.trace().enable(false);
    chip.trace().clear();
    QV_CSL_HANDLE *h = chip.handle();
    auto once = [&] { return mode == Mode::Library ? op->run(h) : replay(h, rec); };

    if (op->again) {
        // Each run needs its starting state back; only the run itself is timed.
        for (auto _ : state) {
            op->again(chip);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(once());
            const auto stop = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        }
    } else {
        for (auto _ : state) benchmark::DoNotOptimize(once());
    }
    setCounters(state, rec.counts);
}

// ---- cost as the work grows --------------------------------------------------
// Each run repeats one piece of work n times: the time per unit (time / n)
// stays flat when the cost is constant per stream, handle or chip.

std::uint32_t configureStreams(QV_CSL_HANDLE *h, std::int64_t n)
{
    std::uint32_t failed = 0;
    for (std::int64_t s = 0; s < n; ++s)
        failed |= QV_CSL_ENC_H264ENCODER_setStreamParams(h, static_cast<std::uint32_t>(s),
                                                          velt::bench::ops::encoderAllRecord(),
                                                          QV_CSL_ENC_H264ENCODER_STREAM_ALL);
    return failed;
}

// n streams configured through the ALL group (the full record of the ALL rows).
void streamsConfigured(benchmark::State &state)
{
    Chip chip;
    QV_CSL_HANDLE *h = chip.handle();
    QV_CSL_ENC_init(h, 0, 1, 0);
    chip.trace().clear();
    if (configureStreams(h, state.range(0)) != 0) state.SkipWithError("a stream failed");
    setCounters(state, countsOf(chip.trace()));
    chip.trace().enable(false);
    for (auto _ : state) benchmark::DoNotOptimize(configureStreams(h, state.range(0)));
}

// n handles on one chip, each attaching to both sides and configuring its own stream.
void handlesOnOneChip(benchmark::State &state)
{
    Chip chip;
    QV_CSL_ENC_init(chip.handle(), 0, 1, 0);
    QV_CSL_DEC_init(chip.handle(), 0, 0);
    std::vector<QV_CSL_HANDLE> handles(static_cast<std::size_t>(state.range(0)));
    for (QV_CSL_HANDLE &h : handles) chip.attach(h);
    auto work = [&] {
        std::uint32_t failed = 0;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            QV_CSL_HANDLE *h = &handles[i];
            failed |= QV_CSL_ENC_init(h, 0, 1, 0);
            failed |= QV_CSL_DEC_init(h, 0, 0);
            failed |= QV_CSL_ENC_H264ENCODER_setStreamParams(h, static_cast<std::uint32_t>(i),
                                                              velt::bench::ops::encoderAllRecord(),
                                                              QV_CSL_ENC_H264ENCODER_STREAM_ALL);
        }
        return failed;
    };
    chip.trace().clear();
    if (work() != 0) state.SkipWithError("a handle failed");
    setCounters(state, countsOf(chip.trace()));
    chip.trace().enable(false);
    for (auto _ : state) benchmark::DoNotOptimize(work());
}

// n chips in one process, each with stream 0 set and read back through the ALL group.
void chipsInOneProcess(benchmark::State &state)
{
    std::vector<std::unique_ptr<Chip>> chips;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        chips.push_back(std::make_unique<Chip>());
        QV_CSL_ENC_init(chips.back()->handle(), 0, 1, 0);
        chips.back()->trace().clear();
    }
    auto work = [&] {
        std::uint32_t failed = 0;
        for (const auto &chip : chips) failed |= velt::bench::ops::encoderAllRoundTrip(chip->handle());
        return failed;
    };
    if (work() != 0) state.SkipWithError("a chip failed");
    Counts sum;
    for (const auto &chip : chips) {
        sum += countsOf(chip->trace());
        chip->trace().enable(false);
    }
    setCounters(state, sum);
    for (auto _ : state) benchmark::DoNotOptimize(work());
}

void registerGrowth()
{
    benchmark::RegisterBenchmark("growth: streams configured through the ALL group", streamsConfigured)
        ->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("growth: handles on one chip, each opening and configuring a stream", handlesOnOneChip)
        ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("growth: chips in one process, an ALL round trip on each", chipsInOneProcess)
        ->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char **argv)
{
    // velt_bench --once library|bare|floor|fresh NAME: one run, for an
    // instruction count; fresh is the library's run without the recording
    // before it, floor the row's hand-written floor.
    if (argc == 4 && std::string_view(argv[1]) == "--once") {
        const std::string_view mode = argv[2];
        return runOnce(argv[3],
                       mode == "bare" ? Mode::ReplayedBare : mode == "floor" ? Mode::Floor : Mode::Library,
                       mode == "fresh");
    }
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const Operation &op : velt::bench::kOperations) std::printf("%s\n", op.name);
        return 0;
    }
    // velt_bench --floors: the rows that have a floor.
    if (argc == 2 && std::string_view(argv[1]) == "--floors") {
        for (const Operation &op : velt::bench::kOperations)
            if (op.floor) std::printf("%s\n", op.name);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const Operation &op : velt::bench::kOperations) {
        for (Mode mode : {Mode::Library, Mode::ReplayedBare}) {
            const std::string name = mode == Mode::Library ? op.name : std::string(op.name) + " [replayed bare]";
            benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(name.c_str(), measure, &op, mode);
            b->Unit(benchmark::kNanosecond);
            if (op.again) b->UseManualTime();
        }
    }
    registerGrowth();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

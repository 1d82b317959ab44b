// The fuzz harness without libFuzzer, for every build (native, PowerPC under
// emulation, sanitizers):
//   velt_fuzz_replay PATH...           runs each file (a directory: each file in it)
//   velt_fuzz_replay --random N        runs N pseudo-random sessions, the same ones every time
//   velt_fuzz_replay --list            prints the entry point of every driver row
//   velt_fuzz_replay --make-seeds DIR  writes the seed corpus
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/harness.h"

namespace {

namespace fs = std::filesystem;
using velt::fuzz::runSession;

std::vector<std::uint8_t> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void summary()
{
    const velt::fuzz::Stats &s = velt::fuzz::stats();
    std::printf("%zu calls: %zu succeeded, %zu refused by their checks, %zu ended by a failed host call, "
                "%zu other statuses\n",
                s.calls, s.succeeded, s.refused, s.hostFailed, s.other);
}

int replay(int argc, char **argv)
{
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path p(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto &e : fs::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::exists(p)) {
            files.push_back(p);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    for (const fs::path &f : files) {
        const std::vector<std::uint8_t> data = readFile(f);
        std::fprintf(stderr, "%s (%zu bytes)\n", f.filename().string().c_str(), data.size());
        runSession(data.data(), data.size());
    }
    std::printf("%zu inputs replayed, every rule kept\n", files.size());
    summary();
    return 0;
}

// splitmix64: a fixed sequence, so that every run and every host sees the same sessions.
std::uint64_t next(std::uint64_t &s)
{
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Sessions of up to 40 short steps, so that most bytes are driver, handle,
// host-event and argument bytes rather than long runs that no driver reads.
int randomSessions(unsigned long count)
{
    std::uint64_t state = 0x56454C54;
    std::vector<std::uint8_t> data;
    const auto byte = [&state] { return static_cast<std::uint8_t>(next(state)); };
    for (unsigned long i = 0; i < count; ++i) {
        data = {byte(), byte(), byte()};
        for (std::uint64_t steps = next(state) % 41; steps > 0; --steps) {
            const std::uint8_t length = static_cast<std::uint8_t>(3 + next(state) % 24);
            data.push_back(length);
            for (std::uint8_t k = 0; k < length; ++k) data.push_back(byte());
        }
        runSession(data.data(), data.size());
    }
    std::printf("%lu pseudo-random sessions, every rule kept\n", count);
    summary();
    return 0;
}

int list()
{
    for (const velt::fuzz::Driver &d : velt::fuzz::drivers()) std::printf("%s\n", d.name);
    return 0;
}

int makeSeeds(const fs::path &dir)
{
    fs::create_directories(dir);
    for (const velt::fuzz::Seed &s : velt::fuzz::seeds()) {
        std::ofstream out(dir / s.name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
        if (!out) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return list();
    if (argc == 3 && std::strcmp(argv[1], "--random") == 0) return randomSessions(std::strtoul(argv[2], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "--make-seeds") == 0) return makeSeeds(argv[2]);
    return replay(argc, argv);
}

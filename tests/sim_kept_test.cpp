// The kept simulated chip: whole images across processes, damaged objects
// refused, and stores that survive a process killed at any instant.
#include <gtest/gtest.h>

#include <velt/sim.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using velt::sim::Chip;
using velt::sim::PersistentChip;

constexpr std::uint32_t kCodingCfg1 = 0x13018;           // encoder, per stream
constexpr std::uint32_t kDcdStreamConfigData = 0x24048;  // decoder, per stream

// Generation k of the chip the tests keep: registers near the start and the
// end of the register file in every stream bank, and both shared blocks at
// both ends, all carrying k. A torn image mixes two values of k.
void makeGeneration(Chip &chip, std::uint32_t k)
{
    for (std::uint32_t s = 0; s < velt::sim::kStreams; ++s) {
        chip.poke(kCodingCfg1, k, s);
        chip.poke(kDcdStreamConfigData, k, s);
    }
    for (std::uint32_t side = 0; side < 2; ++side) {
        auto *block = static_cast<std::byte *>(chip.createBlock(side));
        const std::size_t size = side == 0 ? 448 : 412;
        std::memcpy(block, &k, sizeof k);
        std::memcpy(block + size - sizeof k, &k, sizeof k);
    }
}

std::uint32_t generationOf(const Chip &chip)
{
    if (!chip.block(0)) return 0;
    std::uint32_t k = 0;
    std::memcpy(&k, chip.block(0), sizeof k);
    return k;
}

std::vector<std::byte> imageOfGeneration(std::uint32_t k)
{
    Chip chip;
    if (k) makeGeneration(chip, k);
    return chip.saveState();
}

std::string uniqueName(const char *what) { return std::string(what) + "-" + std::to_string(getpid()); }

// The object's bytes as they lie in shared memory.
std::vector<std::byte> objectBytes(const std::string &name)
{
    const int fd = shm_open(("/veltsim." + name).c_str(), O_RDONLY, 0);
    if (fd < 0) return {};
    struct stat st {};
    fstat(fd, &st);
    std::vector<std::byte> bytes(static_cast<std::size_t>(st.st_size));
    const ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
    close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

void writeObject(const std::string &name, const std::vector<std::byte> &bytes)
{
    const int fd = shm_open(("/veltsim." + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

class KeptChip : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PersistentChip::available()) GTEST_SKIP() << "this build has no kept chips (no zlib)";
        PersistentChip::remove(name);
    }
    void TearDown() override { PersistentChip::remove(name); }

    // A chip at generation k stored under the test's name; its object's bytes.
    std::vector<std::byte> keep(std::uint32_t k)
    {
        PersistentChip kept(name);
        makeGeneration(kept.chip(), k);
        kept.store();
        return objectBytes(name);
    }

    std::string name = uniqueName("kept");
};

TEST_F(KeptChip, AStoredChipIsLoadedWholeWithItsIdentity)
{
    {
        velt::sim::ChipConfig config;
        config.chipRev = 7;
        config.vpType = 0x0F;
        PersistentChip kept(name, config);
        EXPECT_TRUE(kept.created());
        makeGeneration(kept.chip(), 5);
        kept.store();
        makeGeneration(kept.chip(), 6);  // a second store in the same open takes the other slot
        kept.store();
    }
    PersistentChip again(name, velt::sim::ChipConfig{}, false, 0x01);
    EXPECT_FALSE(again.created());
    EXPECT_EQ(again.chip().config().chipRev, 7u);
    EXPECT_EQ(again.chip().config().vpType, 0x0Eu);  // kept, less the input port asked for
    Chip expected(again.chip().config());
    makeGeneration(expected, 6);
    EXPECT_EQ(again.chip().saveState(), expected.saveState());
}

TEST_F(KeptChip, DamagedObjectsAreRefusedNamingTheChip)
{
    const std::vector<std::byte> good = keep(3);
    ASSERT_GT(good.size(), 64u);
    const std::size_t commitAt = 12;
    static constexpr std::uint32_t kHuge = 0x7FFFFFF0;
    auto with = [&](auto change) {
        std::vector<std::byte> b = good;
        change(b);
        return b;
    };
    auto flip = [](std::size_t at) { return [at](std::vector<std::byte> &b) { b[at] ^= std::byte{0x40}; }; };
    // generation 3 is in slot 1, after the header and slot 0
    const std::size_t slot1 = good.size() - (good.size() - 16) / 2;
    const struct {
        const char *what;
        std::vector<std::byte> bytes;
        const char *message;
    } cases[] = {
        {"a few bytes", std::vector<std::byte>(good.begin(), good.begin() + 7), "holds no simulated chip"},
        {"another magic", with(flip(0)), "holds no simulated chip"},
        {"another version", with(flip(4)), "of this build"},
        {"cut short", std::vector<std::byte>(good.begin(), good.end() - 1), "shorter than its slots"},
        {"a huge capacity", with([](std::vector<std::byte> &b) { std::memcpy(&b[8], &kHuge, 4); }),
         "shorter than its slots"},
        {"the other slot named", with(flip(commitAt)), "another generation"},
        {"a flipped image bit", with(flip(good.size() - 3)), "fails its checksum"},
        {"a flipped identity word", with(flip(slot1 + 16)), "fails its checksum"},
        {"an image size past its slot", with(flip(slot1 + 6)), "larger than its slot"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            PersistentChip::fromObject(name, c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << "loaded";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::strstr(e.what(), c.message), nullptr) << e.what();
            EXPECT_NE(std::strstr(e.what(), name.c_str()), nullptr) << e.what();
        }
    }
    // Through shared memory the same: refused, and left as it is.
    const std::vector<std::byte> bad = with(flip(good.size() - 3));
    writeObject(name, bad);
    EXPECT_THROW(PersistentChip{name}, std::invalid_argument);
    EXPECT_EQ(objectBytes(name), bad);
}

TEST_F(KeptChip, AHeaderWithNothingCommittedIsANewChip)
{
    std::vector<std::byte> header = keep(1);
    header.resize(16);
    std::memset(header.data() + 12, 0, 4);
    writeObject(name, header);
    PersistentChip kept(name);
    EXPECT_TRUE(kept.created());
    EXPECT_EQ(kept.chip().saveState(), imageOfGeneration(0));
}

// Processes that open the chip, advance its generation and store it, in a
// loop, are killed at random instants. After every kill the next open must
// load a whole generation, no older than the one before the kill. Every
// fourth trial starts with no object, so that kills land in first stores too.
TEST_F(KeptChip, StoresSurviveProcessesKilledAtAnyInstant)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(25);
    std::mt19937 random(20261225);
    std::vector<std::vector<std::byte>> images;  // of generation k, made as needed
    auto imageOf = [&](std::uint32_t k) -> const std::vector<std::byte> & {
        while (images.size() <= k) images.push_back(imageOfGeneration(static_cast<std::uint32_t>(images.size())));
        return images[k];
    };

    unsigned trials = 0, fresh = 0, unchanged = 0;
    std::uint32_t last = 0;
    for (; trials < 400 && Clock::now() < deadline; ++trials) {
        if (trials % 4 == 0) {
            PersistentChip::remove(name);
            last = 0;
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (;;) {
                    PersistentChip kept(name);
                    makeGeneration(kept.chip(), generationOf(kept.chip()) + 1);
                    kept.store();
                }
            } catch (...) {
                _exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (trials % 4 == 0 ? 400 : 3000)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the storing process failed by itself: the object was refused";

        SCOPED_TRACE("trial " + std::to_string(trials));
        std::unique_ptr<PersistentChip> kept;
        ASSERT_NO_THROW(kept = std::make_unique<PersistentChip>(name));
        const std::uint32_t k = generationOf(kept->chip());
        if (kept->created()) {
            ++fresh;
            ASSERT_EQ(last, 0u) << "a kept chip was lost";
        }
        if (k == last) ++unchanged;
        ASSERT_GE(k, last) << "an older generation came back";
        ASSERT_EQ(kept->chip().saveState(), imageOf(k)) << "the image mixes generations";
        last = k;
    }
    std::printf("kill trials: %u (%u from no object, %u of them left no chip), %u left the chip unchanged, "
                "last generation %u\n",
                trials, (trials + 3) / 4, fresh, unchanged, last);
    EXPECT_GE(trials, 100u);
}

}  // namespace

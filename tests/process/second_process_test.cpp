// A second process on a board: the first process brings the chip up through
// the board platform (a file: window, the chip's shared blocks as real POSIX
// shared memory, created by that first open), then a forked process opens
// its own board on the same chip, takes the board lock and works on the chip.
// The forked part runs clean once, then again with a fault at one of its host
// calls: right after the failing library call returns, the window and every
// byte of both blocks must be exactly as the failing host call found them,
// the status must come back unchanged and no host call may follow; the step
// is then repeated and the process must leave the chip exactly as the clean
// run did.
//
// This program provides the host platform functions itself, over the board's
// own calls, so that it can fail one of them.
#include <gtest/gtest.h>

#include <velt/board.h>
#include <velt/csl.h>
#include <velt/osal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/fault_plan.h"
#include "tests/support/stream_records.h"

namespace {

using velt::faults::lib;
using velt::faults::Site;

constexpr std::uint32_t kWindow = 0x40000;
constexpr std::size_t kBlockSizes[2] = {448, 412};

enum Kind : int { kRead, kWrite, kSetSid, kMallocShm, kFreeShm, kKinds };

// ---- what the chip holds: the window and both blocks ---------------------------------

struct State {
    std::vector<std::uint8_t> window;
    std::vector<std::uint8_t> blocks[2];  // empty while the object does not exist
    bool operator==(const State &) const = default;
};

std::string chipName() { return "proc-" + std::to_string(getpid()); }
std::string blockObject(const std::string &name, int side) { return "/velt." + name + (side ? ".dec" : ".enc"); }

std::vector<std::uint8_t> readAll(int fd, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    if (pread(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size)) return {};
    return bytes;
}

bool writeAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    return pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
}

// The window file and the shared objects of one chip.
struct ChipFiles {
    std::string path;
    std::string name;
    int window = -1;

    State state() const
    {
        State s;
        s.window = readAll(window, kWindow);
        for (int side = 0; side < 2; ++side) {
            const int fd = shm_open(blockObject(name, side).c_str(), O_RDONLY, 0);
            if (fd < 0) continue;
            s.blocks[side] = readAll(fd, kBlockSizes[side]);
            close(fd);
        }
        return s;
    }
    bool restore(const State &s) const
    {
        bool ok = writeAll(window, s.window);
        for (int side = 0; side < 2; ++side) {
            const int fd = shm_open(blockObject(name, side).c_str(), O_RDWR, 0);
            ok = ok && fd >= 0 && writeAll(fd, s.blocks[side]);
            if (fd >= 0) close(fd);
        }
        return ok;
    }
};

// The first difference, as text; empty when there is none.
std::string differences(const State &got, const State &want)
{
    char text[160] = "";
    if (got.window.size() != want.window.size()) return "the window could not be read";
    for (std::size_t i = 0; i < got.window.size(); i += 4)
        if (std::memcmp(&got.window[i], &want.window[i], 4) != 0) {
            std::uint32_t g = 0, w = 0;
            std::memcpy(&g, &got.window[i], 4);
            std::memcpy(&w, &want.window[i], 4);
            std::snprintf(text, sizeof text, "register 0x%zX = 0x%X, expected 0x%X", i, g, w);
            return text;
        }
    for (int side = 0; side < 2; ++side) {
        const auto &g = got.blocks[side];
        const auto &w = want.blocks[side];
        if (g.size() != w.size()) return side ? "the decoder block exists or not" : "the encoder block exists or not";
        const auto at = std::mismatch(g.begin(), g.end(), w.begin());
        if (at.first != g.end()) {
            std::snprintf(text, sizeof text, "%s block byte %td = 0x%02X, expected 0x%02X",
                          side ? "decoder" : "encoder", at.first - g.begin(), *at.first, *at.second);
            return text;
        }
    }
    return {};
}

// ---- the host of this process ------------------------------------------------------

// The host platform functions below go through here: every call is counted,
// recorded while the clean run is, and the armed one fails after the chip's
// state is kept as it finds it.
struct Host {
    velt::faults::Recorder recorder;
    const ChipFiles *files = nullptr;
    std::uint64_t calls[kKinds] = {};
    int armedKind = -1;
    std::uint64_t armedN = 0;
    std::uint32_t armedStatus = 0;
    std::optional<State> atFault;
    std::uint64_t callsAfterFault = 0;
    std::vector<std::uint32_t> existed;  // what each successful block open reported

    std::uint32_t call(Kind kind, const std::function<std::uint32_t()> &real)
    {
        const std::uint64_t nth = ++calls[kind];
        recorder.hostCall(kind, nth);
        if (atFault) ++callsAfterFault;
        if (kind == armedKind && nth == armedN) {
            atFault = files->state();
            return armedStatus;
        }
        return real();
    }
} host;

velt_board *boardOf(QV_CSL_HANDLE *handle) { return handle ? static_cast<velt_board *>(handle->host) : nullptr; }

}  // namespace

extern "C" {

uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value)
{
    return host.call(kRead,
                     [&] { return bus == 1 ? velt_board_read(boardOf(handle), address, value) : VELT_BOARD_ERR_BUS; });
}

uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value)
{
    return host.call(kWrite,
                     [&] { return bus == 1 ? velt_board_write(boardOf(handle), address, value) : VELT_BOARD_ERR_BUS; });
}

uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream)
{
    return host.call(kSetSid, [&] { return velt_board_select_stream(boardOf(handle), stream); });
}

uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot, uint32_t *existed)
{
    return host.call(kMallocShm, [&] {
        const std::uint32_t status = velt_board_map_block(boardOf(handle), side, size, slot, existed);
        if (status == 0) host.existed.push_back(*existed);
        return status;
    });
}

uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block)
{
    return host.call(kFreeShm, [&] {
        if (!handle || side > 1 || !block || block != (side ? handle->decState : handle->encState))
            return VELT_BOARD_ERR_BLOCK;
        return velt_board_unmap_block(boardOf(handle), side, side ? &handle->decState : &handle->encState);
    });
}

}  // extern "C"

namespace {

// ---- the forked process's part of the session ------------------------------------------

struct Process {
    velt::faults::Recorder &rec;  // the host's, which sees the calls
    QV_CSL_HANDLE *h;
};

struct Step {
    const char *name;
    std::uint32_t (*run)(Process &);
};

// Both sides opened: they attach to the blocks the first process made.
std::uint32_t attach(Process &p)
{
    if (std::uint32_t st = lib(p.rec, "ENC_init", QV_CSL_ENC_init, p.h, 0, 1, 0)) return st;
    return lib(p.rec, "DEC_init", QV_CSL_DEC_init, p.h, 0, 0);
}

// Stream 2 through the ALL group.
std::uint32_t stream(Process &p)
{
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE rate{sizeof rate, 1, 25, 1, 1};
    QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE frame{sizeof frame, 2, 720, 576, 0};
    QV_CSL_ENC_H264ENCODER_NAL nal{sizeof nal, 25, 25, 1, 1400};
    QV_CSL_ENC_H264ENCODER_RC_ConstantQ cqp{sizeof cqp, 3, 28};
    QV_CSL_ENC_H264ENCODER_ALL all = velt::test::allGroups(rate, frame, nal, &cqp, nullptr, 1);
    return lib(p.rec, "ENC_H264ENCODER_setStreamParams", QV_CSL_ENC_H264ENCODER_setStreamParams, p.h, 2, &all,
               QV_CSL_ENC_H264ENCODER_STREAM_ALL);
}

// A whole-chip preset: ports, layers and streams, and the encoder block's tables.
std::uint32_t preset(Process &p)
{
    return lib(p.rec, "ENC_GLOBAL_config", QV_CSL_ENC_GLOBAL_config, p.h, pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2);
}

// The encoder side closed and opened again, then both closed as the process
// ends; one call a step, since a close that worked cannot be repeated.
std::uint32_t closeEncoder(Process &p) { return lib(p.rec, "ENC_delete", QV_CSL_ENC_delete, p.h); }
std::uint32_t reopenEncoder(Process &p) { return lib(p.rec, "ENC_init", QV_CSL_ENC_init, p.h, 0, 1, 0); }
std::uint32_t closeDecoder(Process &p) { return lib(p.rec, "DEC_delete", QV_CSL_DEC_delete, p.h); }

constexpr Step kSteps[] = {
    {"attach", attach},
    {"stream through the ALL group", stream},
    {"whole-chip preset", preset},
    {"encoder closed", closeEncoder},
    {"encoder reopened", reopenEncoder},
    {"encoder closed again", closeEncoder},
    {"decoder closed", closeDecoder},
};

// What a forked process reports, in memory it shares with the test.
constexpr std::size_t kMaxSites = 4096;
struct PlainSite {
    char function[48];
    int kind;
    std::uint64_t nthOfKind;
    bool first, last;
};
struct Report {
    int stage;                     // how far the process got: 1 board, 2 lock, 3 steps done
    std::uint32_t failures;        // steps that failed
    std::uint32_t status;          // what the failing step returned
    bool kept;                     // the state was kept at the faulted call
    std::uint64_t callsAfterFault; // host calls made after it within the failing step
    bool retried;                  // the repeated step succeeded
    std::uint32_t existed[4];
    std::uint32_t existedCount;
    char difference[200];          // of the state after the failure from the one at the faulted call
    std::uint32_t siteCount;
    PlainSite sites[kMaxSites];
};

// The forked part, in the child: its own board on the chip, the lock, the
// steps; a failed step is checked, then repeated once the fault is gone.
void childBody(const ChipFiles &files, Report &r, int kind, std::uint64_t n, std::uint32_t status)
{
    velt_board *board = nullptr;
    if (velt_board_open(("file:" + files.path).c_str(), files.name.c_str(), &board) != 0) return;
    r.stage = 1;
    if (velt_board_lock(board) != 0) return;
    r.stage = 2;
    QV_CSL_HANDLE h{};
    velt_board_attach(board, &h);
    std::vector<Site> sites;
    host = Host{};  // the counts start with this process
    host.recorder.sites = kind < 0 ? &sites : nullptr;
    host.files = &files;
    host.armedKind = kind;
    host.armedN = n;
    host.armedStatus = status;
    Process p{host.recorder, &h};
    for (const Step &step : kSteps) {
        const std::uint32_t st = step.run(p);
        if (st == 0) continue;
        if (r.failures++ == 0) {
            r.status = st;
            r.kept = host.atFault.has_value();
            r.callsAfterFault = host.callsAfterFault;
            if (host.atFault) {
                const std::string d = differences(files.state(), *host.atFault);
                std::snprintf(r.difference, sizeof r.difference, "%s", d.c_str());
            }
        }
        host.armedKind = -1;
        r.retried = step.run(p) == 0;
        if (!r.retried) break;
    }
    r.existedCount = static_cast<std::uint32_t>(std::min<std::size_t>(host.existed.size(), 4));
    std::copy_n(host.existed.begin(), r.existedCount, r.existed);
    r.siteCount = static_cast<std::uint32_t>(std::min(sites.size(), kMaxSites));
    for (std::size_t i = 0; i < r.siteCount; ++i) {
        PlainSite &out = r.sites[i];
        std::snprintf(out.function, sizeof out.function, "%s", sites[i].function.c_str());
        out.kind = sites[i].kind;
        out.nthOfKind = sites[i].nthOfKind;
        out.first = sites[i].firstOfCall;
        out.last = sites[i].lastOfCall;
    }
    velt_board_unlock(board);
    velt_board_close(board);
    r.stage = 3;
}

// Forks the process for the forked part: kind < 0 is the clean run, recorded.
// The report lives in memory shared with the child.
class Child {
public:
    Child(const ChipFiles &files, int kind, std::uint64_t n, std::uint32_t status)
    {
        void *page = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return;
        report_ = new (page) Report{};
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(120);  // a child that hangs (a lock never let go) ends and fails the run
            childBody(files, *report_, kind, n, status);
            _exit(0);
        }
        int wstatus = 0;
        exited_ = pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
    }
    ~Child()
    {
        if (report_) munmap(report_, sizeof(Report));
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // The report of a child that ran to its end, else null.
    const Report *report() const { return exited_ && report_ && report_->stage == 3 ? report_ : nullptr; }
    int stage() const { return report_ ? report_->stage : -1; }

private:
    Report *report_ = nullptr;
    bool exited_ = false;
};

// ---- the chip, its first process and the clean run ---------------------------------------

// The window file (owner-only, as mkstemp makes it), the chip's name, the
// first process's board and its bring-up, and the clean run of the forked part.
class SecondProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        files_ = new ChipFiles;
        const char *dir = std::getenv("TMPDIR");
        files_->path = std::string(dir && *dir ? dir : "/tmp") + "/velt-process-XXXXXX";
        files_->name = chipName();
        files_->window = mkstemp(files_->path.data());
        if (files_->window < 0 || ftruncate(files_->window, kWindow) != 0) return;
        // The chip's identity (ChipId, ChipRev), which each side's first open copies into its block.
        const std::uint32_t identity[2] = {0x56454C54, 0x24031501};
        if (pwrite(files_->window, identity, sizeof identity, 0) != sizeof identity) return;
        velt_board_remove(files_->name.c_str());  // a name left by a crashed run of this pid
        if (velt_board_open(("file:" + files_->path).c_str(), files_->name.c_str(), &board_) != 0) return;
        velt_board_attach(board_, &first_);
        first_.fontLoad = 1;
        if (velt_board_lock(board_) != 0) return;
        firstStatus_ = QV_CSL_ENC_init(&first_, 0, 1, 0);
        if (firstStatus_ == 0) firstStatus_ = QV_CSL_DEC_init(&first_, 0, 0);
        velt_board_unlock(board_);
        firstExisted_ = host.existed;
        base_ = new State(files_->state());
        Child clean(*files_, -1, 0, 0);
        if (const Report *r = clean.report()) {
            clean_ = new Report(*r);
            end_ = new State(files_->state());
        }
    }
    static void TearDownTestSuite()
    {
        if (board_) {
            QV_CSL_ENC_delete(&first_);
            QV_CSL_DEC_delete(&first_);
            velt_board_close(board_);
        }
        velt_board_remove(files_->name.c_str());
        if (files_->window >= 0) close(files_->window);
        unlink(files_->path.c_str());
        delete files_;
        delete base_;
        delete end_;
        delete clean_;
    }
    void SetUp() override
    {
        ASSERT_EQ(firstStatus_, 0u) << "the first process could not bring the chip up";
        ASSERT_NE(clean_, nullptr) << "the clean run of the forked process did not finish";
        ASSERT_EQ(clean_->failures, 0u) << "a step failed without a fault";
    }

    // Every host call of the forked part in the clean run.
    static std::vector<Site> sites()
    {
        std::vector<Site> out;
        for (std::uint32_t i = 0; i < clean_->siteCount; ++i) {
            const PlainSite &s = clean_->sites[i];
            out.push_back(Site{s.function, s.kind, s.nthOfKind, s.first, s.last});
        }
        return out;
    }

    // The forked part again from the state the first process left, with one call failing.
    static void runWithFault(const Site &site, std::uint32_t status)
    {
        ASSERT_TRUE(files_->restore(*base_));
        Child child(*files_, site.kind, site.nthOfKind, status);
        const Report *r = child.report();
        ASSERT_NE(r, nullptr) << "the forked process did not finish (it got to stage " << child.stage() << ")";
        ASSERT_EQ(r->failures, 1u) << "the fault did not fail exactly one step";
        EXPECT_EQ(r->status, status) << "the injected status did not come back unchanged";
        EXPECT_TRUE(r->kept);
        EXPECT_EQ(r->callsAfterFault, 0u) << "host calls after the failing one";
        EXPECT_STREQ(r->difference, "")
            << "after the failure the chip or a block differs from the clean run at the failing call";
        EXPECT_TRUE(r->retried) << "the repeated step failed";
        EXPECT_EQ(differences(files_->state(), *end_), "") << "the process left the chip elsewhere than the clean run";
    }

    static ChipFiles *files_;
    static velt_board *board_;
    static QV_CSL_HANDLE first_;
    static std::uint32_t firstStatus_;
    static std::vector<std::uint32_t> firstExisted_;
    static State *base_;
    static State *end_;
    static Report *clean_;
};

ChipFiles *SecondProcess::files_ = nullptr;
velt_board *SecondProcess::board_ = nullptr;
QV_CSL_HANDLE SecondProcess::first_{};
std::uint32_t SecondProcess::firstStatus_ = 1;
std::vector<std::uint32_t> SecondProcess::firstExisted_;
State *SecondProcess::base_ = nullptr;
State *SecondProcess::end_ = nullptr;
Report *SecondProcess::clean_ = nullptr;

TEST_F(SecondProcess, AttachesToTheBlocksTheFirstProcessMade)
{
    EXPECT_EQ(firstExisted_, (std::vector<std::uint32_t>{0, 0}));
    // attach, and the encoder side's reopen
    EXPECT_EQ(std::vector<std::uint32_t>(clean_->existed, clean_->existed + clean_->existedCount),
              (std::vector<std::uint32_t>{1, 1, 1}));
    EXPECT_NE(*end_, *base_);
    EXPECT_LT(clean_->siteCount, kMaxSites);
}

// Every host call of the forked part fails in turn, under emulation and the
// sanitizers too (a run is a fork and a few hundred calls).
TEST_F(SecondProcess, EveryFailingCallLeavesTheStateItFoundAndTheRetryRecovers)
{
    const std::vector<Site> all = sites();
    RecordProperty("calls", std::to_string(all.size()));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint32_t status = velt::faults::statusFor(i);
        SCOPED_TRACE("fault at host call " + std::to_string(i + 1) + " of " + std::to_string(all.size()) + " (" +
                     all[i].function + ")");
        runWithFault(all[i], status);
        if (HasFailure()) return;
    }
}

}  // namespace

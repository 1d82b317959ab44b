// The library's operations on the board platform through a file: window,
// where a host call is one mapped load or store: what a user of a board pays.
// The operations of bench/operations.h that make no shared-memory call run
// here, under the same names, each after a set-up of its own made through the
// library and the board's host calls (the simulated chip's set-ups are not
// used: linking the simulated chip would bring a second set of host
// functions). bench/instructions.py --board counts their instructions under
// callgrind against the same operations' host-call counts on the simulated
// chip, each call at the cost of a bare board call, and checks that the board
// run made exactly those calls.
//   velt_board_bench --list          the operations it runs
//   velt_board_bench --floors        the operations with a hand-written floor (bench/floors.h)
//   velt_board_bench --once NAME     one run of NAME on a fresh window
//   velt_board_bench --floor NAME    one run of NAME's floor on a fresh window
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <velt/board.h>

#include "bench/operations.h"

namespace {

namespace ops = velt::bench::ops;
namespace floors = velt::bench::floors;

struct Operation {
    const char *name;                // its name in bench/operations.h
    void (*setup)(QV_CSL_HANDLE *);  // before the run, not counted
    std::uint32_t (*run)(QV_CSL_HANDLE *);
    std::uint32_t (*floor)(QV_CSL_HANDLE *) = nullptr;  // the row's floor, where it has one
};

void nothing(QV_CSL_HANDLE *) {}
void encoderOpen(QV_CSL_HANDLE *h) { QV_CSL_ENC_init(h, 0, 1, 0); }
void bothOpen(QV_CSL_HANDLE *h)
{
    encoderOpen(h);
    QV_CSL_DEC_init(h, 0, 0);
}
void encoderConfigured(QV_CSL_HANDLE *h)
{
    encoderOpen(h);
    ops::encoderSetAll(h);
}
void encoderOpenOutputPorts(QV_CSL_HANDLE *h)
{
    encoderOpen(h);
    OSAL_WriteReg(h, 1, ops::kVpTypeAddress, ops::kOutputPorts);
}
void bothOpenOutputPorts(QV_CSL_HANDLE *h)
{
    bothOpen(h);
    OSAL_WriteReg(h, 1, ops::kVpTypeAddress, ops::kOutputPorts);
}
void port3Running(QV_CSL_HANDLE *h)
{
    encoderOpen(h);
    OSAL_WriteReg(h, 1, ops::kPort3Cfg4Address, ops::kPortRunning);
}
// The buffer at its bring-up configuration, so that the run moves it.
void decoderOpenBufferBack(QV_CSL_HANDLE *h)
{
    QV_CSL_DEC_init(h, 0, 0);
    ops::decoderBuffer(h, 0, 0);
}

// One stream selection, straight into the host: the board's only here, since
// the simulated chip's table has no row for it.
std::uint32_t bareHostSelect(QV_CSL_HANDLE *h) { return OSAL_SetSid(h, 0); }

std::uint32_t osdClearEncoder(QV_CSL_HANDLE *h) { return QV_CSL_ENC_OSD_clearScreen(h, 0); }
std::uint32_t osdClearDecoder(QV_CSL_HANDLE *h) { return QV_CSL_DEC_OSD_clearScreen(h, 0); }
std::uint32_t osdProperties(QV_CSL_HANDLE *h) { return QV_CSL_ENC_OSD_setTextProperties(h, 5, 0x20, 3, 2); }
template <QV_CSL_ENC_GLOBAL_ALL *const *Preset>
std::uint32_t wholeChip(QV_CSL_HANDLE *h)
{
    return QV_CSL_ENC_GLOBAL_config(h, *Preset);
}

const Operation kOperations[] = {
    {"bare host call (OSAL_ReadReg)", nothing, ops::bareHostRead},
    {"bare host call (OSAL_WriteReg)", nothing, ops::bareHostWrite},
    {"bare host call (OSAL_SetSid)", nothing, bareHostSelect},
    {"whole getter (get_ChipRev)", nothing, ops::wholeGetter},
    {"whole setter (set_CodingCfg1)", nothing, ops::wholeSetter},
    {"_flds setter (set_CodingCfg1_flds)", nothing, ops::fieldsSetter},
    {"field setter (set_CodingCfg1_sliceMbs_fld)", nothing, ops::fieldSetter},
    {"DRAM and PLL set-up (setupDRC)", nothing, QV_CSL_VELT_GLOBAL_setupDRC},
    {"font load (OSD_loadFont)", nothing, QV_CSL_VELT_OSD_loadFont},
    {"pattern table (writePatternTable)", nothing, QV_CSL_ENC_GLOBAL_writePatternTable},
    {"FIFO report (ENC_FIFO_getInfo)", bothOpen, ops::fifoInfo, floors::fifoInfo},
    {"GPIO level (setGPIO 6, 1)", nothing, [](QV_CSL_HANDLE *h) { return QV_CSL_VELT_GLOBAL_setGPIO(h, 6, 1); }},
    {"encoder ALL set, full record (setStreamParams 12)", encoderOpen, ops::encoderSetAll, floors::encoderSetAll},
    {"encoder ALL get, full record (getStreamParams 12)", encoderConfigured, ops::encoderGetAll,
     floors::encoderGetAll},
    {"encoder ALL round trip, set then get (setStreamParams / getStreamParams 12)", encoderOpen,
     ops::encoderAllRoundTrip, floors::encoderAllRoundTrip},
    {"encoder port, input port 720p (ENC_VIDEOPORTS_setPortCfgParams 3)", encoderOpen, ops::encoderInputPort,
     floors::encoderInputPort},
    {"encoder port, reconstruction 1080p (ENC_VIDEOPORTS_setPortCfgParams 4)", encoderOpenOutputPorts,
     ops::encoderReconPort},
    {"decoder port, display 480p (DEC_VIDEOPORTS_setPortCfgParams 5)", bothOpenOutputPorts, ops::decoderPort},
    {"layer of a running port (ENC_VIDEOPORTS_setLayerCfgParams 3, 0)", port3Running, ops::encoderLayer,
     floors::encoderLayer},
    {"whole port, layer and 720p (ENC_VIDEOPORTS_config 3)", encoderOpen, ops::wholePort, floors::wholePort},
    {"constant QP (setParams_RC, type 3)", ops::rateControlStreamOn, ops::rcConstantQ},
    {"rate-control record (setParams_RC, type 4)", ops::rateControlStreamOn, ops::rcAll, floors::rcAll},
    {"CBR computation (setParams_RC, type 1, 1080p30)", ops::rateControlStreamOn, ops::rcCbr,
     floors::rcCbr},
    {"VBR computation (setParams_RC, type 2, 1080p30)", ops::rateControlStreamOn, ops::rcVbr,
     floors::rcVbr},
    {"rate-control record read-back (getParams_RC, type 4)", ops::rateControlStreamOn, ops::rcAllBack,
     floors::rcAllBack},
    {"CBR read-back (getParams_RC, type 1)", ops::rateControlStreamOn, ops::rcCbrBack, floors::rcCbrBack},
    {"decoder picture-buffer move (setParams_ADVANCED)", decoderOpenBufferBack, ops::decoderBufferMove},
    {"OSD full-screen string, 40 characters (ENC_OSD_writeString)", ops::osdFullScreen1080On,
     ops::osdFullScreenString},
    {"OSD full-screen clear, 1080-line encoder stream (ENC_OSD_clearScreen)", ops::osdFullScreen1080On,
     osdClearEncoder},
    {"OSD full-screen clear, decoder (DEC_OSD_clearScreen)", ops::osdDecoderFullScreenOn, osdClearDecoder},
    {"OSD properties to every stream (ENC_OSD_setTextProperties)", encoderOpen, osdProperties},
    {"whole-chip configuration (GLOBAL_config 1080i_VP2)", encoderOpen, wholeChip<&pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2>},
    {"whole-chip configuration (GLOBAL_config 720p_VP2)", encoderOpen, wholeChip<&pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2>},
    {"whole-chip configuration (GLOBAL_config 480p_VP2)", encoderOpen, wholeChip<&pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2>},
    {"whole-chip configuration (GLOBAL_config 1080i_VP3)", encoderOpen, wholeChip<&pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3>},
    {"whole-chip configuration (GLOBAL_config 720p_VP3)", encoderOpen, wholeChip<&pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3>},
    {"whole-chip configuration (GLOBAL_config 480p_VP3)", encoderOpen, wholeChip<&pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3>},
};

constexpr off_t kWindowBytes = 0x40000;

// Under callgrind (bench/instructions.py --board) the instructions executed
// inside these two are the library's call and the row's floor.
[[gnu::noinline]] std::uint32_t libraryRun(const Operation &op, QV_CSL_HANDLE *h) { return op.run(h); }
[[gnu::noinline]] std::uint32_t floorRun(const Operation &op, QV_CSL_HANDLE *h) { return op.floor(h); }

// The window: a new regular file, the caller's alone (0600), in a directory
// of its own, zero-filled to the window's size.
struct WindowFile {
    std::string dir, path;
    bool made = false;

    WindowFile()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velt-board-bench.XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        path = dir + "/window";
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        made = ftruncate(fd, kWindowBytes) == 0;
        close(fd);
    }
    ~WindowFile()
    {
        if (!path.empty()) unlink(path.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

int runOnce(const char *name, bool floor)
{
    for (const Operation &op : kOperations) {
        if (std::string_view(op.name) != name) continue;
        if (floor && !op.floor) {
            std::fprintf(stderr, "velt_board_bench: \"%s\" has no floor\n", name);
            return 2;
        }
        WindowFile file;
        if (!file.made) {
            std::perror("velt_board_bench: window file");
            return 1;
        }
        // A chip name of this process's own, so that no other run shares its blocks.
        const std::string chip = "velt-bench-" + std::to_string(getpid());
        velt_board *board = nullptr;
        if (std::uint32_t s = velt_board_open(("file:" + file.path).c_str(), chip.c_str(), &board)) {
            std::fprintf(stderr, "velt_board_bench: opening the board: 0x%08X\n", s);
            return 1;
        }
        QV_CSL_HANDLE h{};
        velt_board_attach(board, &h);
        op.setup(&h);
        const std::uint32_t s = floor ? floorRun(op, &h) : libraryRun(op, &h);
        velt_board_close(board);
        velt_board_remove(chip.c_str());
        if (s != 0) std::fprintf(stderr, "velt_board_bench: %s: 0x%08X\n", name, s);
        return s == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "velt_board_bench: no operation named \"%s\" runs on a board\n", name);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--once") return runOnce(argv[2], false);
    if (argc == 3 && std::string_view(argv[1]) == "--floor") return runOnce(argv[2], true);
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const Operation &op : kOperations) std::printf("%s\n", op.name);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--floors") {
        for (const Operation &op : kOperations)
            if (op.floor) std::printf("%s\n", op.name);
        return 0;
    }
    std::fprintf(stderr, "usage: velt_board_bench --list | --floors | --once NAME | --floor NAME\n");
    return 2;
}

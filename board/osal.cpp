// The host platform functions over the board a handle is attached to, and
// the process's log.
#include <velt/osal.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "board/board.h"

namespace {

// Adapts the C platform calls to the board. A register, stream or block call takes the board from
// the handle's host pointer, which velt_board_attach sets, and hands the work to the matching
// velt_board function, whose status goes back unchanged. Log lines take a separate path, through
// one process-wide stream pointer that no handle plays a part in.
velt_board *boardOf(QV_CSL_HANDLE *handle) { return handle ? static_cast<velt_board *>(handle->host) : nullptr; }

std::atomic<FILE *> logStream{nullptr};  // null: standard error

}  // namespace

extern "C" {

VELT_BOARD_API uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value)
{
    velt_board *board = boardOf(handle);
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (bus != velt::board::kBus) return VELT_BOARD_ERR_BUS;
    return velt_board_read(board, address, value);
}

VELT_BOARD_API uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value)
{
    velt_board *board = boardOf(handle);
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (bus != velt::board::kBus) return VELT_BOARD_ERR_BUS;
    return velt_board_write(board, address, value);
}

VELT_BOARD_API uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot,
                                       uint32_t *existed)
{
    return velt_board_map_block(boardOf(handle), side, size, slot, existed);
}

VELT_BOARD_API uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block)
{
    velt_board *board = boardOf(handle);
    if (!board) return VELT_BOARD_ERR_NO_BOARD;
    if (side > 1) return VELT_BOARD_ERR_SIDE;
    // Points into the handle itself, so that the unmap nulls the handle's own field. The side must
    // be checked first: 2 would otherwise pick decState.
    void **slot = side == 0 ? &handle->encState : &handle->decState;
    // An empty slot is null too, so a null block would match it without the first test.
    if (!block || block != *slot) return VELT_BOARD_ERR_BLOCK;
    return velt_board_unmap_block(board, side, slot);
}

VELT_BOARD_API uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream)
{
    return velt_board_select_stream(boardOf(handle), stream);
}

void velt_board_log_to(FILE *log) { logStream.store(log); }

// One line per call, written at once, so that the lines of several threads or
// processes sharing the stream do not mix.
VELT_BOARD_API int print_to_file(const char *format, ...)
{
    if (!format) return -1;
    char line[1025];
    va_list args;
    va_start(args, format);
    // Room for 1023 characters and the terminator, which leaves the last byte of the array for the
    // newline.
    const int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return n;
    // vsnprintf returns the length the whole text would have had: for 2000 characters this gives
    // 1023, the part that is in the array.
    std::size_t length = static_cast<std::size_t>(n) < sizeof line - 2 ? static_cast<std::size_t>(n) : sizeof line - 2;
    // The newline may overwrite the terminator, as fwrite goes by length. An empty text becomes a
    // bare newline.
    if (length == 0 || line[length - 1] != '\n') line[length++] = '\n';
    FILE *stream = logStream.load();
    if (!stream) stream = stderr;
    std::fwrite(line, 1, length, stream);
    std::fflush(stream);
    return n;
}

}  // extern "C"

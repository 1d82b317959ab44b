// The meaning of every status of the board platform, in the words of its header.
#include <cstdint>
#include <iterator>

#include "board/board.h"

namespace {

// Turns a status number into a fixed English text by walking a constant table, with one fallback
// string for numbers the table does not hold. The results are string literals, so a caller must
// not free them and may keep them as long as the process runs.
struct StatusText {
    std::uint32_t status;
    const char *text;
};

// The status test compares these texts with the comments in the public header word for word, so a
// change of wording has to be made in both. The limits are written out by hand: raising
// kMaxBlocks, for one, leaves the 16 below as it is.
constexpr StatusText kTexts[] = {
    {0, "success"},
    {VELT_BOARD_ERR_ADDRESS, "register address outside the window or not a multiple of 4"},
    {VELT_BOARD_ERR_NO_BOARD, "null board, or a handle with no board attached"},
    {VELT_BOARD_ERR_NULL, "null string, value, slot or existed pointer"},
    {VELT_BOARD_ERR_BUS, "bus other than 1"},
    {VELT_BOARD_ERR_STREAM, "stream above 31"},
    {VELT_BOARD_ERR_SIDE, "side other than 0 (encoder) and 1 (decoder)"},
    {VELT_BOARD_ERR_SIZE, "block size not the side's (448, 412), or an object of another size"},
    {VELT_BOARD_ERR_BLOCK, "freeing a block that is not the slot's block mapped by this board"},
    {VELT_BOARD_ERR_NAME, "chip name empty, longer than 64 or with other characters"},
    {VELT_BOARD_ERR_WINDOW, "window string not one of the four forms"},
    {VELT_BOARD_ERR_DEVICE, "the window's device or file cannot be opened, read or mapped, is not of its kind "
                            "(file: a regular file, uio: a character device), or its UIO map starts misaligned"},
    {VELT_BOARD_ERR_WINDOW_SIZE, "the window's file, UIO map or PCI resource is below 0x40000 bytes"},
    {VELT_BOARD_ERR_SHM, "a shared object of the chip cannot be created, opened, sized, mapped or removed"},
    {VELT_BOARD_ERR_FOREIGN,
     "a shared object of the chip or the file: window has another owner or is open to group or others"},
    {VELT_BOARD_ERR_LOCK, "lock while this board holds it, unlock while it does not, or flock failed"},
    {VELT_BOARD_ERR_NO_MEMORY, "no memory for the board"},
    {VELT_BOARD_ERR_BLOCKS, "this board has 16 blocks mapped already"},
    {VELT_BOARD_ERR_BUSY, "another process holds the lock, or has the chip open (remove)"},
    {VELT_BOARD_ERR_TIMEOUT, "the lock could not be had in the time given"},
};

}  // namespace

extern "C" const char *velt_board_status_text(uint32_t status)
{
    // The order of the entries does not matter, as long as no status appears twice: the first
    // match wins.
    for (const StatusText &t : kTexts)
        if (t.status == status) return t.text;
    return "not a status of the board platform";
}

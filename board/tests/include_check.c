/* The board header as a C99 application sees it. */
#include <velt/board.h>
#include <velt/csl.h>

uint32_t velt_board_c99_check(velt_board *board, QV_CSL_HANDLE *handle)
{
    uint32_t value = 0;
    velt_board_attach(board, handle);
    velt_board_log_to(NULL);
    if (velt_board_read(board, 0x21004, &value) != 0) return VELT_BOARD_ERR_ADDRESS;
    return QV_CSL_VELT_REGS_get_ChipRev(handle, &value);
}

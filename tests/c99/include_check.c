/* The public header as a C99 application sees it. */
#include <velt/csl.h>

uint32_t velt_c99_check(QV_CSL_HANDLE *handle)
{
    uint32_t rev = 0;
    return QV_CSL_VELT_REGS_get_ChipRev(handle, &rev);
}

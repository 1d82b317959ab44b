// Loading the default font into the chip's font memory. The memory is
// addressed by word, glyph * 16 + row, the same layout as usDefaultFont, so
// the load is one osdFont write per word of the table.
#include <velt/osd.h>
#include <velt/regs.h>

#include <cstdint>
#include <iterator>

#include "hal/typed.h"

extern "C" std::uint32_t QV_CSL_VELT_OSD_loadFont(QV_CSL_HANDLE *handle)
{
    if (!handle) return QV_CSL_ERR_NOT_OPEN;
    for (std::uint32_t addr = 0; addr < std::size(usDefaultFont); ++addr)
        if (std::uint32_t s = velt::regs::write(handle, velt::regs::osdFont{.addr = addr, .data = usDefaultFont[addr]}))
            return s;
    return QV_CSL_OK;
}

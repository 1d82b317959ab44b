// The bitstream FIFO windows of the host interface. The host moves the data
// words itself; the library only reports and describes the blocks.
#include <velt/global.h>
#include <velt/regs.h>

#include <cstdint>

#include "core/links.h"
#include "core/state.h"

namespace regs = velt::regs;

namespace {

using Info = QV_CSL_ENC_FIFO_INFO;
using regs::VlcFifoCfgStat;
using regs::VlcInfoFifo;

// The report's members and the FIFO registers' fields they come from.
constexpr velt::links::Link<Info, VlcInfoFifo> kEntryFlags[] = {
    {&Info::streamId, &VlcInfoFifo::streamId},     {&Info::type, &VlcInfoFifo::type},
    {&Info::endOfFrame, &VlcInfoFifo::endOfFrame}, {&Info::endOfVlc, &VlcInfoFifo::endOfVlc},
    {&Info::valid, &VlcInfoFifo::valid},
};
// These five come from a different register than kEntryFlags, so they need a table of their own
// and a separate read at the end of getInfo.
constexpr velt::links::Link<Info, VlcFifoCfgStat> kStatusFlags[] = {
    {&Info::infoSizeZero, &VlcFifoCfgStat::infoSizeZero}, {&Info::infoOvf, &VlcFifoCfgStat::infoOvf},
    {&Info::infoUnd, &VlcFifoCfgStat::infoUnd},           {&Info::dataOvf, &VlcFifoCfgStat::dataOvf},
    {&Info::dataUnd, &VlcFifoCfgStat::dataUnd},
};

}  // namespace

extern "C" {

// Fills the report from three reads in turn: the info entry, its timestamp, then the FIFO status.
// The first failure ends the call, so a failed timestamp read leaves the entry's flags and size
// already stored in info.
std::uint32_t QV_CSL_ENC_FIFO_getInfo(QV_CSL_HANDLE *h, QV_CSL_ENC_FIFO_INFO *info)
{
    if (!velt::state::encoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!info) return QV_CSL_ERR_NULL_POINTER;

    regs::VlcInfoFifo entry;
    if (std::uint32_t s = regs::read(h, entry)) return s;
    velt::links::unpack(*info, entry, kEntryFlags);
    // Copied by hand, outside the link table, because it is narrowed: the low 16 bits are kept.
    info->size = static_cast<std::uint16_t>(entry.size);

    regs::VlcTimestampFifo stamp;
    if (std::uint32_t s = regs::read(h, stamp)) return s;
    info->timestamp = stamp.timestamp;

    return velt::links::read(h, *info, kStatusFlags);
}

// The handle is ignored, null included, and the result is a constant 0.
std::uint32_t QV_CSL_ENC_FIFO_getDataFifoAddress(QV_CSL_HANDLE *) { return 0; }

std::uint32_t QV_CSL_DEC_FIFO_getDataFifoAddress(QV_CSL_HANDLE *) { return 0; }

// Needs an open decoder context. The four values go out in one write with no read first, so each
// call must supply them all.
std::uint32_t QV_CSL_DEC_FIFO_setInfo(QV_CSL_HANDLE *h, std::uint8_t startNal, std::uint8_t endNal,
                                      std::uint8_t error, std::uint8_t streamId)
{
    if (!velt::state::decoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    // The designators tie each argument to its field by name, since the field order differs from
    // the parameter order.
    return regs::write(h, regs::VldInfoFifo{.error = error,
                                                         .endNal = endNal,
                                                         .startNal = startNal,
                                                         .streamId = streamId});
}

}  // extern "C"

// The bitstream FIFO windows of the host interface. The host moves the data
// words itself; the library only reports and describes the blocks.
#include <velt/global.h>
#include <velt/regs.h>

#include <cstdint>

#include "core/state.h"

extern "C" {

std::uint32_t QV_CSL_ENC_FIFO_getInfo(QV_CSL_HANDLE *h, QV_CSL_ENC_FIFO_INFO *info)
{
    if (!velt::state::encoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!info) return QV_CSL_ERR_NULL_POINTER;

    std::uint32_t streamId = 0, type = 0, endOfFrame = 0, endOfVlc = 0, valid = 0, size = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_VlcInfoFifo_flds(h, &streamId, &type, &endOfFrame,
                                                                &endOfVlc, &valid, &size))
        return s;
    info->streamId = static_cast<std::uint8_t>(streamId);
    info->type = static_cast<std::uint8_t>(type);
    info->endOfFrame = static_cast<std::uint8_t>(endOfFrame);
    info->endOfVlc = static_cast<std::uint8_t>(endOfVlc);
    info->valid = static_cast<std::uint8_t>(valid);
    info->size = static_cast<std::uint16_t>(size);

    std::uint32_t timestamp = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_VlcTimestampFifo(h, &timestamp)) return s;
    info->timestamp = timestamp;

    std::uint32_t infoSizeZero = 0, infoOvf = 0, infoUnd = 0, dataOvf = 0, dataUnd = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_VlcFifoCfgStat_flds(h, &infoSizeZero, &infoOvf,
                                                                   &infoUnd, &dataOvf, &dataUnd))
        return s;
    info->infoSizeZero = static_cast<std::uint8_t>(infoSizeZero);
    info->infoOvf = static_cast<std::uint8_t>(infoOvf);
    info->infoUnd = static_cast<std::uint8_t>(infoUnd);
    info->dataOvf = static_cast<std::uint8_t>(dataOvf);
    info->dataUnd = static_cast<std::uint8_t>(dataUnd);
    return QV_CSL_OK;
}

std::uint32_t QV_CSL_ENC_FIFO_getDataFifoAddress(QV_CSL_HANDLE *) { return 0; }

std::uint32_t QV_CSL_DEC_FIFO_getDataFifoAddress(QV_CSL_HANDLE *) { return 0; }

std::uint32_t QV_CSL_DEC_FIFO_setInfo(QV_CSL_HANDLE *h, std::uint8_t startNal, std::uint8_t endNal,
                                      std::uint8_t error, std::uint8_t streamId)
{
    if (!velt::state::decoderState(h)) return QV_CSL_ERR_NOT_OPEN;
    return QV_CSL_VELT_REGS_set_VldInfoFifo_flds(h, error, endNal, startNal, streamId);
}

}  // extern "C"

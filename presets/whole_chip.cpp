// Whole-chip presets: two ports of one format and stream 0.
#include <velt/encoder.h>
#include <velt/presets.h>
#include <velt/videoports.h>

#include <cstdint>

static_assert(sizeof(QV_CSL_ENC_GLOBAL_INT_CFG) == 10);

namespace {

constexpr std::uint32_t kSecondPort = 4;  // every preset's second port

// The whole-port record on `port` and on port 4, the ALL record on stream 0.
constexpr QV_CSL_ENC_GLOBAL_ALL wholeChip(std::uint32_t port, QV_CSL_ENC_VIDEOPORTS_ALL *wholePort,
                                          QV_CSL_ENC_H264ENCODER_ALL *stream0)
{
    QV_CSL_ENC_GLOBAL_ALL all{};
    all.intCfg = &stQV_CSL_ENC_GLOBAL_INT_CFG;
    all.ports[port] = wholePort;
    all.ports[kSecondPort] = wholePort;
    all.streams[0] = stream0;
    return all;
}

}  // namespace

extern "C" {

constinit QV_CSL_ENC_GLOBAL_INT_CFG stQV_CSL_ENC_GLOBAL_INT_CFG = {{0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}};
QV_CSL_ENC_GLOBAL_INT_CFG *const pstQV_CSL_ENC_GLOBAL_INT_CFG = &stQV_CSL_ENC_GLOBAL_INT_CFG;

//                                                                   port  whole port                            stream 0
constinit QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_1080i_VP2 = wholeChip(2, &stQV_CSL_ENC_VIDEOPORTS_ALL_1080i, &stQV_CSL_ENC_H264ENCODER_ALL_1080i);
constinit QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_720p_VP2  = wholeChip(2, &stQV_CSL_ENC_VIDEOPORTS_ALL_720p,  &stQV_CSL_ENC_H264ENCODER_ALL_720p);
constinit QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_480p_VP2  = wholeChip(2, &stQV_CSL_ENC_VIDEOPORTS_ALL_480p,  &stQV_CSL_ENC_H264ENCODER_ALL_480p);
constinit QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_1080i_VP3 = wholeChip(3, &stQV_CSL_ENC_VIDEOPORTS_ALL_1080i, &stQV_CSL_ENC_H264ENCODER_ALL_1080i);
constinit QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_720p_VP3  = wholeChip(3, &stQV_CSL_ENC_VIDEOPORTS_ALL_720p,  &stQV_CSL_ENC_H264ENCODER_ALL_720p);
constinit QV_CSL_ENC_GLOBAL_ALL stQV_CSL_ENC_GLOBAL_ALL_480p_VP3  = wholeChip(3, &stQV_CSL_ENC_VIDEOPORTS_ALL_480p,  &stQV_CSL_ENC_H264ENCODER_ALL_480p);

QV_CSL_ENC_GLOBAL_ALL *const pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP2 = &stQV_CSL_ENC_GLOBAL_ALL_1080i_VP2;
QV_CSL_ENC_GLOBAL_ALL *const pstQV_CSL_ENC_GLOBAL_ALL_720p_VP2 = &stQV_CSL_ENC_GLOBAL_ALL_720p_VP2;
QV_CSL_ENC_GLOBAL_ALL *const pstQV_CSL_ENC_GLOBAL_ALL_480p_VP2 = &stQV_CSL_ENC_GLOBAL_ALL_480p_VP2;
QV_CSL_ENC_GLOBAL_ALL *const pstQV_CSL_ENC_GLOBAL_ALL_1080i_VP3 = &stQV_CSL_ENC_GLOBAL_ALL_1080i_VP3;
QV_CSL_ENC_GLOBAL_ALL *const pstQV_CSL_ENC_GLOBAL_ALL_720p_VP3 = &stQV_CSL_ENC_GLOBAL_ALL_720p_VP3;
QV_CSL_ENC_GLOBAL_ALL *const pstQV_CSL_ENC_GLOBAL_ALL_480p_VP3 = &stQV_CSL_ENC_GLOBAL_ALL_480p_VP3;

}  // extern "C"

// The rate-control presets: one ready-made record per mode.
#include <velt/ratecontrol.h>

extern "C" {

QV_CSL_ENC_H264ENCODER_RC_CBR stQV_CSL_ENC_H264ENCODER_RC_CBR = {
    sizeof(QV_CSL_ENC_H264ENCODER_RC_CBR), QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR,
    4000,    // bitRate
    466666,  // bufferSize
    117,     // maxDelay
    3,       // tuningLevel
};

QV_CSL_ENC_H264ENCODER_RC_VBR stQV_CSL_ENC_H264ENCODER_RC_VBR = {
    sizeof(QV_CSL_ENC_H264ENCODER_RC_VBR), QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR,
    4000,     // bitRate
    2666666,  // bufferSize
    0,        // tuningLevel
};

QV_CSL_ENC_H264ENCODER_RC_ConstantQ stQV_CSL_ENC_H264ENCODER_RC_ConstantQ = {
    sizeof(QV_CSL_ENC_H264ENCODER_RC_ConstantQ), QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ,
    30,  // qp
};

QV_CSL_ENC_H264ENCODER_RC_ALL stQV_CSL_ENC_H264ENCODER_RC_ALL = {
    sizeof(QV_CSL_ENC_H264ENCODER_RC_ALL), QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL,
    // P: enable, maxQp, minQp, fixedQp, mbLimitQp, mbShift, frameDampStepQp, mbLimitMode
    1, 51, 12, 39, 14, 4, 6, 0,
    // I: enable, maxQp, minQp, fixedQp, mbLimitQp, mbShift, frameDampStepQp, mbLimitMode
    1, 51, 10, 37, 15, 3, 4, 1,
    0,        // fixedIFrame
    75,       // iFrameMultPercent
    0,        // targFrameBitsI
    66666,    // nomFrameBits
    1266666,  // bufferSizeBits
    1200000,  // dropThreshBits
    28,       // recoveryWindow
    0,        // sliceMbs
    0,        // trackIFrameQp
};

}

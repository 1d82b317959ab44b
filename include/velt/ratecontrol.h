/** @file
 * Encoder rate control: constant QP, the register-level record, and CBR and
 * VBR computed from a bit rate, a buffer size and a tuning level. */
#ifndef VELT_RATECONTROL_H
#define VELT_RATECONTROL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** Every record begins with size (its size in bytes) and type (the mode). A
 * getter needs both words set by the caller. */
enum {
    QV_CSL_ENC_H264ENCODER_RC_TYPE_CBR = 1,
    QV_CSL_ENC_H264ENCODER_RC_TYPE_VBR = 2,
    QV_CSL_ENC_H264ENCODER_RC_TYPE_CONSTANTQ = 3,  /**< rate control off */
    QV_CSL_ENC_H264ENCODER_RC_TYPE_ALL = 4         /**< every register field given */
};

/** Constant QP, rate control off. */
typedef struct QV_CSL_ENC_H264ENCODER_RC_ConstantQ {
    uint32_t size;  /**< 12 */
    uint32_t type;  /**< 3 */
    uint8_t  qp;    /**< 0 to 51: QP of every I and P picture */
} QV_CSL_ENC_H264ENCODER_RC_ConstantQ;

/** Constant bit rate, computed from the stream's frame rate, size and GOP. */
typedef struct QV_CSL_ENC_H264ENCODER_RC_CBR {
    uint32_t size;        /**< 24 */
    uint32_t type;        /**< 1 */
    uint32_t bitRate;     /**< 1 to 200000 kbit/s */
    uint32_t bufferSize;  /**< bits */
    uint32_t maxDelay;    /**< ms: the buffer is capped at bitRate x maxDelay bits */
    uint8_t  tuningLevel; /**< 0 to 8 */
} QV_CSL_ENC_H264ENCODER_RC_CBR;

/** Variable bit rate, computed like CBR. */
typedef struct QV_CSL_ENC_H264ENCODER_RC_VBR {
    uint32_t size;        /**< 20 */
    uint32_t type;        /**< 2 */
    uint32_t bitRate;     /**< 1 to 200000 kbit/s */
    uint32_t bufferSize;  /**< bits */
    uint8_t  tuningLevel; /**< 0 to 8 */
} QV_CSL_ENC_H264ENCODER_RC_VBR;

/** Every field of RateCtrlCfg0 to RateCtrlCfg7 and CodingCfg1.sliceMbs. Names
 * ending in P control P pictures, those ending in I control I pictures. */
typedef struct QV_CSL_ENC_H264ENCODER_RC_ALL {
    uint32_t size;              /**< 56 */
    uint32_t type;              /**< 4 */
    uint8_t  enableP;           /**< frame and macroblock level control of P pictures */
    uint8_t  maxQpP;            /**< 0 to 51, at least minQpP */
    uint8_t  minQpP;            /**< 0 to 51 */
    uint8_t  fixedQpP;          /**< 0 to 51: initial QP */
    uint8_t  mbLimitQpP;        /**< 0 to 63 */
    uint8_t  mbShiftP;          /**< 0 to 7 */
    uint8_t  frameDampStepQpP;  /**< 0 to 63 */
    uint8_t  mbLimitModeP;      /**< 0: register mode 1, non-zero: mode 3 */
    uint8_t  enableI;           /**< frame and macroblock level control of I pictures */
    uint8_t  maxQpI;            /**< 0 to 51, at least minQpI */
    uint8_t  minQpI;            /**< 0 to 51 */
    uint8_t  fixedQpI;          /**< 0 to 51 */
    uint8_t  mbLimitQpI;        /**< 0 to 63 */
    uint8_t  mbShiftI;          /**< 0 to 7 */
    uint8_t  frameDampStepQpI;  /**< 0 to 63 */
    uint8_t  mbLimitModeI;      /**< 0: register mode 1, non-zero: mode 3 */
    uint8_t  fixedIFrame;       /**< non-zero: the I-frame target is targFrameBitsI, else 7/8 of the buffer */
    uint8_t  iFrameMultPercent; /**< 0 to 100 */
    uint32_t targFrameBitsI;    /**< bits */
    uint32_t nomFrameBits;      /**< bits per frame (the chip counts per field when fields are coded) */
    uint32_t bufferSizeBits;    /**< bits */
    uint32_t dropThreshBits;    /**< bits */
    uint8_t  recoveryWindow;    /**< 0 to 31 */
    uint32_t sliceMbs;          /**< macroblocks per slice; 0: no slicing by count */
    uint8_t  trackIFrameQp;     /**< RateCtrlCfg4.mfTrackIFrameQp */
} QV_CSL_ENC_H264ENCODER_RC_ALL;

/** rec points to one of the four rate-control records, chosen by its type word.
 * The registers reached are those of the stream selected last (the stream
 * dispatchers select it); stream names the stream's entry of the encoder's
 * stream table. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_RC(QV_CSL_HANDLE *handle, uint32_t stream, void *rec);
/** Reads the rate control of the stream selected last back into rec, one of
 * the four records, chosen by its type word (size and type set by the caller). */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_RC(QV_CSL_HANDLE *handle, uint32_t stream, void *rec);

/** @name Rate-control presets
 * Ready-made records to pass in; the library never refers to them. Like
 * every preset they are writable objects: getParams_RC given one fills it,
 * which changes the preset for every user of the library in the process.
 * Pass a copy where a record is to be read back into.
 * @{ */
/** CBR at 4000 kbit/s, a 466666-bit buffer, 117 ms delay, tuning level 3. */
VELT_API extern QV_CSL_ENC_H264ENCODER_RC_CBR stQV_CSL_ENC_H264ENCODER_RC_CBR;
/** VBR at 4000 kbit/s, a 2666666-bit buffer, tuning level 0. */
VELT_API extern QV_CSL_ENC_H264ENCODER_RC_VBR stQV_CSL_ENC_H264ENCODER_RC_VBR;
/** Constant QP 30. */
VELT_API extern QV_CSL_ENC_H264ENCODER_RC_ConstantQ stQV_CSL_ENC_H264ENCODER_RC_ConstantQ;
/** Every register field: P pictures QP 12 to 51 from 39, I pictures QP 10 to
 * 51 from 37, 66666 bits a frame, a 1266666-bit buffer. */
VELT_API extern QV_CSL_ENC_H264ENCODER_RC_ALL stQV_CSL_ENC_H264ENCODER_RC_ALL;
/** @} */

VELT_EXTERN_C_END

#endif

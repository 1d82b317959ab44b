/** @file
 * H.264 decoder control: the stream-parameter dispatchers, start and stop,
 * display time, speed, picture-buffer configuration, VLD controls and the
 * status and error reports. */
#ifndef VELT_DECODER_H
#define VELT_DECODER_H

#include <velt/types.h>
#include <velt/vui.h>

VELT_EXTERN_C_BEGIN

/* ---- Stream parameters ------------------------------------------------------ */

/** Parameter groups of the stream dispatchers (sel). Selectors 0 to 4 have the
 * numbers of the encoder's selectors of the same names. */
enum {
    QV_CSL_DEC_H264DECODER_STREAM_SELECT       = 0, /**< select the stream only; rec non-null, unused */
    QV_CSL_DEC_H264DECODER_STREAM_START        = 1, /**< set: start decoding (rec unused); get: rec is one byte, 1 if decoding */
    QV_CSL_DEC_H264DECODER_STREAM_STOP         = 2, /**< set only: stop decoding (rec unused) */
    QV_CSL_DEC_H264DECODER_STREAM_ADVANCED     = 3, /**< QV_CSL_DEC_H264DECODER_ADVANCED */
    QV_CSL_DEC_H264DECODER_STREAM_VUI          = 4, /**< get only: QV_CSL_H264_VUI */
    QV_CSL_DEC_H264DECODER_STREAM_VLD          = 5, /**< QV_CSL_DEC_H264DECODER_VLD */
    QV_CSL_DEC_H264DECODER_STREAM_STREAMPARAMS = 6, /**< get only: QV_CSL_DEC_H264DECODER_STREAMPARAMS */
    QV_CSL_DEC_H264DECODER_STREAM_ERRORLOG     = 7  /**< get only: QV_CSL_DEC_H264DECODER_ERRORLOG */
};

/** Chip-wide error status queries of QV_CSL_DEC_H264DECODER_getParams (sel). */
enum {
    QV_CSL_DEC_H264DECODER_STATUS_NAL = 1, /**< QV_CSL_DEC_H264DECODER_NALERRSTATUS */
    QV_CSL_DEC_H264DECODER_STATUS_VLD = 2, /**< one uint32_t */
    QV_CSL_DEC_H264DECODER_STATUS_MM  = 3  /**< QV_CSL_DEC_H264DECODER_MMERRSTATUS */
};

/** Display time, decoding speed and the stream's decoded picture buffer. A
 * buffer count or base address other than the stream's current one stops
 * every stream's decoding while the buffer moves, and restores each stream's
 * decode enable afterwards. Values wider than their fields keep their low bits. */
typedef struct QV_CSL_DEC_H264DECODER_ADVANCED {
    uint32_t size;                     /**< 12 */
    uint16_t displayTime;              /**< DcdStreamConfigData.displayTime */
    uint16_t speedMb;                  /**< DcdStreamConfigData.speedMb */
    uint8_t  numDecodedPictureBuffers; /**< MrfMemoryCfg.NumDecodedPictureBuffers, 0 to 31 */
    uint16_t baseAddress;              /**< MrfMemoryCfg.BaseAddress, 0 to 1023 */
} QV_CSL_DEC_H264DECODER_ADVANCED;

/** The VLD's freeze and SPS/PPS controls, one bit each of VldConfig (the low
 * bit of each field counts). The stream's decode enable is kept. */
typedef struct QV_CSL_DEC_H264DECODER_VLD {
    uint32_t size;               /**< 12 */
    uint8_t  spsPpsClear;        /**< VldConfig.SpsPpsClear */
    uint8_t  spsPpsUnfreeze;     /**< VldConfig.SpsPpsUnfreeze */
    uint8_t  iSliceUnfreeze;     /**< VldConfig.ISliceUnfreeze */
    uint8_t  freezeOnCorruptNal; /**< VldConfig.FreezeOnCorruptNal */
    uint8_t  freezeOnMissingNal; /**< VldConfig.FreezeOnMissingNal */
} QV_CSL_DEC_H264DECODER_VLD;

/** Sets a parameter group of a decoder stream: checks the context, the
 * record (not needed with selectors 1 and 2) and the stream, selects the
 * stream with OSAL_SetSid and runs the group of sel. The selection stays in
 * force after the call. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_setStreamParams(QV_CSL_HANDLE *handle, uint32_t stream,
                                                         void *rec, int32_t sel);
/** Reads a parameter group or report of a decoder stream, with the set
 * side's checks (rec needed for every selector) and stream selection. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getStreamParams(QV_CSL_HANDLE *handle, uint32_t stream,
                                                         void *rec, int32_t sel);

/** Chip-wide parameters. The set side has none (QV_CSL_ERR_NOT_SUPPORTED once
 * the handle and record are there); the get side answers the
 * QV_CSL_DEC_H264DECODER_STATUS_ selectors. A null handle, a closed decoder
 * side or a null record give QV_CSL_ERR_NULL_POINTER. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_setParams(QV_CSL_HANDLE *handle, void *rec, int32_t sel);
/** Reads a chip-wide error status: sel one of the QV_CSL_DEC_H264DECODER_STATUS_
 * selectors, with the set side's checks. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getParams(QV_CSL_HANDLE *handle, void *rec, int32_t sel);

/* The groups, callable directly: they work on the bank selected last. The
 * ADVANCED pair also needs the decoder side open and a stream 0 to 31 (its
 * entry of the decoder stream table). */

/** Sets display time, speed and the stream's picture buffer. The setter
 * selects banks itself: it leaves `stream` selected, or on a failed access
 * the stream of that access. On QV_CSL_DEC_ERR_DPB_BUSY, or any failure while
 * the buffer moves, the streams it stopped stay stopped. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_setParams_ADVANCED(QV_CSL_HANDLE *handle, uint32_t stream,
                                                            QV_CSL_DEC_H264DECODER_ADVANCED *rec);
/** Reads display time, speed and the picture buffer settings into rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getParams_ADVANCED(QV_CSL_HANDLE *handle, uint32_t stream,
                                                            QV_CSL_DEC_H264DECODER_ADVANCED *rec);
/** Sets the VLD controls of the selected bank's VldConfig, keeping its Enable. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_setParams_VLD(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_DEC_H264DECODER_VLD *rec);
/** Reads the VLD controls of the selected bank's VldConfig into rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getParams_VLD(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_DEC_H264DECODER_VLD *rec);

/* ---- Status and error reports ----------------------------------------------- */

/** What the decoder found in the stream of the selected bank. Flags are 0 or 1. */
typedef struct QV_CSL_DEC_H264DECODER_STREAMPARAMS {
    uint32_t size;             /**< 20 */
    uint8_t  numRefFrames;     /**< SpsPpsLog.NumRefFrames */
    uint8_t  constrainedIntra; /**< SpsPpsLog.ConstrainedIntra */
    uint8_t  dbfControl;       /**< SpsPpsLog.DbfControl */
    uint8_t  frameOnly;        /**< SpsPpsLog.frameOnly */
    uint8_t  mbRows;           /**< SpsPpsLog.mbRows */
    uint8_t  mbCols;           /**< SpsPpsLog.mbCols */
    uint8_t  cropTop;          /**< FrameCropParams.FrameCropTop */
    uint8_t  cropBottom;       /**< FrameCropParams.FrameCropBottom */
    uint8_t  cropLeft;         /**< FrameCropParams.FrameCropLeft */
    uint8_t  cropRight;        /**< FrameCropParams.FrameCropRight */
    uint8_t  fieldMode;        /**< DcdStreamParamData.fieldMode */
    uint8_t  height;           /**< DcdStreamParamData.height */
    uint8_t  width;            /**< DcdStreamParamData.width */
    uint8_t  clear;            /**< input: non-zero writes DcdStreamParamClear.Clear (its low bit) after the reads */
} QV_CSL_DEC_H264DECODER_STREAMPARAMS;

/** The stream's error log and picture-buffer overflow flag. */
typedef struct QV_CSL_DEC_H264DECODER_ERRORLOG {
    uint32_t size;            /**< 8 */
    uint8_t  errorCount;      /**< VldErrLog.ErrorCount */
    uint8_t  errorId;         /**< VldErrLog.ErrorId */
    uint8_t  dpbSizeExceeded; /**< MrfErrorStatus.dpbSizeExceeded */
} QV_CSL_DEC_H264DECODER_ERRORLOG;

/** NalErrStatus, one flag per bit, bit 8 first. */
typedef struct QV_CSL_DEC_H264DECODER_NALERRSTATUS {
    uint32_t size;              /**< 16 */
    uint8_t  badInfo;           /**< bit 8 */
    uint8_t  twoEnds;           /**< bit 7 */
    uint8_t  twoStarts;         /**< bit 6 */
    uint8_t  streamIdMismatch;  /**< bit 5 */
    uint8_t  writeConflict;     /**< bit 4 */
    uint8_t  infoFifoOverflow;  /**< bit 3 */
    uint8_t  infoFifoUnderflow; /**< bit 2 */
    uint8_t  dataFifoOverflow;  /**< bit 1 */
    uint8_t  dataFifoUnderflow; /**< bit 0 */
} QV_CSL_DEC_H264DECODER_NALERRSTATUS;

/** MmErrStatus, one flag per bit, bit 3 first. */
typedef struct QV_CSL_DEC_H264DECODER_MMERRSTATUS {
    uint32_t size;              /**< 8 */
    uint8_t  dramFifoOverflow;  /**< bit 3 */
    uint8_t  dramFifoUnderflow; /**< bit 2 */
    uint8_t  reqFifoOverflow;   /**< bit 1 */
    uint8_t  reqFifoUnderflow;  /**< bit 0 */
} QV_CSL_DEC_H264DECODER_MMERRSTATUS;

/* Per-stream reports of the selected bank (stream is not used). A failed read
 * ends the call; the fields stored before it stay stored. */

/** Reads the VUI the decoder found, VuiParam0 to VuiParam8, into rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getParams_VUI(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_H264_VUI *rec);
/** Reads SpsPpsLog, FrameCropParams and DcdStreamParamData into rec, then
 * writes DcdStreamParamClear when rec->clear is non-zero. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getParams_STREAMPARAMS(QV_CSL_HANDLE *handle, uint32_t stream,
                                                                QV_CSL_DEC_H264DECODER_STREAMPARAMS *rec);
/** Reads VldErrLog and MrfErrorStatus into rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getParams_ERRORLOG(QV_CSL_HANDLE *handle, uint32_t stream,
                                                            QV_CSL_DEC_H264DECODER_ERRORLOG *rec);

/** Reads the chip-wide NalErrStatus into rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getNALERRSTATUS(QV_CSL_HANDLE *handle,
                                                         QV_CSL_DEC_H264DECODER_NALERRSTATUS *rec);
/** Stores the VLD's chip-wide error status, VldErrStatus.streamErr (one bit
 * per stream), in *rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getVLDERRSTATUS(QV_CSL_HANDLE *handle, uint32_t *rec);
/** Reads the memory manager's chip-wide MmErrStatus into rec. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getMMERRSTATUS(QV_CSL_HANDLE *handle,
                                                        QV_CSL_DEC_H264DECODER_MMERRSTATUS *rec);

/** The decoder's macroblock throughput from the DRAM clock configuration
 * (DramPllControl, DrcCfg2, DrcCfg3), in refClock's time unit scaled by
 * num / den, each division rounding down. Needs no open context. A zero
 * divisor (M without PLL bypass, refreshInterval, tdmCycles, den), a
 * refreshLength above refreshInterval or a result above 32 bits give
 * QV_CSL_ERR_NULL_POINTER with *speedMb unwritten. */
VELT_API uint32_t QV_CSL_DEC_H264DECODER_getSpeedMb(QV_CSL_HANDLE *handle, uint32_t refClock,
                                                    uint32_t den, uint32_t num, uint32_t *speedMb);

VELT_EXTERN_C_END

#endif

/** @file
 * H.264 encoder stream control: the stream-parameter dispatchers, start and
 * stop, requests, and every parameter group of a stream but rate control.
 *
 * Every stream (0 to 31) has its own bank of per-stream encoder registers;
 * the dispatchers select the stream's bank with OSAL_SetSid and then call the
 * group function, and the selection stays in force after the call. A group
 * function called directly selects nothing: it works on the bank the host
 * selected last, and uses its stream argument only for the stream bits
 * (start, is-started, the ALL group), the shared stream table (VIDEOIN) and
 * the motion-detection scan.
 *
 * Every parameter record begins with size, the record's size in bytes, which
 * the group function compares with its own record type before anything else,
 * on the get side too. Direct calls of a group function refuse a null handle
 * with QV_CSL_ERR_NOT_OPEN, a null record with QV_CSL_ERR_NULL_POINTER and,
 * where the stream indexes the stream table or a stream bit, a stream above
 * 31 with QV_CSL_ENC_ERR_STREAM, all before any host call. */
#ifndef VELT_ENCODER_H
#define VELT_ENCODER_H

#include <velt/types.h>
#include <velt/vui.h>

VELT_EXTERN_C_BEGIN

/* ---- Selectors ------------------------------------------------------------- */

/** The parameter group of setStreamParams / getStreamParams. */
enum {
    QV_CSL_ENC_H264ENCODER_STREAM_SELECT = 0,          /**< only selects the stream; rec non-null, unused */
    QV_CSL_ENC_H264ENCODER_STREAM_START = 1,           /**< set: start (rec unused); get: is-started, rec -> uint8_t */
    QV_CSL_ENC_H264ENCODER_STREAM_STOP = 2,            /**< set only: stop (rec unused) */
    QV_CSL_ENC_H264ENCODER_STREAM_ADVANCED = 3,        /**< QV_CSL_ENC_H264ENCODER_ADVANCED */
    QV_CSL_ENC_H264ENCODER_STREAM_VUI = 4,             /**< QV_CSL_H264_VUI */
    QV_CSL_ENC_H264ENCODER_STREAM_SPSCROP = 5,         /**< set only: QV_CSL_ENC_H264ENCODER_SPSCROP */
    QV_CSL_ENC_H264ENCODER_STREAM_RC = 6,              /**< a rate-control record */
    QV_CSL_ENC_H264ENCODER_STREAM_VIDEOIN = 7,         /**< one of the four VIDEOIN records */
    QV_CSL_ENC_H264ENCODER_STREAM_NAL = 8,             /**< QV_CSL_ENC_H264ENCODER_NAL */
    QV_CSL_ENC_H264ENCODER_STREAM_BLOCKINGWINDOW = 9,  /**< QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW */
    QV_CSL_ENC_H264ENCODER_STREAM_IFRAME = 10,         /**< set only: I-frame request (rec unused) */
    QV_CSL_ENC_H264ENCODER_STREAM_FRAMEDROP = 11,      /**< set only: frame-drop request (rec unused) */
    QV_CSL_ENC_H264ENCODER_STREAM_ALL = 12,            /**< QV_CSL_ENC_H264ENCODER_ALL */
    QV_CSL_ENC_H264ENCODER_STREAM_MDETECT = 13         /**< QV_CSL_ENC_H264ENCODER_MDETECT */
};

/** The chip-wide parameter of setParams / getParams: rec -> uint32_t mode. */
enum {
    QV_CSL_ENC_H264ENCODER_INTRAREFRESHMODE = 1
};

/** The type word of the VIDEOIN records. */
enum {
    QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMERATE = 1,
    QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_FRAMESIZE = 2,
    QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ADVANCED = 3,
    QV_CSL_ENC_H264ENCODER_VIDEOIN_TYPE_ALL = 4
};

/* ---- Records --------------------------------------------------------------- */

/** Coding options (28 bytes). */
typedef struct QV_CSL_ENC_H264ENCODER_ADVANCED {
    uint32_t size;                 /**< 28 */
    uint32_t fieldRefMode;         /**< CodingCfg0.fieldRefMode, 0 to 3 */
    uint32_t profileIdc;           /**< CodingCfg0.profileIdc, 0 to 15 */
    uint8_t  levelIdc;             /**< CodingCfg0.levelIdc */
    uint8_t  constrIntra;          /**< CodingCfg1.constrIntra */
    uint16_t intraRefreshCount;    /**< IntraRefreshCtrl.count; write-only, never read back */
    uint8_t  spatialFilterEnable;  /**< FilterCfg.interSpatFltrEn and intraSpatFltrEn */
    uint8_t  temporalFilterEnable; /**< FilterCfg.interTempFltrEn and intraTempFltrEn */
    uint32_t dbfDisable;           /**< FilterCfg.dbfDisable, 0 to 2 */
    uint8_t  present;              /**< FilterCfg.present */
} QV_CSL_ENC_H264ENCODER_ADVANCED;

/** GOP and slices (12 bytes). */
typedef struct QV_CSL_ENC_H264ENCODER_NAL {
    uint32_t size;             /**< 12 */
    uint16_t spsGop;           /**< GopCfg.spsGop */
    uint16_t gopSize;          /**< GopCfg.gopSize, GOP length in frames */
    uint8_t  fixedSliceEnable; /**< non-zero: slices of bytesPerSlice bytes */
    uint16_t bytesPerSlice;    /**< slice size in bytes; 32 to 32799 with fixed slices */
} QV_CSL_ENC_H264ENCODER_NAL;

/** Frame cropping of the sequence parameter set (20 bytes); the low 8 bits of
 * each offset reach FrameCropCtrl. */
typedef struct QV_CSL_ENC_H264ENCODER_SPSCROP {
    uint32_t size;       /**< 20 */
    uint32_t cropTop;    /**< FrameCropCtrl top offset */
    uint32_t cropBottom; /**< FrameCropCtrl bottom offset */
    uint32_t cropLeft;   /**< FrameCropCtrl left offset */
    uint32_t cropRight;  /**< FrameCropCtrl right offset */
} QV_CSL_ENC_H264ENCODER_SPSCROP;

/** VIDEOIN type 1 (12 bytes): the input frame rate and its conversion; the
 * stream is encoded at frameRate * frameRateMult / frameRateDiv. */
typedef struct QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE {
    uint32_t size;          /**< 12 */
    uint32_t type;          /**< 1 */
    uint8_t  frameRate;     /**< input frames per second, kept in the stream table */
    uint8_t  frameRateMult; /**< FrameRateCfg.frameRateMult */
    uint8_t  frameRateDiv;  /**< FrameRateCfg.frameRateDiv */
} QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE;

/** VIDEOIN type 2 (20 bytes): the frame size, 1 to 128 macroblocks each way
 * (rows per field in field mode). Reads back in whole macroblocks. */
typedef struct QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE {
    uint32_t size;      /**< 20 */
    uint32_t type;      /**< 2 */
    uint32_t width;     /**< pixels */
    uint32_t height;    /**< lines of the frame */
    uint8_t  fieldMode; /**< 0: frames coded; 1: the two fields coded separately */
} QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE;

/** VIDEOIN type 3 (12 bytes). */
typedef struct QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED {
    uint32_t size;            /**< 12 */
    uint32_t type;            /**< 3 */
    uint8_t  encodeThreshold; /**< FrameSizeCfg.encodeThreshold, 0 to 127 */
    uint16_t streamOffset;    /**< FrameSizeCfg.streamOffset, 0 to 1023 */
} QV_CSL_ENC_H264ENCODER_VIDEOIN_ADVANCED;

/** VIDEOIN type 4 (24 bytes): types 1, 2 and 3 in one record, set and read in
 * that order. */
typedef struct QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL {
    uint32_t size; /**< 24 */
    uint32_t type; /**< 4 */
    uint8_t  frameRate;       /**< as in type 1 */
    uint8_t  frameRateMult;   /**< as in type 1 */
    uint8_t  frameRateDiv;    /**< as in type 1 */
    uint32_t width;           /**< as in type 2 */
    uint32_t height;          /**< as in type 2 */
    uint8_t  fieldMode;       /**< as in type 2 */
    uint8_t  encodeThreshold; /**< as in type 3 */
    uint16_t streamOffset;    /**< as in type 3 */
} QV_CSL_ENC_H264ENCODER_VIDEOIN_ALL;

/** Motion detection (20 bytes); on for at most one stream of the chip. */
typedef struct QV_CSL_ENC_H264ENCODER_MDETECT {
    uint32_t size;      /**< 20 */
    uint32_t mode;      /**< 0 SAD, 1 motion vectors, 2 both, other: neither (read back as 1) */
    uint32_t hsize;     /**< MotionDetectCfg.hsize, 7 bits */
    uint32_t vsize;     /**< MotionDetectCfg.vsize, 7 bits */
    uint32_t frameRate; /**< MotionDetectCfg.frame_rate, 8 bits; 0 switches detection off */
} QV_CSL_ENC_H264ENCODER_MDETECT;

/** One of the stream's two blocking windows (16 bytes). */
typedef struct QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW {
    uint32_t size;   /**< 16 */
    uint8_t  window; /**< 0 or 1 */
    uint16_t startY; /**< first line of the window */
    uint16_t startX; /**< first pixel of the window */
    uint16_t endY;   /**< last line of the window */
    uint16_t endX;   /**< last pixel of the window */
} QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW;

/** Every group of one stream at once (36 bytes with 32-bit pointers; size is
 * sizeof on the build). A null pointer leaves its group alone. The records
 * pointed to belong to the caller. */
typedef struct QV_CSL_ENC_H264ENCODER_ALL {
    uint32_t size;                             /**< sizeof (QV_CSL_ENC_H264ENCODER_ALL) */
    void *videoIn[3];                          /**< VIDEOIN records of any type */
    QV_CSL_ENC_H264ENCODER_NAL *nal;           /**< GOP and slices */
    void *rc;                                  /**< a rate-control record */
    QV_CSL_H264_VUI *vui;                      /**< video usability information */
    QV_CSL_ENC_H264ENCODER_ADVANCED *advanced; /**< coding options */
    uint8_t start; /**< set: non-zero starts the stream at the end, 0 stops it; get: 1 if started */
} QV_CSL_ENC_H264ENCODER_ALL;

/* ---- Dispatchers ----------------------------------------------------------- */

/** Checks, in this order: the encoder context (QV_CSL_ERR_NOT_OPEN), rec
 * (null only for START, STOP, IFRAME and FRAMEDROP: QV_CSL_ERR_NULL_POINTER),
 * the stream (QV_CSL_ENC_ERR_STREAM); then selects the stream with
 * OSAL_SetSid and calls the group of sel (an unknown sel:
 * QV_CSL_ERR_NOT_SUPPORTED, after the selection). */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setStreamParams(QV_CSL_HANDLE *handle, uint32_t stream, void *rec,
                                                         int32_t sel);
/** As the set side, but rec is needed for every selector, and STOP, SPSCROP,
 * IFRAME and FRAMEDROP give QV_CSL_ERR_NOT_SUPPORTED after the selection. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getStreamParams(QV_CSL_HANDLE *handle, uint32_t stream, void *rec,
                                                         int32_t sel);

/** Chip-wide parameters: sel QV_CSL_ENC_H264ENCODER_INTRAREFRESHMODE only.
 * A null handle, a closed encoder context and a null rec all give
 * QV_CSL_ERR_NULL_POINTER. No stream is selected. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams(QV_CSL_HANDLE *handle, void *rec, int32_t sel);
/** Reads a chip-wide parameter: sel QV_CSL_ENC_H264ENCODER_INTRAREFRESHMODE
 * only, with the set side's checks. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams(QV_CSL_HANDLE *handle, void *rec, int32_t sel);

/* ---- Start, stop and the ALL group ----------------------------------------- */

/** Sets (enable non-zero) or clears the stream's bit of VideoStart.EncodeEnable,
 * keeping the other streams' bits as read. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_startVideo(QV_CSL_HANDLE *handle, uint32_t stream, uint8_t enable);
/** *started = 1 if the stream's VideoStart bit is set, else 0; untouched when the read fails. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_isVideoStarted(QV_CSL_HANDLE *handle, uint32_t stream,
                                                        uint8_t *started);

/** Sets the three videoIn records, nal, rc, vui and advanced, in that order,
 * skipping null pointers, then starts or stops the stream. The first failure
 * ends the call; the groups set before it stay set. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_ALL(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_ENC_H264ENCODER_ALL *rec);
/** Reads the three videoIn records, nal, rc, advanced and then vui, skipping
 * null pointers (each sub-record carries its own size, and type), then start. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_ALL(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_ENC_H264ENCODER_ALL *rec);

/* ---- Coding options, GOP and slices, cropping, intra refresh mode --------- */

/** Rewrites CodingCfg0 whole, keeping its fieldMode and intThresh as read. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_ADVANCED(QV_CSL_HANDLE *handle, uint32_t stream,
                                                            QV_CSL_ENC_H264ENCODER_ADVANCED *rec);
/** Fills every field but intraRefreshCount. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_ADVANCED(QV_CSL_HANDLE *handle, uint32_t stream,
                                                            QV_CSL_ENC_H264ENCODER_ADVANCED *rec);

/** GopCfg, the slice byte count (bytesPerSlice - 32), sliceMbs 8191 and the
 * intra threshold (bytesPerSlice + 64 with fixed slices, else 4096). With
 * fixed slices, bytesPerSlice outside 32 to 32799 gives QV_CSL_ENC_ERR_RANGE. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_NAL(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_ENC_H264ENCODER_NAL *rec);
/** Reads GopCfg and the slice settings back into rec: bytesPerSlice is the
 * slice byte count + 32. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_NAL(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_ENC_H264ENCODER_NAL *rec);

/** Writes FrameCropCtrl whole; there is no getter. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_SPSCROP(QV_CSL_HANDLE *handle, uint32_t stream,
                                                           QV_CSL_ENC_H264ENCODER_SPSCROP *rec);

/** Sets the chip-wide IipCfg.randomRefresh when *mode is non-zero, else clears it. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setIntraRefreshMode(QV_CSL_HANDLE *handle, uint32_t *mode);
/** Stores IipCfg.randomRefresh, 0 or 1, in *mode. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getIntraRefreshMode(QV_CSL_HANDLE *handle, uint32_t *mode);

/* ---- Video input ----------------------------------------------------------- */

/** rec is a VIDEOIN record of any of the four types, told by its type word
 * (another type: QV_CSL_ERR_NOT_SUPPORTED, tested before size). The frame rate
 * and field mode go to the stream's entry of the encoder's shared stream
 * table, so these two need an open encoder context. A frame size with a
 * fieldMode above 1 gives QV_CSL_ENC_ERR_RANGE before anything is stored. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_VIDEOIN(QV_CSL_HANDLE *handle, uint32_t stream, void *rec);
/** The caller sets size and type; a type-4 record is filled only when all
 * three of its parts were read. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_VIDEOIN(QV_CSL_HANDLE *handle, uint32_t stream, void *rec);

/* ---- VUI ------------------------------------------------------------------- */

/** VuiCfg0 to VuiCfg8, each written (read) whole in that order; only the low
 * bits of each value that fit its register field reach the chip. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_VUI(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_H264_VUI *rec);
/** Reads VuiCfg0 to VuiCfg8 whole, in that order, into rec. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_VUI(QV_CSL_HANDLE *handle, uint32_t stream,
                                                       QV_CSL_H264_VUI *rec);

/* ---- Motion detection and blocking windows --------------------------------- */

/** A non-zero frameRate first visits every other stream (OSAL_SetSid) and
 * refuses with QV_CSL_ENC_ERR_MOTION_BUSY when one of them has motion
 * detection on; stream is selected again before the write. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_MDETECT(QV_CSL_HANDLE *handle, uint32_t stream,
                                                           QV_CSL_ENC_H264ENCODER_MDETECT *rec);
/** Reads MotionDetectCfg back into rec. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_MDETECT(QV_CSL_HANDLE *handle, uint32_t stream,
                                                           QV_CSL_ENC_H264ENCODER_MDETECT *rec);

/** Writes the window's start and end registers with the coordinates as given,
 * then clears bit 0 of the four coordinates in the caller's record. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_BLOCKINGWINDOW(QV_CSL_HANDLE *handle, uint32_t stream,
                                                                  QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW *rec);
/** Reads the window's start and end registers into rec; the caller sets size
 * and window. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_BLOCKINGWINDOW(QV_CSL_HANDLE *handle, uint32_t stream,
                                                                  QV_CSL_ENC_H264ENCODER_BLOCKINGWINDOW *rec);

VELT_EXTERN_C_END

#endif

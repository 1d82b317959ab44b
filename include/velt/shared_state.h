/** @file
 * The layout of the two shared state blocks. Every process that uses a chip
 * maps the same blocks (through OSAL_MallocShm), possibly at different
 * addresses, so the layout is fixed to the byte and holds no pointers; all
 * multi-byte fields are in the host's byte order. A host that shows what a
 * chip holds reads them here; only the library writes them. */
#ifndef VELT_SHARED_STATE_H
#define VELT_SHARED_STATE_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** The word at offset 0 of an initialised block of each side. */
enum { QV_CSL_ENC_SHARED_MAGIC = 1, QV_CSL_DEC_SHARED_MAGIC = 2 };

/** An encoder stream's entry in the encoder block (8 bytes). */
typedef struct QV_CSL_ENC_SHARED_STREAM {
    uint8_t frameRate;   /**< input frames per second (60 after initialisation) */
    uint8_t fieldMode;   /**< 1 while the stream is coded as fields */
    uint8_t port;        /**< the port whose layer feeds the stream; 0xFF: none */
    uint8_t layer;       /**< that layer; 0xFF: none */
    uint16_t unused[2];  /**< 0, neither read nor written after initialisation */
} QV_CSL_ENC_SHARED_STREAM;

/** The encoder shared state block (448 bytes). The OSD arrays hold an entry
 * per stream 0 to 31 and, at 32, the full-screen mode's. */
typedef struct QV_CSL_ENC_SHARED_STATE {
    uint32_t magic;          /**< QV_CSL_ENC_SHARED_MAGIC once initialised */
    uint32_t chipId;         /**< ChipId as read at initialisation */
    uint32_t chipRev;        /**< ChipRev as read at initialisation */
    uint32_t reserved;       /**< 0 */
    uint8_t osdEnabled;      /**< the last per-stream OSD enable value */
    uint8_t gap0[3];         /**< never written */
    uint32_t osdFullScreen;  /**< 1 while the OSD is in full-screen mode */
    uint8_t osdTextAttr[33]; /**< OSD text properties */
    uint8_t osdAttrA[33];    /**< OSD text properties (7 after initialisation) */
    uint8_t osdAttrB[33];    /**< OSD text properties (4 after initialisation) */
    uint8_t osdEncode[33];   /**< OSD encode flags */
    uint8_t osdStats[33];    /**< OSD statistics flags */
    uint8_t gap1[3];         /**< never written */
    QV_CSL_ENC_SHARED_STREAM streams[32]; /**< one entry per encoder stream */
} QV_CSL_ENC_SHARED_STATE;

/** A decoder stream's entry in the decoder block (8 bytes). */
typedef struct QV_CSL_DEC_SHARED_STREAM {
    uint8_t numDecodedPictureBuffers; /**< the stream's decoded picture buffers */
    uint8_t gap;                      /**< never written */
    uint16_t baseAddress;             /**< the picture buffers' base address */
    uint16_t displayTime;             /**< the stream's display time */
    uint16_t speedMb;                 /**< the stream's decoding speed in macroblocks */
} QV_CSL_DEC_SHARED_STREAM;

/** The decoder shared state block (412 bytes); the OSD arrays as in the
 * encoder block. The decoder has no OSD encode flags. */
typedef struct QV_CSL_DEC_SHARED_STATE {
    uint32_t magic;          /**< QV_CSL_DEC_SHARED_MAGIC once initialised */
    uint32_t chipId;         /**< ChipId as read at initialisation */
    uint32_t chipRev;        /**< ChipRev as read at initialisation */
    uint32_t reserved;       /**< 0 */
    uint8_t osdEnabled;      /**< the last per-stream OSD enable value */
    uint8_t gap0[3];         /**< never written */
    uint32_t osdFullScreen;  /**< 1 while the OSD is in full-screen mode */
    uint8_t osdTextAttr[33]; /**< OSD text properties */
    uint8_t osdAttrA[33];    /**< OSD text properties (7 after initialisation) */
    uint8_t osdAttrB[33];    /**< OSD text properties (4 after initialisation) */
    uint8_t osdStats[33];    /**< OSD statistics flags */
    QV_CSL_DEC_SHARED_STREAM streams[32]; /**< one entry per decoder stream */
} QV_CSL_DEC_SHARED_STATE;

VELT_EXTERN_C_END

#endif

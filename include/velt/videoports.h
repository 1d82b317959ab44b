/** @file
 * Video ports and layers of both sides: port type, timing and interface,
 * layers, whole-port configuration, measurements and the timestamp counter.
 *
 * Ports are numbered 0 to 7, layers 0 to 3. The chip's vpType register
 * tells which ports are output ports; an output port shows either the
 * decoder's pictures (display mode) or, with its PortCfg4.recon bit set, the
 * encoder's reconstruction. */
#ifndef VELT_VIDEOPORTS_H
#define VELT_VIDEOPORTS_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** Port types reported by QV_CSL_VELT_getVideoPortType. */
enum {
    QV_CSL_VIDEOPORTS_TYPE_INPUT = 0,   /**< video enters the chip, feeding the encoder */
    QV_CSL_VIDEOPORTS_TYPE_RECON = 1,   /**< output port carrying the encoder's reconstruction */
    QV_CSL_VIDEOPORTS_TYPE_DISPLAY = 2  /**< output port showing the decoder's pictures */
};

/** Encoder-side port configuration. Sizes and porches are in pixels or lines
 * and reach the chip as value - 1; offsets reach it unchanged. */
typedef struct QV_CSL_ENC_VIDEOPORTS_PORT_CFG {
    uint16_t horRes;        /**< active width, 1 to 2048 */
    uint16_t verRes;        /**< active height, 1 to 2048 */
    uint16_t cfg3HorRes;    /**< second width, 1 to horRes (unused with recon) */
    uint16_t cfg3VerRes;    /**< second height, 1 to verRes (unused with recon) */
    uint16_t horOffset;     /**< 0 to 2047 */
    uint16_t verOffset;     /**< 0 to 2047 */
    uint16_t horBackPorch;  /**< horizontal back porch (PortCfg0) */
    uint16_t horFrontPorch; /**< horizontal front porch (PortCfg0) */
    uint16_t verBackPorch;  /**< vertical back porch (PortCfg1) */
    uint16_t verFrontPorch; /**< vertical front porch (PortCfg1) */
    uint8_t recon;          /**< non-zero: the port carries the encoder's reconstruction */
    uint8_t smpte;          /**< PortCfg4.smpte */
    uint8_t interlace;      /**< PortCfg4.interlace */
    uint32_t fieldMode;     /**< PortCfg4.fieldMode */
    uint32_t embeddedSync;  /**< sync in the data stream; above 720 pixels also HD mode */
    uint8_t interface8bit;  /**< PortCfg4.8bitInterface */
    uint8_t clkInSel;       /**< the port's bit of the input clock select */
    uint32_t clkOutSel;     /**< the port's bit of the output clock select, with recon only */
    uint32_t fsyncPolarity; /**< PortCfg4.fsyncPolarity */
    uint32_t vsyncPolarity; /**< PortCfg4.vsyncPolarity */
    uint32_t hsyncPolarity; /**< PortCfg4.hsyncPolarity */
    uint8_t hostIf;         /**< host-interface flag of ports 0 and 4 */
    uint8_t enable;         /**< non-zero: the port is enabled at the end of the configuration */
} QV_CSL_ENC_VIDEOPORTS_PORT_CFG;

/** Decoder-side port configuration: an output port in display mode. */
typedef struct QV_CSL_DEC_VIDEOPORTS_PORT_CFG {
    uint16_t horRes;        /**< active width, 1 to 2048 */
    uint16_t verRes;        /**< visible height, 1 to 2048 */
    uint16_t cfg3HorRes;    /**< ignored */
    uint16_t cfg3VerRes;    /**< ignored */
    uint16_t horOffset;     /**< 0 to 2047 */
    uint16_t verOffset;     /**< 0 to 2047 */
    uint16_t horBackPorch;  /**< horizontal back porch (PortCfg0) */
    uint16_t horFrontPorch; /**< horizontal front porch (PortCfg0) */
    uint16_t verBackPorch;  /**< vertical back porch (PortCfg1) */
    uint16_t verFrontPorch; /**< vertical front porch (PortCfg1) */
    uint8_t recon;          /**< ignored: the port is put into display mode */
    uint8_t smpte;          /**< PortCfg4.smpte */
    uint8_t interlace;      /**< PortCfg4.interlace */
    uint8_t fieldMode;      /**< PortCfg4.fieldMode */
    uint8_t embeddedSync;   /**< PortCfg4.embeddedSync */
    uint8_t interface8bit;  /**< PortCfg4.8bitInterface */
    uint32_t clkOutSel;     /**< ignored: the port's output clock select bit is cleared */
    uint32_t fsyncPolarity; /**< PortCfg4.fsyncPolarity */
    uint32_t vsyncPolarity; /**< PortCfg4.vsyncPolarity */
    uint32_t hsyncPolarity; /**< PortCfg4.hsyncPolarity */
    uint8_t hostIf;         /**< host-interface flag of port 4 */
    uint8_t enable;         /**< written to PortCfg4.enable as it is (bit 0 counts) */
} QV_CSL_DEC_VIDEOPORTS_PORT_CFG;

/** A layer: a window of the port's picture in macroblocks, tied to the
 * streams firstStream to firstStream + numStreams - 1. */
typedef struct QV_CSL_VIDEOPORTS_LAYER {
    uint8_t firstStream;    /**< 0 to 31 */
    uint8_t numStreams;     /**< 0 to 32; 0 switches the layer off */
    uint8_t vertMbOffset;   /**< 0 to 127 */
    uint8_t horzOffset;     /**< 0 to 15 */
    uint8_t mbRows;         /**< 1 to 128 */
    uint8_t mbCols;         /**< 1 to 128 */
    uint8_t enable;         /**< non-zero: the layer is on */
} QV_CSL_VIDEOPORTS_LAYER;

/** A whole encoder-side port: its layers, then its timing. Null pointers are skipped. */
typedef struct QV_CSL_ENC_VIDEOPORTS_ALL {
    QV_CSL_ENC_VIDEOPORTS_PORT_CFG *portCfg; /**< the port's timing and interface */
    QV_CSL_VIDEOPORTS_LAYER *layers[4];      /**< layers 0 to 3 */
} QV_CSL_ENC_VIDEOPORTS_ALL;

/** What a port measures on the video it carries, as the chip holds it. */
typedef struct QV_CSL_ENC_VIDEOPORTS_PORT_INPUT {
    uint16_t pixelCnt;      /**< PortRes.pixelCnt */
    uint16_t blkVerStart;   /**< PortRes.blkVerStart */
    uint32_t frameTime;     /**< PortFrameTime.frameTime */
} QV_CSL_ENC_VIDEOPORTS_PORT_INPUT;

/** The chip's one timestamp counter. */
typedef struct QV_CSL_ENC_VIDEOPORTS_TIMESTAMP {
    uint32_t initVal;       /**< start value of the counter */
    uint8_t unused0;        /**< no function in the chip; ignored, read back as 0 */
    uint8_t unused1;        /**< no function in the chip; ignored, read back as 0 */
    uint8_t softTrig;       /**< software trigger (bit 0) */
} QV_CSL_ENC_VIDEOPORTS_TIMESTAMP;

/* ---- port type (both sides) */

/** *type = 0 input, 1 output in reconstruction mode, 2 output in display mode.
 * Needs only a non-null handle. 0x30000001: port above 7. */
VELT_API uint32_t QV_CSL_VELT_getVideoPortType(QV_CSL_HANDLE *handle, uint32_t port, uint32_t *type);

/* ---- encoder side (an open encoder context) */

/** Configures the port completely and ends by applying cfg->enable.
 * 0x30000003: a field out of range; 0x30000005: an output port in display
 * mode configured without recon. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(QV_CSL_HANDLE *handle, uint32_t port,
                                                         QV_CSL_ENC_VIDEOPORTS_PORT_CFG *cfg);
/** Fills cfg from the chip; hostIf is left as it is. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(QV_CSL_HANDLE *handle, uint32_t port,
                                                         QV_CSL_ENC_VIDEOPORTS_PORT_CFG *cfg);
/** Switches the port on (non-zero) or off. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_setPortEnableFlag(QV_CSL_HANDLE *handle, uint32_t port, uint8_t enable);

/** Sets a layer and records the port and layer in the stream table entry of
 * every stream of its group. A running port is stopped around the change
 * when the layer is switched on. 0x30000002: layer above 3. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_setLayerCfgParams(QV_CSL_HANDLE *handle, uint32_t port, uint32_t layer,
                                                          QV_CSL_VIDEOPORTS_LAYER *rec);
/** Fills rec from the chip; numStreams reads 1 to 32. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_getLayerCfgParams(QV_CSL_HANDLE *handle, uint32_t port, uint32_t layer,
                                                          QV_CSL_VIDEOPORTS_LAYER *rec);
/** The non-null layers 0 to 3 in turn, then the non-null port record. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_config(QV_CSL_HANDLE *handle, uint32_t port, QV_CSL_ENC_VIDEOPORTS_ALL *all);

/** Measurements of an input port or of an output port in reconstruction
 * mode; 0x30000005 for an output port in display mode. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_getPortInputParams(QV_CSL_HANDLE *handle, uint32_t port,
                                                           QV_CSL_ENC_VIDEOPORTS_PORT_INPUT *out);

/** Sets the timestamp counter's start value and software trigger. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_setTimestampParams(QV_CSL_HANDLE *handle, QV_CSL_ENC_VIDEOPORTS_TIMESTAMP *ts);
/** Reads the timestamp counter's start value and software trigger into ts. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_getTimestampParams(QV_CSL_HANDLE *handle, QV_CSL_ENC_VIDEOPORTS_TIMESTAMP *ts);
/** Bit 0 of trigger into the software trigger; needs no open context. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_startTimestampCounter(QV_CSL_HANDLE *handle, uint8_t trigger);

/** @name Colour conversion
 * Colour conversion entry points: check their arguments and return 0; the
 * chip and the record are not touched.
 * @{ */
/** Checks its arguments and returns 0; touches neither the chip nor the record. */
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_setRgb2yuvCfgParams(QV_CSL_HANDLE *handle, void *params);
VELT_API uint32_t QV_CSL_ENC_VIDEOPORTS_getRgb2yuvCfgParams(QV_CSL_HANDLE *handle, void *params);
/** @} */

/* ---- decoder side (an open decoder context); input ports give 0x30000005 */

/** Configures an output port for display; the enable comes from the record.
 * 0x31000001: port above 7; 0x31000003: a field out of range. */
VELT_API uint32_t QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(QV_CSL_HANDLE *handle, uint32_t port,
                                                         QV_CSL_DEC_VIDEOPORTS_PORT_CFG *cfg);
/** Fills the sizes, porches and interface flags; clkOutSel reads 0. */
VELT_API uint32_t QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(QV_CSL_HANDLE *handle, uint32_t port,
                                                         QV_CSL_DEC_VIDEOPORTS_PORT_CFG *cfg);
/** As on the encoder side, without the stream table; 0x31000002: layer above 3. */
VELT_API uint32_t QV_CSL_DEC_VIDEOPORTS_setLayerCfgParams(QV_CSL_HANDLE *handle, uint32_t port, uint32_t layer,
                                                          QV_CSL_VIDEOPORTS_LAYER *rec);
/** Fills rec from the chip, as on the encoder side. */
VELT_API uint32_t QV_CSL_DEC_VIDEOPORTS_getLayerCfgParams(QV_CSL_HANDLE *handle, uint32_t port, uint32_t layer,
                                                          QV_CSL_VIDEOPORTS_LAYER *rec);

VELT_EXTERN_C_END

#endif

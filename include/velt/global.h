/** @file
 * Chip services: DRAM and PLL bring-up, interrupts and GPIO, the encoder's
 * lookup tables and the bitstream FIFO windows of the host interface. */
#ifndef VELT_GLOBAL_H
#define VELT_GLOBAL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/* ---- DRAM and PLL bring-up ------------------------------------------------ */

/** Programs the system and DRAM PLLs and the DRAM time-division arbitration
 * with their fixed values. Needs no open context. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_setupDRC(QV_CSL_HANDLE *handle);

/* ---- Interrupts and GPIO --------------------------------------------------- */

/** The interrupt output's configuration and the source mask. */
typedef struct QV_CSL_VELT_GLOBAL_INT_PARAMS {
    uint32_t intSelect;   /**< IntConfig.intSelect, 0 to 3 */
    uint32_t ocSelect[4]; /**< element k (0 or 1) is bit k of IntConfig.ocSelect */
    uint8_t  edge;        /**< IntConfig.edge, 0 or 1 */
    uint8_t  polarity;    /**< IntConfig.polarity, 0 or 1 */
    uint8_t  mask[32];    /**< element i (0 or 1) is bit i of IntMask */
} QV_CSL_VELT_GLOBAL_INT_PARAMS;

/* The chip-level interrupt and GPIO calls need no open context; a null
 * handle gives QV_CSL_ERR_NOT_OPEN and a null record or out-pointer
 * QV_CSL_ERR_NULL_POINTER before any register access. */

/** Writes IntConfig whole from intSelect, ocSelect, edge and polarity, then
 * IntMask whole from mask; IntMask stays unwritten when the first write fails. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_setIntParams(QV_CSL_HANDLE *handle,
                                                  QV_CSL_VELT_GLOBAL_INT_PARAMS *params);
/** Reads IntMask into mask, then IntConfig into the other fields (every
 * element 0 or 1). */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_getIntParams(QV_CSL_HANDLE *handle,
                                                  QV_CSL_VELT_GLOBAL_INT_PARAMS *params);
/** Clears one interrupt source, bit 0 to 31 of IntStatus: IntStatus written
 * whole with only that bit set. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_clearInt(QV_CSL_HANDLE *handle, uint32_t intBit);
/** Clears every interrupt source: IntStatus written whole with 0xFFFFFFFF. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_clearAllIntrs(QV_CSL_HANDLE *handle);
/** Reads IntStatus whole into status, 32 bytes: element i is 1 while source
 * i is pending, else 0. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_getIntStatus(QV_CSL_HANDLE *handle, uint8_t *status);

/* GPIO pins 0 to 6; a pin above 6 gives QV_CSL_ERR_GPIO_PIN. Bit 7 is never
 * changed. */

/** Sets the pin's bit of GpioConfig when direction is exactly 1, else clears
 * it (read, change, write back whole). */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_setGPIOCfg(QV_CSL_HANDLE *handle, uint8_t pin,
                                                uint32_t direction);
/** Stores 1 in *direction when the pin's bit of GpioConfig is set, else 0. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_getGPIOCfg(QV_CSL_HANDLE *handle, uint8_t pin,
                                                uint32_t *direction);
/** Sets the pin's bit of GpioData when level is non-zero, else clears it
 * (read, change, write back whole). */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_setGPIO(QV_CSL_HANDLE *handle, uint8_t pin, uint8_t level);
/** Stores 1 in *level when the pin's bit of GpioData is set, else 0. */
VELT_API uint32_t QV_CSL_VELT_GLOBAL_getGPIO(QV_CSL_HANDLE *handle, uint8_t pin, uint8_t *level);

/** @name Side entry points without a service
 * The encoder and decoder sides have no interrupt, GPIO or LED service of
 * their own: these entries touch neither the handle, the arguments nor the
 * chip, and return QV_CSL_ERR_NOT_SUPPORTED. Use the QV_CSL_VELT_GLOBAL_
 * calls above.
 * @{ */
/** Touches nothing; returns QV_CSL_ERR_NOT_SUPPORTED. */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_setIntParams(QV_CSL_HANDLE *handle,
                                                 QV_CSL_VELT_GLOBAL_INT_PARAMS *params);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_getIntParams(QV_CSL_HANDLE *handle,
                                                 QV_CSL_VELT_GLOBAL_INT_PARAMS *params);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_clearInt(QV_CSL_HANDLE *handle, uint32_t intBit);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_clearAllIntrs(QV_CSL_HANDLE *handle);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_getIntStatus(QV_CSL_HANDLE *handle, uint8_t *status);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_setGPIOCfg(QV_CSL_HANDLE *handle, uint8_t pin,
                                               uint32_t direction);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_getGPIOCfg(QV_CSL_HANDLE *handle, uint8_t pin,
                                               uint32_t *direction);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_setGPIO(QV_CSL_HANDLE *handle, uint8_t pin, uint8_t level);
VELT_API uint32_t QV_CSL_ENC_GLOBAL_getGPIO(QV_CSL_HANDLE *handle, uint8_t pin, uint8_t *level);

VELT_API uint32_t QV_CSL_DEC_GLOBAL_setIntParams(QV_CSL_HANDLE *handle,
                                                 QV_CSL_VELT_GLOBAL_INT_PARAMS *params);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_getIntParams(QV_CSL_HANDLE *handle,
                                                 QV_CSL_VELT_GLOBAL_INT_PARAMS *params);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_clearInt(QV_CSL_HANDLE *handle, uint32_t intBit);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_getIntStatus(QV_CSL_HANDLE *handle, uint8_t *status);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_setGPIOCfg(QV_CSL_HANDLE *handle, uint8_t pin,
                                               uint32_t direction);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_getGPIOCfg(QV_CSL_HANDLE *handle, uint8_t pin,
                                               uint32_t *direction);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_setGPIO(QV_CSL_HANDLE *handle, uint8_t pin, uint8_t level);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_getGPIO(QV_CSL_HANDLE *handle, uint8_t pin, uint8_t *level);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_setLED(QV_CSL_HANDLE *handle, uint8_t led, uint8_t state);
VELT_API uint32_t QV_CSL_DEC_GLOBAL_getLED(QV_CSL_HANDLE *handle, uint8_t led, uint8_t *state);
/** @} */

/* ---- Encoder lookup tables ------------------------------------------------- */

/* The contents loaded into the encoder core after a reset. The first four are
 * indexed by the quantiser, 0 to 51; their entries 52 and 53 are 0. */

/** Motion-estimation cost per quantiser: max(1, round(2^((q - 12) / 6))). */
VELT_API extern const uint32_t uiMesCostTable[52];
/** Intra-prediction cost per quantiser: uiMesCostTable, then two zeros. */
VELT_API extern const uint32_t uiIspCostTable[54];
/** Intra-prediction quantiser offset: min(max(q - 30, 0), 15), then two zeros. */
VELT_API extern const uint32_t uiIspQpOffsetTable[54];
/** The motion-estimation static table per quantiser, then two zeros. */
VELT_API extern const uint32_t uiMesStaticTable[54];
/** The encoder's search pattern memory: four groups of entries, the rest 0. */
VELT_API extern const uint32_t uiPatternTable[256];
/** The DSF threshold table, 256 entries. */
VELT_API extern const uint32_t uiDsfThr[256];

/* Each writer loads its table through the table's port, one whole-register
 * write per entry in ascending order; the first failed write ends it and the
 * entries written before stay written. They need no open context; a null
 * handle gives QV_CSL_ERR_NOT_OPEN. */

/** Loads uiMesCostTable through MesCostTable (start 1, address i, cost). */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_writeMesCostTable(QV_CSL_HANDLE *handle);
/** Loads uiIspCostTable through IspCostTable (start 1, qp i, cost). */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_writeIspCostTable(QV_CSL_HANDLE *handle);
/** Loads uiIspQpOffsetTable through IspQpOffsetTable (start 1, qp i, cost). */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_writeIspQpOffsetTable(QV_CSL_HANDLE *handle);
/** Loads uiMesStaticTable through MesStaticTable (start 1, addr i, data). */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_writeMesStaticTable(QV_CSL_HANDLE *handle);
/** Loads uiPatternTable through PatternTableWr (start 1, addr i, data). */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_writePatternTable(QV_CSL_HANDLE *handle);
/** Loads uiDsfThr through DsfThrCmd (data, addr i, r_wn 0). */
VELT_API uint32_t QV_CSL_ENC_GLOBAL_writeDsfThrTable(QV_CSL_HANDLE *handle);

/* ---- Bitstream FIFOs ------------------------------------------------------- */

/** One block of encoder output as the output FIFO describes it. The gaps
 * (byte 5 and bytes 13 to 15) are never written. */
typedef struct QV_CSL_ENC_FIFO_INFO {
    uint8_t  streamId;     /**< VlcInfoFifo.streamId, encoder stream 0 to 31 */
    uint8_t  type;         /**< VlcInfoFifo.type */
    uint8_t  endOfFrame;   /**< VlcInfoFifo.endOfFrame */
    uint8_t  endOfVlc;     /**< VlcInfoFifo.endOfVlc */
    uint8_t  valid;        /**< VlcInfoFifo.valid */
    uint16_t size;         /**< VlcInfoFifo.size */
    uint8_t  infoSizeZero; /**< VlcFifoCfgStat.infoSizeZero */
    uint8_t  infoOvf;      /**< VlcFifoCfgStat.infoOvf */
    uint8_t  infoUnd;      /**< VlcFifoCfgStat.infoUnd */
    uint8_t  dataOvf;      /**< VlcFifoCfgStat.dataOvf */
    uint8_t  dataUnd;      /**< VlcFifoCfgStat.dataUnd */
    uint32_t timestamp;    /**< VlcTimestampFifo.timestamp */
} QV_CSL_ENC_FIFO_INFO;

/** Reads the description of the next block of encoder output and the FIFO's
 * status into info. Needs the encoder side open. */
VELT_API uint32_t QV_CSL_ENC_FIFO_getInfo(QV_CSL_HANDLE *handle, QV_CSL_ENC_FIFO_INFO *info);
/** The host moves the encoder's output data words itself: returns 0 and
 * touches nothing. */
VELT_API uint32_t QV_CSL_ENC_FIFO_getDataFifoAddress(QV_CSL_HANDLE *handle);
/** The host moves the decoder's input data words itself: returns 0 and
 * touches nothing. */
VELT_API uint32_t QV_CSL_DEC_FIFO_getDataFifoAddress(QV_CSL_HANDLE *handle);
/** Describes the next block of decoder input. Needs the decoder side open. */
VELT_API uint32_t QV_CSL_DEC_FIFO_setInfo(QV_CSL_HANDLE *handle, uint8_t startNal, uint8_t endNal,
                                          uint8_t error, uint8_t streamId);

VELT_EXTERN_C_END

#endif

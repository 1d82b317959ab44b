/** @file
 * VELT chip support library: the device handle, status codes and export markers. */
#ifndef VELT_TYPES_H
#define VELT_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
/** Opens the C linkage block of a header when it is read as C++. */
#define VELT_EXTERN_C_BEGIN extern "C" {
/** Closes the block VELT_EXTERN_C_BEGIN opened. */
#define VELT_EXTERN_C_END }
#else
#define VELT_EXTERN_C_BEGIN
#define VELT_EXTERN_C_END
#endif

/** Marks a name the library exports; empty outside the library's own build. */
#if defined(VELT_CSL_BUILD)
#define VELT_API __attribute__((visibility("default")))
#else
#define VELT_API
#endif

VELT_EXTERN_C_BEGIN

/** Owned by the host; passed first to every call and handed unchanged to the
 * host platform functions. The library writes encState and decState only
 * through OSAL_MallocShm; OSAL_FreeShm sets the slot of its side back to null. */
typedef struct QV_CSL_HANDLE {
    uint32_t fontLoad;  /**< 1: encoder bring-up loads the default OSD font */
    void    *encState;  /**< encoder shared state block, null while closed */
    void    *decState;  /**< decoder shared state block, null while closed */
    void    *host;      /**< the host's own context; never touched by the library */
} QV_CSL_HANDLE;

/** Status codes. 0 is success; any value not listed is a host status passed
 * through unchanged. */
enum {
    QV_CSL_OK                    = 0,          /**< success */
    QV_CSL_ERR_NULL_POINTER      = 0x10000001, /**< a needed record or out-pointer is null */
    QV_CSL_ERR_NOT_OPEN          = 0x10000002, /**< side not open, or null handle */
    QV_CSL_ERR_NOT_SUPPORTED     = 0x10000003, /**< operation, selector or record type not supported */
    QV_CSL_ERR_GPIO_PIN          = 0x10000004, /**< GPIO pin above 6 */
    QV_CSL_ENC_ERR_SIZE          = 0x264E0001, /**< encoder record size or type mismatch */
    QV_CSL_ENC_ERR_RANGE         = 0x264E0002, /**< encoder record field out of range */
    QV_CSL_ENC_ERR_STREAM        = 0x264E0003, /**< encoder stream above 31 */
    QV_CSL_ENC_ERR_MOTION_BUSY   = 0x264E0004, /**< motion detection already on for another stream */
    QV_CSL_DEC_ERR_SIZE          = 0x264D0001, /**< decoder record size mismatch */
    QV_CSL_DEC_ERR_STREAM        = 0x264D0003, /**< decoder stream above 31 */
    QV_CSL_DEC_ERR_DPB_BUSY      = 0x264D0005, /**< picture-buffer memory busy after 2000 polls */
    QV_CSL_ENC_VP_ERR_PORT       = 0x30000001, /**< encoder side: port above 7 */
    QV_CSL_ENC_VP_ERR_LAYER      = 0x30000002, /**< encoder side: layer above 3 */
    QV_CSL_ENC_VP_ERR_RANGE      = 0x30000003, /**< encoder side: port or layer field out of range */
    QV_CSL_VP_ERR_PORT_TYPE      = 0x30000005, /**< port type does not allow the operation */
    QV_CSL_DEC_VP_ERR_PORT       = 0x31000001, /**< decoder side: port above 7 */
    QV_CSL_DEC_VP_ERR_LAYER      = 0x31000002, /**< decoder side: layer above 3 */
    QV_CSL_DEC_VP_ERR_RANGE      = 0x31000003, /**< decoder side: port or layer field out of range */
    QV_CSL_OSD_STRING_SHORTENED  = 0x50000001, /**< string shortened to fit (also when it fits exactly) */
    QV_CSL_OSD_ERR_POSITION      = 0x50000002, /**< row or column out of range */
    QV_CSL_OSD_ERR_STREAM        = 0x50000003, /**< stream above 31 */
    QV_CSL_OSD_ERR_LINE_ATTR     = 0x50000004  /**< line above 3 or text attribute above 7 */
};

VELT_EXTERN_C_END

#endif

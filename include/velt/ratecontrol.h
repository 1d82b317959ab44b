/* Encoder rate control: constant QP, the register-level record, and CBR and
 * VBR computed from a bit rate, a buffer size and a tuning level. */
#ifndef VELT_RATECONTROL_H
#define VELT_RATECONTROL_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/* rec points to one of the four rate-control records, chosen by its type word. */
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_setParams_RC(QV_CSL_HANDLE *handle, uint32_t stream, void *rec);
VELT_API uint32_t QV_CSL_ENC_H264ENCODER_getParams_RC(QV_CSL_HANDLE *handle, uint32_t stream, void *rec);

VELT_EXTERN_C_END

#endif

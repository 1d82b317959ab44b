// Rate control is not in this build yet: the group answers "not supported".
#include <velt/ratecontrol.h>

extern "C" {

uint32_t QV_CSL_ENC_H264ENCODER_setParams_RC(QV_CSL_HANDLE *, uint32_t, void *) { return QV_CSL_ERR_NOT_SUPPORTED; }
uint32_t QV_CSL_ENC_H264ENCODER_getParams_RC(QV_CSL_HANDLE *, uint32_t, void *) { return QV_CSL_ERR_NOT_SUPPORTED; }

}

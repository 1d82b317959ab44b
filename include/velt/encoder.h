/* H.264 encoder stream control: the stream-parameter dispatchers, start and
 * stop, requests, and every parameter group of a stream but rate control. */
#ifndef VELT_ENCODER_H
#define VELT_ENCODER_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

VELT_EXTERN_C_END

#endif

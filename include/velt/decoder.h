/* H.264 decoder control: the stream-parameter dispatchers, start and stop,
 * display time, speed, picture-buffer configuration, VLD controls and the
 * status and error reports. */
#ifndef VELT_DECODER_H
#define VELT_DECODER_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

VELT_EXTERN_C_END

#endif

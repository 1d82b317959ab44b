/* Video ports and layers of both sides: port type, timing and interface,
 * layers, whole-port configuration, measurements and the timestamp counter. */
#ifndef VELT_VIDEOPORTS_H
#define VELT_VIDEOPORTS_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

VELT_EXTERN_C_END

#endif

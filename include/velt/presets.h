/* Ready-made parameter records: timings, layers, whole ports, encoder
 * groups and whole-chip configurations, and whole-chip configuration itself. */
#ifndef VELT_PRESETS_H
#define VELT_PRESETS_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

VELT_EXTERN_C_END

#endif

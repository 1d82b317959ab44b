/** @file
 * VELT chip support library: the one header an application includes. */
#ifndef VELT_CSL_H
#define VELT_CSL_H

#include <velt/types.h>
#include <velt/hal.h>
#include <velt/regs.h>
#include <velt/context.h>
#include <velt/shared_state.h>
#include <velt/global.h>
#include <velt/vui.h>
#include <velt/encoder.h>
#include <velt/ratecontrol.h>
#include <velt/videoports.h>
#include <velt/decoder.h>
#include <velt/osd.h>
#include <velt/presets.h>
#include <velt/status.h>

#endif

/* VELT chip support library: the one header an application includes. */
#ifndef VELT_CSL_H
#define VELT_CSL_H

#include <velt/types.h>
#include <velt/hal.h>
#include <velt/regs.h>
#include <velt/context.h>
#include <velt/global.h>
#include <velt/osd.h>

#endif

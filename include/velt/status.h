/** @file
 * The meaning of a status code, as text. */
#ifndef VELT_STATUS_H
#define VELT_STATUS_H

#include <velt/types.h>

VELT_EXTERN_C_BEGIN

/** Stores in *text a constant, NUL-terminated sentence that says what status
 * means: the library's own codes by their meaning, 0 as success, and any other
 * value as a host platform status passed through. Needs no handle and makes
 * no host call; returns 0, or QV_CSL_ERR_NULL_POINTER when text is null. */
VELT_API uint32_t QV_CSL_statusText(uint32_t status, const char **text);

VELT_EXTERN_C_END

#endif

/* The simulated chip's model as plain C calls, for the Python package: a
 * chip of the process's own or a kept chip, its trace, its faults and what
 * its OSD shows. Every call is on one chip from one thread at a time. */
#ifndef VELT_PY_H
#define VELT_PY_H

#include <stddef.h>
#include <stdint.h>
#include <velt/types.h>

VELT_EXTERN_C_BEGIN

typedef struct velt_py_chip velt_py_chip;

/* One host call as the chip saw it. call: 0 read, 1 write, 2 stream
 * selection, 3 block allocation, 4 block release, 5 log line. */
typedef struct velt_py_event {
    uint32_t call;
    uint32_t address;
    uint32_t value;
    uint32_t status;
    uint32_t stream;
    uint32_t side;
    uint32_t size;
    uint32_t injected;
} velt_py_event;

/* The text of the last failed call of this thread ("" after a success). */
const char *velt_py_error(void);

/* name null: a chip of the process's own; else the kept chip of that name,
 * locked until close (inputPorts: bit p makes port p an input port). Null on
 * failure. */
velt_py_chip *velt_py_open(const char *name, uint32_t inputPorts);
/* store: write a kept chip's state back first. Null is ignored. */
void velt_py_close(velt_py_chip *chip, int store);
QV_CSL_HANDLE *velt_py_handle(velt_py_chip *chip);
/* Writes a kept chip's state back; 0, or -1 (velt_py_error) when it fails. */
int velt_py_store(velt_py_chip *chip);
/* The chip's state as a new kept chip of that name (replacing one there). */
int velt_py_keep_copy(velt_py_chip *chip, const char *name);
/* Removes a kept chip: 1 removed, 0 there was none, -1 failed. */
int velt_py_remove(const char *name);

void velt_py_trace_enable(velt_py_chip *chip, int on);
void velt_py_trace_clear(velt_py_chip *chip);
size_t velt_py_trace_size(const velt_py_chip *chip);
/* Event i of the trace; -1 when there is none. */
int velt_py_trace_event(const velt_py_chip *chip, size_t i, velt_py_event *event);
/* The log line of event i, "" for other events; valid until the next call. */
const char *velt_py_trace_text(const velt_py_chip *chip, size_t i);

/* A fault on calls of one kind (call as in velt_py_event, 0 to 4): the nth
 * call from now (1: the next) fails once with status, or every call (nth 0). */
int velt_py_fail(velt_py_chip *chip, uint32_t call, uint64_t nth, uint32_t status);
void velt_py_clear_faults(velt_py_chip *chip);

/* OSD line (0 to 3) of an encoder stream as the chip shows it: its 62 codes
 * into codes, its placement into placed, vpos and hpos. -1 for a bad stream
 * or line. */
int velt_py_osd_line(const velt_py_chip *chip, uint32_t stream, uint32_t line, uint8_t codes[62],
                     uint32_t *placed, uint32_t *vpos, uint32_t *hpos);

VELT_EXTERN_C_END

#endif

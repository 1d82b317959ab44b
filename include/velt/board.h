/** @file
 * The board host platform for Linux: the host platform functions of
 * <velt/osal.h> (OSAL_ReadReg, OSAL_WriteReg, OSAL_MallocShm, OSAL_FreeShm,
 * OSAL_SetSid, print_to_file) over a real chip. Link libveltboard together
 * with libveltcsl (pkg-config veltcsl veltboard; CMake velt::csl velt::board)
 * instead of the simulated chip.
 *
 * Opening a board
 *   velt_board_open(window, name, &board) maps the chip's register window,
 *   0x40000 bytes, from one of
 *     "uio:/dev/uioN"     map 0 of a UIO device; its size in
 *                         /sys/class/uio/uioN/maps/map0/size must be at
 *                         least 0x40000 and its offset (the start within
 *                         its first page) a multiple of 4 inside the page,
 *                         else nothing is mapped (N: decimal, no leading
 *                         zeros)
 *     "pci:DDDD:BB:DD.F"  the device's resource0 in /sys/bus/pci/devices
 *                         (domain, bus, device up to 1f, function up to 7;
 *                         hexadecimal digits of either case)
 *     "mem:0xBASE"        a physical base through /dev/mem, opened O_SYNC;
 *                         the base is hexadecimal and page-aligned
 *     "file:PATH"         a regular file of at least 0x40000 bytes, to try
 *                         everything without a board: the caller's own,
 *                         writable by nobody else, and not reached through
 *                         a symlink as its last component. Its type, owner,
 *                         mode and size are checked on an O_PATH descriptor
 *                         before the file is opened for reading and writing
 *                         (through /proc/self/fd, which must be mounted), so
 *                         nothing else is ever opened. A file shrunk by
 *                         another process while it is mapped ends the
 *                         process with SIGBUS at the next access past the
 *                         new end, as with any shared mapping.
 *   and prepares the chip's lock. name names the chip's shared blocks and
 *   lock: letters, digits, '_', '-' and '.', 1 to 64 characters. Every
 *   process that uses one chip opens it under the same name.
 *   velt_board_attach(board, handle) binds a device handle to the board (it
 *   sets handle->host); the OSAL functions then reach the board's chip. A
 *   board may serve several handles; it is used by one thread at a time.
 *
 * Registers
 *   OSAL_ReadReg and OSAL_WriteReg make one aligned 32-bit volatile load or
 *   store at the address's offset in the window, with the ordering the host
 *   needs for device memory: on PowerPC a sync before every access and
 *   twi; isync after a load (what the kernel's in_be32 and out_be32 do); on
 *   x86 a compiler barrier (uncached device memory is ordered); elsewhere a
 *   full fence before and after. The bus word is in the host's own byte
 *   order: the value is the 32-bit word at that offset as the host's load
 *   sees it (on the big-endian PowerPC that is the chip's big-endian word;
 *   through file: the file holds each word in the host's byte order). An
 *   address outside the window or not a multiple of 4, or a bus other than
 *   1, is refused and nothing is touched.
 *
 * Streams
 *   OSAL_SetSid(handle, stream) writes the stream to EncStreamIdSelect
 *   (0x13000) and then to DecStreamIdSelect (0x24000), every time: another
 *   process may have selected another stream since. A stream above 31 is
 *   refused before any write.
 *
 * Shared blocks
 *   The chip's two shared state blocks are the POSIX shared memory objects
 *   /velt.NAME.enc (448 bytes) and /velt.NAME.dec (412 bytes), mode 0600.
 *   OSAL_MallocShm creates the side's object exclusively, so that exactly one
 *   process sees existed = 0 even when several open at once, or else attaches
 *   to it; an object of another size, of another owner or open to group or
 *   others is refused. An open through a slot that already holds a block this
 *   board mapped for the side maps the object again and unmaps the old
 *   block. OSAL_FreeShm unmaps the block and sets the handle's
 *   slot of the side back to null; the object and its contents stay, so that
 *   the next open of any process attaches to them. velt_board_remove(name)
 *   removes the chip's objects (both blocks, the lock and the open marker),
 *   and refuses with VELT_BOARD_ERR_BUSY while any board of the chip is open:
 *   every open board holds a shared flock on the marker /velt.NAME.open
 *   until it is closed, and remove takes it exclusively, without waiting,
 *   for as long as it unlinks. As with the lock, the kernel lets go of a
 *   dead process's hold, so a crashed user never keeps the chip busy; a
 *   forked child shares its parent's hold until it exits or closes its
 *   descriptors. An open or a remove that raced another remove starts again
 *   on the marker the name leads to then, so that two boards of one chip
 *   never hold different locks.
 *
 * The lock
 *   velt_board_lock and velt_board_unlock exclude every other board of the
 *   chip, in this process or any other (an flock on the chip's lock object
 *   /velt.NAME.lock). The kernel drops the lock when its holder dies, so a
 *   crashed process never blocks the chip; a holder that is stopped (a
 *   signal, a debugger) does, for as long as it is stopped:
 *   velt_board_lock waits for it, velt_board_trylock returns
 *   VELT_BOARD_ERR_BUSY at once and velt_board_lock_timeout gives up with
 *   VELT_BOARD_ERR_TIMEOUT. A process that forks while holding
 *   the lock shares it with its child until both have let go; a child opens
 *   its own board. The library takes no lock itself. Hold this lock around
 *   every sequence that assumes nobody else touches the chip meanwhile:
 *   - a stream-parameter call of either side, or any other stream selection
 *     followed by accesses to per-stream registers (another process's
 *     OSAL_SetSid would redirect them to its stream);
 *   - every read-modify-write of a register field (the _fld setters, and
 *     the calls that update single fields), which another writer of the same
 *     register could undo;
 *   - the decoder's picture-buffer reconfiguration, which stops every decoder
 *     stream and polls for up to about two seconds;
 *   - the first open of a side (QV_CSL_ENC_init, QV_CSL_DEC_init) when two
 *     processes may bring the chip up at once, and forced opens, resets and
 *     DRAM/PLL bring-up.
 *   A single whole-register read or write needs no lock.
 *
 * The log
 *   print_to_file writes each line, with a newline added when the format has
 *   none, as one write to the stream set by velt_board_log_to (for the whole
 *   process; standard error by default or after velt_board_log_to(NULL)).
 *   Lines longer than 1023 bytes are cut there.
 *
 * Statuses: 0 is success; the platform's own are the VELT_BOARD_ERR_ values
 * below (0xB000000k), distinct from the library's and the simulated chip's. */
#ifndef VELT_BOARD_H
#define VELT_BOARD_H

#include <stdint.h>
#include <stdio.h>
#include <velt/types.h>

/** Marks a name the board platform exports; empty outside its own build. */
#if defined(VELT_BOARD_BUILD)
#define VELT_BOARD_API __attribute__((visibility("default")))
#else
#define VELT_BOARD_API
#endif

VELT_EXTERN_C_BEGIN

#define VELT_BOARD_ERR_ADDRESS     0xB0000001u /**< register address outside the window or not a multiple of 4 */
#define VELT_BOARD_ERR_NO_BOARD    0xB0000002u /**< null board, or a handle with no board attached */
#define VELT_BOARD_ERR_NULL        0xB0000003u /**< null string, value, slot or existed pointer */
#define VELT_BOARD_ERR_BUS         0xB0000004u /**< bus other than 1 */
#define VELT_BOARD_ERR_STREAM      0xB0000005u /**< stream above 31 */
#define VELT_BOARD_ERR_SIDE        0xB0000006u /**< side other than 0 (encoder) and 1 (decoder) */
#define VELT_BOARD_ERR_SIZE        0xB0000007u /**< block size not the side's (448, 412), or an object of another size */
#define VELT_BOARD_ERR_BLOCK       0xB0000008u /**< freeing a block that is not the slot's block mapped by this board */
#define VELT_BOARD_ERR_NAME        0xB0000009u /**< chip name empty, longer than 64 or with other characters */
#define VELT_BOARD_ERR_WINDOW      0xB000000Au /**< window string not one of the four forms */
#define VELT_BOARD_ERR_DEVICE      0xB000000Bu /**< the window's device or file cannot be opened, read or mapped, is
                                                   not of its kind (file: a regular file, uio: a character device),
                                                   or its UIO map starts misaligned */
#define VELT_BOARD_ERR_WINDOW_SIZE 0xB000000Cu /**< the window's file, UIO map or PCI resource is below 0x40000 bytes */
#define VELT_BOARD_ERR_SHM         0xB000000Du /**< a shared object of the chip cannot be created, opened, sized, mapped or removed */
#define VELT_BOARD_ERR_FOREIGN     0xB000000Eu /**< a shared object of the chip or the file: window has another owner
                                                   or is open to group or others */
#define VELT_BOARD_ERR_LOCK        0xB000000Fu /**< lock while this board holds it, unlock while it does not, or flock failed */
#define VELT_BOARD_ERR_NO_MEMORY   0xB0000010u /**< no memory for the board */
#define VELT_BOARD_ERR_BLOCKS      0xB0000011u /**< this board has 16 blocks mapped already */
#define VELT_BOARD_ERR_BUSY        0xB0000012u /**< another process holds the lock, or has the chip open (remove) */
#define VELT_BOARD_ERR_TIMEOUT     0xB0000013u /**< the lock could not be had in the time given */

/** One opened board: the chip's mapped register window, its lock and the
 * shared blocks mapped through it. Opaque. */
typedef struct velt_board velt_board;

/** window: "uio:/dev/uioN", "pci:DDDD:BB:DD.F", "mem:0xBASE" or "file:PATH";
 * name: the chip's name for its shared blocks and lock
 * (letters, digits, '_', '-', '.'; 1 to 64 characters).
 * Checks the name, then the window's form, before anything else. On failure
 * *board is null. */
VELT_BOARD_API uint32_t velt_board_open(const char *window, const char *name, velt_board **board);
/** handle->host = board; nothing when handle is null. */
VELT_BOARD_API void velt_board_attach(velt_board *board, QV_CSL_HANDLE *handle);
/** Takes the chip's lock (see "The lock" above); waits as long as another
 * board holds it. */
VELT_BOARD_API uint32_t velt_board_lock(velt_board *board);
/** Takes the lock if it is free; VELT_BOARD_ERR_BUSY, at once, if another
 * board has it. */
VELT_BOARD_API uint32_t velt_board_trylock(velt_board *board);
/** Waits for the lock at most about milliseconds (0: one try);
 * VELT_BOARD_ERR_TIMEOUT when it could not be had in that time. */
VELT_BOARD_API uint32_t velt_board_lock_timeout(velt_board *board, uint32_t milliseconds);
/** Lets go of the chip's lock this board holds. */
VELT_BOARD_API uint32_t velt_board_unlock(velt_board *board);
/** The meaning of a platform status, as given above ("success" for 0, and
 * "not a status of the board platform" for any other value). */
VELT_BOARD_API const char *velt_board_status_text(uint32_t status);
/** Where print_to_file writes, for the process; standard error by default
 * and for NULL. The stream stays the caller's. */
VELT_BOARD_API void velt_board_log_to(FILE *log);
/** Unmaps the window and every block the board still has mapped (the slots of
 * handles attached to it then dangle: delete the sides first), lets go of the
 * lock and frees the board. The shared blocks stay. */
VELT_BOARD_API void velt_board_close(velt_board *board);
/** Removes the chip's shared blocks and its lock objects; 0 when none of them
 * exists; VELT_BOARD_ERR_BUSY, removing nothing, while any board of the chip
 * is open, in this process or any other. */
VELT_BOARD_API uint32_t velt_board_remove(const char *name);

/* The platform calls for one board without a handle, for tools that provide
 * their own host functions over a board (for example to trace them); the
 * OSAL functions are these, through handle->host. */

/** OSAL_ReadReg of the board: one 32-bit load at the address's offset. */
VELT_BOARD_API uint32_t velt_board_read(velt_board *board, uint32_t address, uint32_t *value);
/** OSAL_WriteReg of the board: one 32-bit store at the address's offset. */
VELT_BOARD_API uint32_t velt_board_write(velt_board *board, uint32_t address, uint32_t value);
/** OSAL_SetSid of the board: the stream to EncStreamIdSelect, then to DecStreamIdSelect. */
VELT_BOARD_API uint32_t velt_board_select_stream(velt_board *board, uint32_t stream);
/** OSAL_MallocShm of the board: maps the side's shared block into *slot. */
VELT_BOARD_API uint32_t velt_board_map_block(velt_board *board, uint32_t side, uint32_t size, void **slot,
                                             uint32_t *existed);
/** OSAL_FreeShm of the board: unmaps *slot and sets it to null; the block stays. */
VELT_BOARD_API uint32_t velt_board_unmap_block(velt_board *board, uint32_t side, void **slot);

VELT_EXTERN_C_END

#endif

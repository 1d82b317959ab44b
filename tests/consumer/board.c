/* A C99 application on a board through the installed tree, with a file as
 * the register window: a register write lands in the file, a second process
 * attaches to the same shared block, an address outside the window is
 * refused and the file stays as it was. Usage: board PATH NAME */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <velt/board.h>
#include <velt/csl.h>

#define WINDOW_SIZE 0x40000
#define DCD_SCRATCH_PAD 0x21004
#define DEC_BLOCK_SIZE 412

static unsigned char before[WINDOW_SIZE];
static unsigned char after[WINDOW_SIZE];

static int fail(const char *what)
{
    fprintf(stderr, "board consumer: %s\n", what);
    return 1;
}

static int readAll(int fd, unsigned char *bytes)
{
    return pread(fd, bytes, WINDOW_SIZE, 0) == WINDOW_SIZE ? 0 : -1;
}

/* The second process: its own board on the same chip, the decoder opened
 * again, the block as the first process left it. */
static int secondProcess(const char *window, const char *name, const unsigned char *expected)
{
    velt_board *board = NULL;
    QV_CSL_HANDLE handle = {0, NULL, NULL, NULL};
    uint32_t magic = 0;
    if (velt_board_open(window, name, &board) != 0) return fail("second process: open");
    velt_board_attach(board, &handle);
    if (QV_CSL_DEC_init(&handle, 0, 0) != 0) return fail("second process: decoder open");
    memcpy(&magic, handle.decState, sizeof magic);
    if (magic != 2 || memcmp(handle.decState, expected, DEC_BLOCK_SIZE) != 0)
        return fail("second process: another block");
    if (QV_CSL_DEC_delete(&handle) != 0 || handle.decState != NULL) return fail("second process: delete");
    velt_board_close(board);
    return 0;
}

int main(int argc, char **argv)
{
    char window[4200];
    velt_board *board = NULL;
    QV_CSL_HANDLE handle = {0, NULL, NULL, NULL};
    unsigned char block[DEC_BLOCK_SIZE];
    uint32_t value = 0xC0DE5EEDu, seen = 0, status;
    int fd, child;
    pid_t pid;

    if (argc != 3 || strlen(argv[1]) > 4000) return fail("usage: board PATH NAME");
    fd = open(argv[1], O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, WINDOW_SIZE) != 0) return fail("cannot make the window file");
    snprintf(window, sizeof window, "file:%s", argv[1]);
    velt_board_remove(argv[2]);

    if (velt_board_open(window, argv[2], &board) != 0) return fail("open");
    velt_board_attach(board, &handle);
    if (QV_CSL_DEC_init(&handle, 0, 0) != 0) return fail("decoder open");

    /* The word lands at the register's offset, in the host's byte order. */
    if (QV_CSL_VELT_REGS_set_DcdScratchPad(&handle, value) != 0) return fail("DcdScratchPad write");
    if (pread(fd, &seen, sizeof seen, DCD_SCRATCH_PAD) != sizeof seen || seen != value)
        return fail("DcdScratchPad is not at 0x21004 of the file");

    ((unsigned char *)handle.decState)[DEC_BLOCK_SIZE - 1] = 0x42; /* stream 31's speedMb, high or low byte */
    memcpy(block, handle.decState, sizeof block);
    pid = fork();
    if (pid < 0) return fail("fork");
    if (pid == 0) _exit(secondProcess(window, argv[2], block));
    if (waitpid(pid, &child, 0) != pid || !WIFEXITED(child) || WEXITSTATUS(child) != 0)
        return fail("the second process did not see the block");

    if (readAll(fd, before) != 0) return fail("read the file");
    status = QV_CSL_HAL_writeRegister(&handle, WINDOW_SIZE, 0xFFFFFFFFu);
    if (status != VELT_BOARD_ERR_ADDRESS) return fail("an address outside the window was not refused");
    if (QV_CSL_HAL_readRegister(&handle, WINDOW_SIZE + 4, &seen) != VELT_BOARD_ERR_ADDRESS)
        return fail("a read outside the window was not refused");
    if (readAll(fd, after) != 0 || memcmp(before, after, WINDOW_SIZE) != 0) return fail("the file changed");

    if (QV_CSL_DEC_delete(&handle) != 0) return fail("delete");
    velt_board_close(board);
    if (velt_board_remove(argv[2]) != 0) return fail("remove");
    close(fd);
    unlink(argv[1]);
    printf("DcdScratchPad 0x%08x at 0x21004; second process saw the block; 0x40000 refused (0x%08x)\n",
           (unsigned)value, (unsigned)status);
    return 0;
}

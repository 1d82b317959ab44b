/* A C99 host with its own platform functions: registers in an array. */
#include <stdio.h>
#include <velt/csl.h>
#include <velt/osal.h>

/* Holds one 32-bit word for each register, so a byte address is divided by 4 to get its index:
   0x3FFFC, the highest aligned address, lands in the last element. The bus argument is ignored, so
   all buses share these words. */
static uint32_t regs[0x40000 / 4];

uint32_t OSAL_ReadReg(QV_CSL_HANDLE *h, uint32_t bus, uint32_t address, uint32_t *value)
{
    (void)h; (void)bus;
    /* Refuses before the array is indexed, and leaves *value as it was. */
    if (address >= 0x40000) return 1;
    *value = regs[address / 4];
    return 0;
}

uint32_t OSAL_WriteReg(QV_CSL_HANDLE *h, uint32_t bus, uint32_t address, uint32_t value)
{
    (void)h; (void)bus;
    if (address >= 0x40000) return 1;
    regs[address / 4] = value;
    return 0;
}

uint32_t OSAL_MallocShm(QV_CSL_HANDLE *h, uint32_t side, uint32_t size, void **slot, uint32_t *existed)
{
    (void)h; (void)side; (void)size; (void)slot; (void)existed;
    /* Fails without setting slot or existed; main opens no side, so it needs no block. */
    return 1;
}

uint32_t OSAL_FreeShm(QV_CSL_HANDLE *h, uint32_t side, void *block)
{
    (void)h; (void)side; (void)block;
    return 1;
}

uint32_t OSAL_SetSid(QV_CSL_HANDLE *h, uint32_t stream)
{
    (void)h; (void)stream;
    return 0;
}

int print_to_file(const char *format, ...)
{
    (void)format;
    return 0;
}

int main(void)
{
    QV_CSL_HANDLE handle = {0, 0, 0, 0};
    uint32_t slice = 0;
    if (QV_CSL_VELT_REGS_set_CodingCfg1_sliceMbs_fld(&handle, 0x1FFF) != 0) return 1;
    if (QV_CSL_VELT_REGS_get_CodingCfg1_sliceMbs_fld(&handle, &slice) != 0) return 1;
    printf("sliceMbs %u\n", (unsigned)slice);
    return slice == 0x1FFF ? 0 : 1;
}

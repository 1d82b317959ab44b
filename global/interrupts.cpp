// The interrupt controller (IntStatus, IntMask, IntConfig) and GPIO pins 0 to 6
// (GpioConfig for directions, GpioData for levels).
#include <velt/global.h>
#include <velt/regs.h>

#include <cstdint>

#include "hal/bits.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace {

// Checks compare with >, so pins 0 to 6 pass and 7 is refused.
constexpr std::uint8_t kLastGpioPin = 6;
// One array element per register bit: the caller's mask and status arrays must hold 32 entries. It
// also bounds clearInt, since a shift by 32 or more is undefined.
constexpr std::uint32_t kIntSources = 32;
constexpr std::uint32_t kOcSelectBits = 4;

using regs::bit;

// Gives 0 or 1: for reg 0x14, n = 2 yields 1 and n = 3 yields 0. n must stay below 32.
constexpr std::uint8_t bitOf(std::uint32_t reg, std::uint32_t n) { return (reg >> n) & 1u; }

}  // namespace

extern "C" {

// Packs the per-source arrays into register words and makes two writes, IntConfig and then
// IntMask. If the second fails, the new configuration stays in place with the old mask.
std::uint32_t QV_CSL_VELT_GLOBAL_setIntParams(QV_CSL_HANDLE *h, QV_CSL_VELT_GLOBAL_INT_PARAMS *p)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!p) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t ocSelect = 0;
    // Element k becomes bit k, so {1, 0, 1, 0} gives 5. Elements must be 0 or 1, because nothing
    // masks them before the shift and a larger value would spill into its neighbours' bits.
    for (std::uint32_t k = 0; k < kOcSelectBits; ++k) ocSelect |= p->ocSelect[k] << k;
    std::uint32_t mask = 0;
    // The braces widen the element to unsigned before the shift, so source 31 does not reach the
    // sign bit of a promoted int.
    for (std::uint32_t i = 0; i < kIntSources; ++i) mask |= std::uint32_t{p->mask[i]} << i;
    if (std::uint32_t s = regs::write(h, regs::IntConfig{.ocSelect = ocSelect,
                                                                     .intSelect = p->intSelect,
                                                                     .edge = p->edge,
                                                                     .polarity = p->polarity}))
        return s;
    return QV_CSL_VELT_REGS_set_IntMask(h, mask);
}

// The inverse of setIntParams, but it reads the mask first. If the IntConfig read then fails,
// p->mask is already overwritten while the other members keep their old values.
std::uint32_t QV_CSL_VELT_GLOBAL_getIntParams(QV_CSL_HANDLE *h, QV_CSL_VELT_GLOBAL_INT_PARAMS *p)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!p) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t mask = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_IntMask(h, &mask)) return s;
    for (std::uint32_t i = 0; i < kIntSources; ++i) p->mask[i] = bitOf(mask, i);

    regs::IntConfig cfg;
    if (std::uint32_t s = regs::read(h, cfg)) return s;
    for (std::uint32_t k = 0; k < kOcSelectBits; ++k) p->ocSelect[k] = bitOf(cfg.ocSelect, k);
    p->intSelect = cfg.intSelect;
    p->edge = static_cast<std::uint8_t>(cfg.edge);
    p->polarity = static_cast<std::uint8_t>(cfg.polarity);
    return QV_CSL_OK;
}

// Acknowledges one source with a plain write. A read-modify-write would be wrong here: it would
// write back the 1s of other pending sources and clear those too.
std::uint32_t QV_CSL_VELT_GLOBAL_clearInt(QV_CSL_HANDLE *h, std::uint32_t intBit)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    // Refused before bit() is reached, so the largest source accepted is 31.
    if (intBit >= kIntSources) return QV_CSL_ERR_NOT_SUPPORTED;
    return QV_CSL_VELT_REGS_set_IntStatus(h, bit(intBit));  // a 1 clears its source
}

// Since a 1 clears its source, all ones clears the 32 of them in one write, without reading which
// are pending.
std::uint32_t QV_CSL_VELT_GLOBAL_clearAllIntrs(QV_CSL_HANDLE *h)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    return QV_CSL_VELT_REGS_set_IntStatus(h, 0xFFFFFFFFu);
}

// Takes one snapshot of IntStatus and spreads it over 32 bytes, each 0 or 1. It clears nothing, so
// the caller acknowledges separately through clearInt or clearAllIntrs. A failed read leaves the
// array untouched.
std::uint32_t QV_CSL_VELT_GLOBAL_getIntStatus(QV_CSL_HANDLE *h, std::uint8_t *status)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!status) return QV_CSL_ERR_NULL_POINTER;
    std::uint32_t pending = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_IntStatus(h, &pending)) return s;
    for (std::uint32_t i = 0; i < kIntSources; ++i) status[i] = bitOf(pending, i);
    return QV_CSL_OK;
}

// Only a direction of exactly 1 sets the pin's bit; 0, 2 or any other value clears it.
std::uint32_t QV_CSL_VELT_GLOBAL_setGPIOCfg(QV_CSL_HANDLE *h, std::uint8_t pin,
                                            std::uint32_t direction)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (pin > kLastGpioPin) return QV_CSL_ERR_GPIO_PIN;
    // A pin's bit of the whole register; every other bit, bit 7 included, keeps the value read.
    return regs::changeWordBit<regs::GpioConfig>(h, pin, direction == 1);
}

// Reads the whole register and picks out the pin's bit, giving 0 or 1 in the same sense as
// setGPIOCfg. A null pointer is reported ahead of a bad pin, and *direction is written only after
// a good read.
std::uint32_t QV_CSL_VELT_GLOBAL_getGPIOCfg(QV_CSL_HANDLE *h, std::uint8_t pin,
                                            std::uint32_t *direction)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!direction) return QV_CSL_ERR_NULL_POINTER;
    if (pin > kLastGpioPin) return QV_CSL_ERR_GPIO_PIN;
    std::uint32_t reg = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_GpioConfig(h, &reg)) return s;
    *direction = bitOf(reg, pin);
    return QV_CSL_OK;
}

// Any nonzero level sets the bit, unlike setGPIOCfg, which accepts only 1. The pin's direction is
// not consulted.
std::uint32_t QV_CSL_VELT_GLOBAL_setGPIO(QV_CSL_HANDLE *h, std::uint8_t pin, std::uint8_t level)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (pin > kLastGpioPin) return QV_CSL_ERR_GPIO_PIN;
    return regs::changeWordBit<regs::GpioData>(h, pin, level != 0);
}

// Reports the pin's GpioData bit as 0 or 1, whichever direction is configured; *level is unchanged
// on any error.
std::uint32_t QV_CSL_VELT_GLOBAL_getGPIO(QV_CSL_HANDLE *h, std::uint8_t pin, std::uint8_t *level)
{
    if (!h) return QV_CSL_ERR_NOT_OPEN;
    if (!level) return QV_CSL_ERR_NULL_POINTER;
    if (pin > kLastGpioPin) return QV_CSL_ERR_GPIO_PIN;
    std::uint32_t reg = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_GpioData(h, &reg)) return s;
    *level = bitOf(reg, pin);
    return QV_CSL_OK;
}

// The encoder and decoder sides have no interrupt, GPIO or LED service.

std::uint32_t QV_CSL_ENC_GLOBAL_setIntParams(QV_CSL_HANDLE *, QV_CSL_VELT_GLOBAL_INT_PARAMS *) { return QV_CSL_ERR_NOT_SUPPORTED; }
// These refusals come before any argument check: a null handle gives the same status as an open
// one, and out-pointers are never written.
std::uint32_t QV_CSL_ENC_GLOBAL_getIntParams(QV_CSL_HANDLE *, QV_CSL_VELT_GLOBAL_INT_PARAMS *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_clearInt(QV_CSL_HANDLE *, std::uint32_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_clearAllIntrs(QV_CSL_HANDLE *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_getIntStatus(QV_CSL_HANDLE *, std::uint8_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_setGPIOCfg(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_getGPIOCfg(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_setGPIO(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_ENC_GLOBAL_getGPIO(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }

// The decoder group answers in the same way, and also covers the LED pair.
std::uint32_t QV_CSL_DEC_GLOBAL_setIntParams(QV_CSL_HANDLE *, QV_CSL_VELT_GLOBAL_INT_PARAMS *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_getIntParams(QV_CSL_HANDLE *, QV_CSL_VELT_GLOBAL_INT_PARAMS *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_clearInt(QV_CSL_HANDLE *, std::uint32_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_getIntStatus(QV_CSL_HANDLE *, std::uint8_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_setGPIOCfg(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_getGPIOCfg(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_setGPIO(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_getGPIO(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_setLED(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t) { return QV_CSL_ERR_NOT_SUPPORTED; }
std::uint32_t QV_CSL_DEC_GLOBAL_getLED(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t *) { return QV_CSL_ERR_NOT_SUPPORTED; }

}  // extern "C"

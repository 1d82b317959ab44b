// Driver rows of the rate-control entry points.
#include <cstdint>
#include <span>

#include <velt/ratecontrol.h>

#include "tests/fuzz/driver_util.h"
#include "tests/fuzz/harness.h"

namespace velt::fuzz {
namespace {

template <std::uint32_t (*Fn)(QV_CSL_HANDLE *, std::uint32_t, void *)>
std::uint32_t rateControl(Args &a)
{
    const std::uint32_t stream = a.stream();
    return Fn(a.h, stream, a.record<std::uint8_t[56]>());
}

constexpr Driver kDrivers[] = {
    {"QV_CSL_ENC_H264ENCODER_setParams_RC", rateControl<QV_CSL_ENC_H264ENCODER_setParams_RC>, kNotSupported},
    {"QV_CSL_ENC_H264ENCODER_getParams_RC", rateControl<QV_CSL_ENC_H264ENCODER_getParams_RC>, kNotSupported},
};

}  // namespace

std::span<const Driver> rateControlDrivers() { return kDrivers; }

}  // namespace velt::fuzz

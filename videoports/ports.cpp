// Port timing and interface of both sides: one engine that checks a record,
// reads the port type and then runs the side's steps in order, each step a
// short register sequence; the steps the sides share are written once.
#include <cstddef>

#include <velt/osal.h>
#include <velt/regs.h>
#include <velt/videoports.h>

#include "core/links.h"
#include "videoports/side.h"
#include "hal/typed.h"

namespace regs = velt::regs;

namespace velt::vp {
namespace {

using EncCfg = QV_CSL_ENC_VIDEOPORTS_PORT_CFG;
using DecCfg = QV_CSL_DEC_VIDEOPORTS_PORT_CFG;

static_assert(sizeof(EncCfg) == 56 && offsetof(EncCfg, fieldMode) == 24 && offsetof(EncCfg, clkOutSel) == 36);
static_assert(offsetof(EncCfg, hostIf) == 52 && offsetof(EncCfg, enable) == 53);
static_assert(sizeof(DecCfg) == 48 && offsetof(DecCfg, clkOutSel) == 28 && offsetof(DecCfg, hostIf) == 44);

constexpr std::uint32_t kMaxSize = 2048;    // pixels or lines, written as value - 1
constexpr std::uint32_t kLastOffset = 2047;
constexpr std::uint32_t kSdWidth = 720;     // wider timings with embedded sync are HD
constexpr std::uint32_t kHostPortA = 0;     // the two ports with a host interface
constexpr std::uint32_t kHostPortB = 4;

using Cfg4 = regs::PortCfg4;

// One field of the port's PortCfg4 by read-modify-write. The field is a
// template argument so that its mask is a constant in each step.
template <auto Field>
std::uint32_t update(QV_CSL_HANDLE *h, CheckedPort port, std::uint32_t value)
{
    return regs::setField<Field>(h, value, port);
}

// ---- the setter's steps

template <typename Cfg>
struct SetCall {
    QV_CSL_HANDLE *h;
    CheckedPort port;
    std::uint32_t type;
    const Cfg &cfg;
};

// A side's whole setter sequence takes the call by value: a copy of its own,
// which no host call can reach, so its members are not reloaded after each.
template <typename Cfg>
using SetStep = std::uint32_t (*)(SetCall<Cfg>);

// An output port reads its pictures from DRAM through its VpDdrSelect bit,
// which is set and never cleared.
template <typename Cfg>
std::uint32_t ddrBank(const SetCall<Cfg> &c)
{
    if (c.type == kInput) return 0;
    return regs::changeBit<regs::readField<&regs::VpDdrSelect::bank>, regs::writeOnly<&regs::VpDdrSelect::bank>>(
        c.h, c.port, true);
}

// The porches, held as porch - 1: a porch of 0 is written as the largest
// value and reads back as 0.
template <typename Cfg>
constexpr links::Link<Cfg, regs::PortCfg0, std::uint16_t> kHorPorches[] = {
    {&Cfg::horBackPorch, &regs::PortCfg0::horBackPorch, 1},
    {&Cfg::horFrontPorch, &regs::PortCfg0::horFrontPorch, 1},
};
template <typename Cfg>
constexpr links::Link<Cfg, regs::PortCfg1, std::uint16_t> kVerPorches[] = {
    {&Cfg::verBackPorch, &regs::PortCfg1::verBackPorch, 1},
    {&Cfg::verFrontPorch, &regs::PortCfg1::verFrontPorch, 1},
};

template <typename Cfg>
std::uint32_t porches(const SetCall<Cfg> &c)
{
    if (std::uint32_t s = links::write(c.h, c.cfg, kHorPorches<Cfg>, c.port)) return s;
    return links::write(c.h, c.cfg, kVerPorches<Cfg>, c.port);
}

// Reconstructed pictures of these coded heights show fewer lines; three of
// them are noted in the host's log.
struct ReconHeight {
    std::uint16_t coded;
    std::uint16_t shown;
    int logLine;  // 0: not logged
};
constexpr ReconHeight kReconHeights[] = {
    {1088, 1080, 0},
    {608, 600, 306},
    {912, 900, 318},
    {1056, 1050, 330},
};

const ReconHeight *reconHeight(const EncCfg &r)
{
    if (!r.recon) return nullptr;
    for (const ReconHeight &k : kReconHeights)
        if (k.coded == r.verRes) return &k;
    return nullptr;
}

std::uint32_t encoderActiveSize(const SetCall<EncCfg> &c)
{
    const EncCfg &r = c.cfg;
    const ReconHeight *shown = reconHeight(r);
    if (shown && shown->logLine)
        print_to_file("%s:%d %d %d %d %d\n", "QV_CSL_ENC_VIDEOPORTS_setPortCfgParams", shown->logLine, r.horRes,
                      r.verRes, r.cfg3HorRes, r.cfg3VerRes);
    const std::uint32_t height = shown ? shown->shown : r.verRes;
    if (std::uint32_t s = regs::write(c.h, regs::PortCfg2{.horRes = r.horRes - 1u, .verRes = height - 1u}, c.port))
        return s;
    if (r.recon) return regs::write(c.h, regs::PortCfg3{.horRes = 0, .verRes = 0}, c.port);
    return regs::write(c.h, regs::PortCfg3{.horRes = r.cfg3HorRes - 1u, .verRes = r.cfg3VerRes - 1u}, c.port);
}

std::uint32_t decoderActiveSize(const SetCall<DecCfg> &c)
{
    const DecCfg &r = c.cfg;
    if (std::uint32_t s = regs::write(c.h, regs::PortCfg2{.horRes = r.horRes - 1u, .verRes = r.verRes - 1u}, c.port))
        return s;
    return regs::write(c.h, regs::PortCfg3{.horRes = 0, .verRes = 0}, c.port);
}

// smpte from the record, then HD mode: embedded sync on a timing wider than
// 720 pixels sets hd and forces smpte.
template <typename Cfg>
std::uint32_t smpteAndHd(const SetCall<Cfg> &c)
{
    QV_CSL_HANDLE *const h = c.h;  // locals: the call's members are not reloaded after every host call
    const CheckedPort port = c.port;
    if (std::uint32_t s = update<&Cfg4::smpte>(h, port, c.cfg.smpte)) return s;
    if (c.cfg.embeddedSync && c.cfg.horRes > kSdWidth) {
        if (std::uint32_t s = update<&Cfg4::hd>(h, port, 1)) return s;
        return update<&Cfg4::smpte>(h, port, 1);
    }
    return update<&Cfg4::hd>(h, port, 0);
}

std::uint32_t encoderInterface(const SetCall<EncCfg> &c)
{
    if (std::uint32_t s = smpteAndHd(c)) return s;
    QV_CSL_HANDLE *const h = c.h;  // see smpteAndHd
    const CheckedPort port = c.port;
    const EncCfg &r = c.cfg;
    if (std::uint32_t s = update<&Cfg4::embeddedSync>(h, port, r.embeddedSync)) return s;
    if (std::uint32_t s = update<&Cfg4::recon>(h, port, r.recon)) return s;
    if (std::uint32_t s = update<&Cfg4::interlace>(h, port, r.interlace)) return s;
    if (std::uint32_t s = update<&Cfg4::fieldMode>(h, port, r.fieldMode)) return s;
    return update<&Cfg4::field_8bitInterface>(h, port, r.interface8bit);
}

// The decoder also drives progressive 720-pixel timings in HD mode.
std::uint32_t decoderInterface(const SetCall<DecCfg> &c)
{
    if (std::uint32_t s = smpteAndHd(c)) return s;
    QV_CSL_HANDLE *const h = c.h;  // see smpteAndHd
    const CheckedPort port = c.port;
    const DecCfg &r = c.cfg;
    if (r.horRes == kSdWidth && r.fieldMode == 0)
        if (std::uint32_t s = update<&Cfg4::hd>(h, port, 1)) return s;
    if (std::uint32_t s = update<&Cfg4::embeddedSync>(h, port, r.embeddedSync)) return s;
    if (std::uint32_t s = update<&Cfg4::interlace>(h, port, r.interlace)) return s;
    if (std::uint32_t s = update<&Cfg4::fieldMode>(h, port, r.fieldMode)) return s;
    if (std::uint32_t s = update<&Cfg4::field_8bitInterface>(h, port, r.interface8bit)) return s;
    if (std::uint32_t s = update<&Cfg4::fsyncPolarity>(h, port, r.fsyncPolarity)) return s;
    if (std::uint32_t s = update<&Cfg4::vsyncPolarity>(h, port, r.vsyncPolarity)) return s;
    return update<&Cfg4::hsyncPolarity>(h, port, r.hsyncPolarity);
}

template <typename Cfg>
std::uint32_t offsets(const SetCall<Cfg> &c)
{
    return regs::write(c.h, regs::PortCfg5{.horOffset = c.cfg.horOffset, .verOffset = c.cfg.verOffset}, c.port);
}

// Ports 0 and 4 have a host interface: port 0 always, port 4 as an output
// port. Configuring any other port clears their raw clock bits.
std::uint32_t encoderHostInterface(const SetCall<EncCfg> &c)
{
    QV_CSL_HANDLE *const h = c.h;  // see smpteAndHd
    const CheckedPort port = c.port;
    const std::uint32_t hostIf = c.cfg.hostIf;
    const bool port0 = port == kHostPortA;
    const bool port4 = port == kHostPortB && c.type != kInput;
    if (std::uint32_t s = regs::setField<&regs::VpClkInSelect::clkSelRaw0>(h, port0 ? hostIf : 0u)) return s;
    if (port0)
        if (std::uint32_t s = update<&Cfg4::hostIf>(h, port, hostIf)) return s;
    if (std::uint32_t s = regs::setField<&regs::VpClkInSelect::clkSelRaw4>(h, port4 ? hostIf : 0u)) return s;
    if (port0) return 0;  // port 0 keeps its flag
    return update<&Cfg4::hostIf>(h, port, port4 ? hostIf : 0u);
}

std::uint32_t decoderHostInterface(const SetCall<DecCfg> &c)
{
    const std::uint32_t hostIf = c.port == kHostPortB ? c.cfg.hostIf : 0u;
    if (std::uint32_t s = update<&Cfg4::hostIf>(c.h, c.port, hostIf)) return s;
    return regs::setField<&regs::VpClkInSelect::clkSelRaw4>(c.h, hostIf);
}

// A reconstruction port takes its output clock select bit from the record.
std::uint32_t encoderClockOut(const SetCall<EncCfg> &c)
{
    if (!c.cfg.recon) return 0;
    return setClkOutBit(c.h, c.port, c.cfg.clkOutSel != 0);
}

// The decoder's port shows decoded pictures: recon off, output clock bit clear.
std::uint32_t decoderDisplayMode(const SetCall<DecCfg> &c)
{
    if (std::uint32_t s = update<&Cfg4::recon>(c.h, c.port, 0)) return s;
    return setClkOutBit(c.h, c.port, false);
}

std::uint32_t polarities(const SetCall<EncCfg> &c)
{
    QV_CSL_HANDLE *const h = c.h;  // see smpteAndHd
    const CheckedPort port = c.port;
    const EncCfg &r = c.cfg;
    if (std::uint32_t s = update<&Cfg4::fsyncPolarity>(h, port, r.fsyncPolarity)) return s;
    if (std::uint32_t s = update<&Cfg4::vsyncPolarity>(h, port, r.vsyncPolarity)) return s;
    return update<&Cfg4::hsyncPolarity>(h, port, r.hsyncPolarity);
}

// The port's bit of VpClkInSelect.clkSel; every other bit stays as read.
std::uint32_t clockIn(const SetCall<EncCfg> &c)
{
    return regs::changeWordBit<regs::VpClkInSelect>(c.h, c.port, c.cfg.clkInSel != 0);
}

// ---- the getter's steps

template <typename Cfg>
using GetStep = std::uint32_t (*)(QV_CSL_HANDLE *, CheckedPort, Cfg &);

std::uint16_t plusOne(std::uint32_t field) { return static_cast<std::uint16_t>(field + 1u); }
std::uint8_t flag(std::uint32_t field) { return field ? 1 : 0; }

template <typename Cfg>
std::uint32_t readPorches(QV_CSL_HANDLE *h, CheckedPort port, Cfg &r)
{
    if (std::uint32_t s = links::read(h, r, kHorPorches<Cfg>, port)) return s;
    return links::read(h, r, kVerPorches<Cfg>, port);
}

template <typename Cfg>
std::uint32_t readActiveSize(QV_CSL_HANDLE *h, CheckedPort port, Cfg &r)
{
    regs::PortCfg2 size;
    if (std::uint32_t s = regs::read(h, size, port)) return s;
    r.verRes = plusOne(size.verRes);
    r.horRes = plusOne(size.horRes);
    return 0;
}

std::uint32_t readSecondSize(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    regs::PortCfg3 size;
    if (std::uint32_t s = regs::read(h, size, port)) return s;
    r.cfg3VerRes = plusOne(size.verRes);
    r.cfg3HorRes = plusOne(size.horRes);
    return 0;
}

template <typename Cfg>
void takeInterface(const regs::PortCfg4 &f, Cfg &r)
{
    r.smpte = flag(f.smpte);
    r.interlace = flag(f.interlace);
    r.fieldMode = flag(f.fieldMode);
    r.embeddedSync = flag(f.embeddedSync);
    r.interface8bit = flag(f.field_8bitInterface);
    r.enable = flag(f.enable);
}

std::uint32_t readEncoderInterface(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    regs::PortCfg4 f;
    if (std::uint32_t s = regs::read(h, f, port)) return s;
    r.recon = flag(f.recon);
    takeInterface(f, r);
    return 0;
}

std::uint32_t readDecoderInterface(QV_CSL_HANDLE *h, CheckedPort port, DecCfg &r)
{
    regs::PortCfg4 f;
    if (std::uint32_t s = regs::read(h, f, port)) return s;
    takeInterface(f, r);
    return 0;
}

std::uint32_t readOffsets(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    std::uint32_t v = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_PortCfg5_horOffset_fld(h, port, &v)) return s;
    r.horOffset = static_cast<std::uint16_t>(v);
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_PortCfg5_verOffset_fld(h, port, &v)) return s;
    r.verOffset = static_cast<std::uint16_t>(v);
    return 0;
}

std::uint32_t readClockOut(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    std::uint32_t sel = 0;
    if (std::uint32_t s = regs::readField<&regs::VpClkOutSelect::clkSel>(h, &sel)) return s;
    r.clkOutSel = flag(sel & bit(port));
    return 0;
}

// The decoder side always clears the bit, so it reports 0.
std::uint32_t decoderClockOut(QV_CSL_HANDLE *h, CheckedPort, DecCfg &r)
{
    std::uint32_t sel = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_VpClkOutSelect(h, &sel)) return s;
    r.clkOutSel = 0;
    return 0;
}

std::uint32_t readPolarities(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    std::uint32_t v = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_PortCfg4_fsyncPolarity_fld(h, port, &v)) return s;
    r.fsyncPolarity = v;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_PortCfg4_vsyncPolarity_fld(h, port, &v)) return s;
    r.vsyncPolarity = v;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_PortCfg4_hsyncPolarity_fld(h, port, &v)) return s;
    r.hsyncPolarity = v;
    return 0;
}

std::uint32_t readClockIn(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    std::uint32_t sel = 0;
    if (std::uint32_t s = QV_CSL_VELT_REGS_get_VpClkInSelect(h, &sel)) return s;
    r.clkInSel = flag(sel & bit(port));
    return 0;
}

// ---- the sides

// What the port engine adds to a side: the record's range check, the port
// types the record may not be given to, and the side's setter and getter
// sequences.
template <typename Cfg>
struct PortSide {
    bool (*inRange)(const Cfg &);
    // Beyond the side's own input-port rule: the port type does not allow the record (null: no such rule).
    bool (*refused)(std::uint32_t type, const Cfg &);
    SetStep<Cfg> set;
    GetStep<Cfg> get;
};

bool sizeInRange(std::uint32_t v) { return v != 0 && v <= kMaxSize; }

bool encoderInRange(const EncCfg &r)
{
    const bool secondSizeUsed = !r.recon;
    return sizeInRange(r.horRes) && r.cfg3HorRes <= r.horRes && sizeInRange(r.verRes) &&
           r.cfg3VerRes <= r.verRes && r.horOffset <= kLastOffset && r.verOffset <= kLastOffset &&
           !(secondSizeUsed && (r.cfg3HorRes == 0 || r.cfg3VerRes == 0));
}

bool decoderInRange(const DecCfg &r)
{
    return sizeInRange(r.horRes) && sizeInRange(r.verRes) && r.horOffset <= kLastOffset &&
           r.verOffset <= kLastOffset;
}

// From the encoder side a display port can only be turned into a reconstruction port.
bool encoderRefuses(std::uint32_t type, const EncCfg &r) { return type == kDisplay && !r.recon; }

std::uint32_t encoderEnable(const SetCall<EncCfg> &c) { return kEncoder.setEnable(c.h, c.port, c.cfg.enable); }
std::uint32_t decoderEnable(const SetCall<DecCfg> &c) { return kDecoder.setEnable(c.h, c.port, c.cfg.enable); }

// Each side's register sequence: its steps in order, the first failure
// ending it. A chain of direct calls rather than a table of steps, so that
// the steps fold into one function: one prologue, no call per step.
std::uint32_t setEncoderPort(SetCall<EncCfg> c)
{
    if (std::uint32_t s = ddrBank(c)) return s;
    if (std::uint32_t s = porches(c)) return s;
    if (std::uint32_t s = encoderActiveSize(c)) return s;
    if (std::uint32_t s = encoderInterface(c)) return s;
    if (std::uint32_t s = offsets(c)) return s;
    if (std::uint32_t s = encoderHostInterface(c)) return s;
    if (std::uint32_t s = encoderClockOut(c)) return s;
    if (std::uint32_t s = polarities(c)) return s;
    if (std::uint32_t s = clockIn(c)) return s;
    return encoderEnable(c);
}

std::uint32_t getEncoderPort(QV_CSL_HANDLE *h, CheckedPort port, EncCfg &r)
{
    if (std::uint32_t s = readPorches(h, port, r)) return s;
    if (std::uint32_t s = readActiveSize(h, port, r)) return s;
    if (std::uint32_t s = readSecondSize(h, port, r)) return s;
    if (std::uint32_t s = readEncoderInterface(h, port, r)) return s;
    if (std::uint32_t s = readOffsets(h, port, r)) return s;
    if (std::uint32_t s = readClockOut(h, port, r)) return s;
    if (std::uint32_t s = readPolarities(h, port, r)) return s;
    return readClockIn(h, port, r);
}

std::uint32_t setDecoderPort(SetCall<DecCfg> c)
{
    if (std::uint32_t s = ddrBank(c)) return s;
    if (std::uint32_t s = porches(c)) return s;
    if (std::uint32_t s = decoderActiveSize(c)) return s;
    if (std::uint32_t s = decoderInterface(c)) return s;
    if (std::uint32_t s = offsets(c)) return s;
    if (std::uint32_t s = decoderHostInterface(c)) return s;
    if (std::uint32_t s = decoderDisplayMode(c)) return s;
    return decoderEnable(c);
}

std::uint32_t getDecoderPort(QV_CSL_HANDLE *h, CheckedPort port, DecCfg &r)
{
    if (std::uint32_t s = readPorches(h, port, r)) return s;
    if (std::uint32_t s = readActiveSize(h, port, r)) return s;
    if (std::uint32_t s = readDecoderInterface(h, port, r)) return s;
    return decoderClockOut(h, port, r);
}

constexpr PortSide<EncCfg> kEncoderPort{encoderInRange, encoderRefuses, setEncoderPort, getEncoderPort};
constexpr PortSide<DecCfg> kDecoderPort{decoderInRange, /*refused=*/nullptr, setDecoderPort, getDecoderPort};

// ---- the engine

// The setter past its context, record and port checks.
template <typename Cfg>
std::uint32_t writePort(QV_CSL_HANDLE *h, const Side &side, const PortSide<Cfg> &steps, CheckedPort port,
                        const Cfg &cfg)
{
    const Cfg r = cfg;  // one copy checked and written, whatever else changes the caller's record meanwhile
    if (!steps.inRange(r)) return side.rangeCode;
    std::uint32_t type = 0;
    if (std::uint32_t s = sideType(h, side, port, &type)) return s;
    if (steps.refused && steps.refused(type, r)) return QV_CSL_VP_ERR_PORT_TYPE;
    return steps.set(SetCall<Cfg>{h, port, type, r});
}

template <typename Cfg>
std::uint32_t setPort(QV_CSL_HANDLE *h, const Side &side, const PortSide<Cfg> &steps, std::uint32_t port,
                      const Cfg *cfg)
{
    if (!side.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!cfg) return QV_CSL_ERR_NULL_POINTER;
    if (port > kLastPort) return side.portCode;
    return writePort(h, side, steps, checkedPort(port), *cfg);
}

template <typename Cfg>
std::uint32_t getPort(QV_CSL_HANDLE *h, const Side &side, const PortSide<Cfg> &steps, std::uint32_t port, Cfg *cfg)
{
    if (!side.open(h)) return QV_CSL_ERR_NOT_OPEN;
    if (!cfg) return QV_CSL_ERR_NULL_POINTER;
    if (port > kLastPort) return side.portCode;
    std::uint32_t type = 0;
    if (std::uint32_t s = sideType(h, side, checkedPort(port), &type)) return s;
    return steps.get(h, checkedPort(port), *cfg);
}

}  // namespace

std::uint32_t writeEncoderPort(QV_CSL_HANDLE *h, CheckedPort port, const QV_CSL_ENC_VIDEOPORTS_PORT_CFG &cfg)
{
    return writePort(h, kEncoder, kEncoderPort, port, cfg);
}

}  // namespace velt::vp

using namespace velt;

extern "C" {

std::uint32_t QV_CSL_ENC_VIDEOPORTS_setPortCfgParams(QV_CSL_HANDLE *h, std::uint32_t port,
                                                     QV_CSL_ENC_VIDEOPORTS_PORT_CFG *cfg)
{
    return vp::setPort(h, vp::kEncoder, vp::kEncoderPort, port, cfg);
}

std::uint32_t QV_CSL_ENC_VIDEOPORTS_getPortCfgParams(QV_CSL_HANDLE *h, std::uint32_t port,
                                                     QV_CSL_ENC_VIDEOPORTS_PORT_CFG *cfg)
{
    return vp::getPort(h, vp::kEncoder, vp::kEncoderPort, port, cfg);
}

std::uint32_t QV_CSL_DEC_VIDEOPORTS_setPortCfgParams(QV_CSL_HANDLE *h, std::uint32_t port,
                                                     QV_CSL_DEC_VIDEOPORTS_PORT_CFG *cfg)
{
    return vp::setPort(h, vp::kDecoder, vp::kDecoderPort, port, cfg);
}

std::uint32_t QV_CSL_DEC_VIDEOPORTS_getPortCfgParams(QV_CSL_HANDLE *h, std::uint32_t port,
                                                     QV_CSL_DEC_VIDEOPORTS_PORT_CFG *cfg)
{
    return vp::getPort(h, vp::kDecoder, vp::kDecoderPort, port, cfg);
}

}  // extern "C"

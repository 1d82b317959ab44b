// gpio and irq: the chip's GPIO pins and interrupt sources through the
// library's chip-level functions, which need no open context.
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <velt/global.h>

#include "regmap/description.h"
#include "veltctl/registers.h"
#include "veltctl/run.h"

namespace veltctl {
namespace {

using nlohmann::json;

constexpr std::uint32_t kPins = 7;  // the library serves pins 0 to 6

// ---- gpio -------------------------------------------------------------------------

struct GpioOptions {
    std::optional<std::uint32_t> pin, out;
    bool in = false;
};

// Direction 1 is taken as an output: the tool's convention, shown beside the bit.
void gpioLine(Host &host, std::uint32_t pin, Output &out, json &list)
{
    const auto p = static_cast<std::uint8_t>(pin);
    std::uint32_t direction = 0;
    std::uint8_t level = 0;
    check("QV_CSL_VELT_GLOBAL_getGPIOCfg", QV_CSL_VELT_GLOBAL_getGPIOCfg(host.handle(), p, &direction));
    check("QV_CSL_VELT_GLOBAL_getGPIO", QV_CSL_VELT_GLOBAL_getGPIO(host.handle(), p, &level));
    list.push_back({{"pin", pin}, {"direction", direction}, {"output", direction == 1}, {"level", level}});
    out.text += format("pin %u  direction %u (%s)  level %u\n", pin, direction, direction == 1 ? "out" : "in", level);
}

int cmdGpio(const Run &run, const GpioOptions &o)
{
    const bool changes = o.out || o.in;
    if (changes && !o.pin) throw UsageError("--out and --in name a pin: gpio PIN --out 0|1 or gpio PIN --in");
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        if (o.pin) {
            const auto p = static_cast<std::uint8_t>(*o.pin);
            if (o.out) {
                check("QV_CSL_VELT_GLOBAL_setGPIO", QV_CSL_VELT_GLOBAL_setGPIO(host.handle(), p, static_cast<std::uint8_t>(*o.out)));
                check("QV_CSL_VELT_GLOBAL_setGPIOCfg", QV_CSL_VELT_GLOBAL_setGPIOCfg(host.handle(), p, 1));
            } else if (o.in) {
                check("QV_CSL_VELT_GLOBAL_setGPIOCfg", QV_CSL_VELT_GLOBAL_setGPIOCfg(host.handle(), p, 0));
            }
        }
        json list = json::array();
        for (std::uint32_t pin = 0; pin < kPins; ++pin)
            if (!o.pin || *o.pin == pin) gpioLine(host, pin, out, list);
        out.doc["pins"] = list;
    });
}

// ---- irq --------------------------------------------------------------------------

struct IrqOptions {
    std::optional<std::uint32_t> clear;
    bool clearAll = false;
};

int cmdIrq(const Run &run, const IrqOptions &o)
{
    const bool changes = o.clear || o.clearAll;
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        if (o.clear) check("QV_CSL_VELT_GLOBAL_clearInt", QV_CSL_VELT_GLOBAL_clearInt(host.handle(), *o.clear));
        if (o.clearAll) check("QV_CSL_VELT_GLOBAL_clearAllIntrs", QV_CSL_VELT_GLOBAL_clearAllIntrs(host.handle()));
        std::uint8_t pending[32] = {};
        QV_CSL_VELT_GLOBAL_INT_PARAMS params{};
        check("QV_CSL_VELT_GLOBAL_getIntStatus", QV_CSL_VELT_GLOBAL_getIntStatus(host.handle(), pending));
        check("QV_CSL_VELT_GLOBAL_getIntParams", QV_CSL_VELT_GLOBAL_getIntParams(host.handle(), &params));
        const velt::regmap::RegisterInfo *status = velt::regmap::findByName("IntStatus");
        json sources = json::array();
        out.text += format("interrupt output: intSelect %u, ocSelect %u%u%u%u, edge %u, polarity %u\n",
                           params.intSelect, params.ocSelect[3], params.ocSelect[2], params.ocSelect[1],
                           params.ocSelect[0], params.edge, params.polarity);
        for (const velt::regmap::FieldInfo &f : status->fields) {
            const bool on = pending[f.lsb], enabled = params.mask[f.lsb];
            sources.push_back({{"bit", f.lsb}, {"source", f.name}, {"pending", on}, {"mask", enabled}});
            out.text += format("  %2u %-24s %-8s mask %u\n", f.lsb, f.name, on ? "pending" : "-", enabled ? 1u : 0u);
        }
        out.doc = {{"intSelect", params.intSelect},
                   {"ocSelect", params.ocSelect},
                   {"edge", params.edge},
                   {"polarity", params.polarity},
                   {"sources", sources}};
    });
}

}  // namespace

void addServiceCommands(Commands &cmds)
{
    auto gpio = std::make_shared<GpioOptions>();
    CLI::App *g = cmds.add("gpio", "the GPIO pins 0 to 6: direction and level; PIN --out 0|1 or PIN --in sets one",
                           [gpio](Run run) { return cmdGpio(run, *gpio); });
    g->add_option("PIN", gpio->pin, "pin 0 to 6")->transform(kNumber)->check(CLI::Range(0, 6));
    CLI::Option *out = g->add_option("--out", gpio->out, "make the pin an output (direction 1) at level 0 or 1")
                           ->transform(kNumber)
                           ->check(CLI::Range(0, 1));
    g->add_flag("--in", gpio->in, "make the pin an input (direction 0)")->excludes(out);

    auto irq = std::make_shared<IrqOptions>();
    CLI::App *i = cmds.add("irq", "the interrupt sources: pending, masked, the output's configuration; --clear",
                           [irq](Run run) { return cmdIrq(run, *irq); });
    CLI::Option *clear = i->add_option("--clear", irq->clear, "clear the source at bit 0 to 31 of IntStatus")
                             ->transform(kNumber)
                             ->check(CLI::Range(0, 31));
    i->add_flag("--clear-all", irq->clearAll, "clear every interrupt source")->excludes(clear);
}

}  // namespace veltctl

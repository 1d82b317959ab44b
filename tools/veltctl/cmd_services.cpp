// gpio, irq, fifo and led: the chip's services through the library's
// functions: GPIO pins, interrupt sources and the decoder side's LED need no
// open context, the encoder output FIFO the encoder side.
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include <velt/global.h>

#include "regmap/description.h"
#include "veltctl/registers.h"
#include "veltctl/run.h"

namespace veltctl {
namespace {

// Bounds the walk over the pins in cmdGpio. The parser's Range(0, 6) on PIN must stay in step with
// it: a pin accepted there but not reached by the walk would be reported as an empty list.
constexpr std::uint32_t kPins = 7;  // the library serves pins 0 to 6

// ---- gpio -------------------------------------------------------------------------

struct GpioOptions {
    // Presence, not value, carries the request: without pin all pins are listed, and an out that
    // holds 0 still asks for a change, namely an output at level 0.
    std::optional<std::uint32_t> pin, out;
    bool in = false;
    std::string side = "chip";
};

// The GPIO calls of each entry: the chip's own service, and the encoder and
// decoder sides' entries, which the library keeps without a service (they
// answer "not supported" and touch nothing).
struct GpioSide {
    // The word --side takes; gpioSide looks entries up by it.
    const char *name;
    // The library names of the four calls below, in the same order. They are handed to check and
    // to the report, so a name paired with the wrong pointer would blame the wrong call.
    const char *getCfgName, *getName, *setCfgName, *setName;
    // The direction comes back as 32 bits but the level as 8, so the two getters have different
    // types and gpioLine keeps a variable of each width.
    std::uint32_t (*getCfg)(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t *);
    std::uint32_t (*get)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t *);
    std::uint32_t (*setCfg)(QV_CSL_HANDLE *, std::uint8_t, std::uint32_t);
    std::uint32_t (*set)(QV_CSL_HANDLE *, std::uint8_t, std::uint8_t);
    bool served;  // the library documents a GPIO service behind the entries
};

// The first entry doubles as gpioSide's fallback, so the chip's own service has to stay in front.
// A side added here also needs its name in the IsMember list of --side.
constexpr GpioSide kGpioSides[] = {
    {"chip", "QV_CSL_VELT_GLOBAL_getGPIOCfg", "QV_CSL_VELT_GLOBAL_getGPIO", "QV_CSL_VELT_GLOBAL_setGPIOCfg",
     "QV_CSL_VELT_GLOBAL_setGPIO", QV_CSL_VELT_GLOBAL_getGPIOCfg, QV_CSL_VELT_GLOBAL_getGPIO,
     QV_CSL_VELT_GLOBAL_setGPIOCfg, QV_CSL_VELT_GLOBAL_setGPIO, true},
    {"enc", "QV_CSL_ENC_GLOBAL_getGPIOCfg", "QV_CSL_ENC_GLOBAL_getGPIO", "QV_CSL_ENC_GLOBAL_setGPIOCfg",
     "QV_CSL_ENC_GLOBAL_setGPIO", QV_CSL_ENC_GLOBAL_getGPIOCfg, QV_CSL_ENC_GLOBAL_getGPIO,
     QV_CSL_ENC_GLOBAL_setGPIOCfg, QV_CSL_ENC_GLOBAL_setGPIO, false},
    {"dec", "QV_CSL_DEC_GLOBAL_getGPIOCfg", "QV_CSL_DEC_GLOBAL_getGPIO", "QV_CSL_DEC_GLOBAL_setGPIOCfg",
     "QV_CSL_DEC_GLOBAL_setGPIO", QV_CSL_DEC_GLOBAL_getGPIOCfg, QV_CSL_DEC_GLOBAL_getGPIO,
     QV_CSL_DEC_GLOBAL_setGPIOCfg, QV_CSL_DEC_GLOBAL_setGPIO, false},
};

// Returns a reference into the constant table, which stays valid for as long as cmdGpio's lambda
// uses it.
const GpioSide &gpioSide(const std::string &name)
{
    for (const GpioSide &side : kGpioSides)
        if (name == side.name) return side;
    // Not reached through the parser, which admits just the three names of the table.
    return kGpioSides[0];
}

// Whether the side serves GPIO: for the entries kept without a service, what
// the library answers for the first pin's direction, said when it is "not
// supported".
bool gpioServed(Host &host, const GpioSide &side, std::uint32_t pin, Output &out)
{
    // A served side skips the probe, so its pins are not read one extra time.
    if (side.served) return true;
    std::uint32_t direction = 0;
    const std::uint32_t status = side.getCfg(host.handle(), static_cast<std::uint8_t>(pin), &direction);
    // Any other status counts as served, failures included. The caller then goes on to gpioLine,
    // which makes the same call under check, and a real error is reported there under the call's
    // name.
    if (status != QV_CSL_ERR_NOT_SUPPORTED) return true;
    out.flag("supported", false, "", "");
    out.field("status", status, nullptr);
    out.words(format("gpio      not served on the %s side: %s answers ", side.name, side.getCfgName) +
              statusText(status) + " (the chip's own GPIO service is gpio without --side)\n");
    return false;
}

// Direction 1 is taken as an output: the tool's convention, shown beside the bit.
void gpioLine(Host &host, const GpioSide &side, std::uint32_t pin, Output &out)
{
    // The cast loses nothing: pin comes from a loop that stops below kPins.
    const auto p = static_cast<std::uint8_t>(pin);
    std::uint32_t direction = 0;
    std::uint8_t level = 0;
    // Both reads are checked before the item is opened, so a failing read does not leave a pin in
    // the report with half its values.
    check(side.getCfgName, side.getCfg(host.handle(), p, &direction));
    check(side.getName, side.get(host.handle(), p, &level));
    auto item = out.item();
    out.field("pin", pin, "pin %u  ");
    out.field("direction", direction, "direction %u");
    out.flag("output", direction == 1, " (out)", " (in)");
    out.field("level", level, "  level %u\n");
}

int cmdGpio(const Run &run, const GpioOptions &o)
{
    // Tests whether --out was given, not what it holds: gpio 3 --out 0 is a change just as --out 1
    // is.
    const bool changes = o.out || o.in;
    // Raised ahead of onChip, so a request without a pin ends before there is a host to work on.
    if (changes && !o.pin) throw UsageError("--out and --in name a pin: gpio PIN --out 0|1 or gpio PIN --in");
    const GpioSide &side = gpioSide(o.side);
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        if (o.pin) {
            const auto p = static_cast<std::uint8_t>(*o.pin);
            if (o.out) {
                // The level is set before the direction. In the other order the pin would already
                // be an output while it still held its old level. If setting the level fails,
                // check ends the command and the direction stays as it was.
                check(side.setName, side.set(host.handle(), p, static_cast<std::uint8_t>(*o.out)));
                check(side.setCfgName, side.setCfg(host.handle(), p, 1));
            } else if (o.in) {
                // Direction 0, the input side of the convention gpioLine prints. The level is left
                // alone.
                check(side.setCfgName, side.setCfg(host.handle(), p, 0));
            }
        }
        out.field("side", side.name, nullptr);
        // Without a PIN the probe asks about pin 0. On an unserved side the command stops here,
        // before the pins array is opened, and still counts as done; a requested set would already
        // have failed above.
        if (!gpioServed(host, side, o.pin.value_or(0), out)) return;
        auto pins = out.array("pins");
        // One pin and all pins take the same path: the walk filters by number, so gpio 3 reports a
        // pins array with one entry, in the same form as the full list.
        for (std::uint32_t pin = 0; pin < kPins; ++pin)
            if (!o.pin || *o.pin == pin) gpioLine(host, side, pin, out);
    });
}

// ---- irq --------------------------------------------------------------------------

struct IrqOptions {
    // A bit number, not a mask. Source 0 is a valid choice, which is why absence needs the
    // optional.
    std::optional<std::uint32_t> clear;
    bool clearAll = false;
};

int cmdIrq(const Run &run, const IrqOptions &o)
{
    const bool changes = o.clear || o.clearAll;
    return onChip(run, changes ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        // Clearing comes before both reads below, so the report shows the sources as they stand
        // after the clear.
        if (o.clear) check("QV_CSL_VELT_GLOBAL_clearInt", QV_CSL_VELT_GLOBAL_clearInt(host.handle(), *o.clear));
        if (o.clearAll) check("QV_CSL_VELT_GLOBAL_clearAllIntrs", QV_CSL_VELT_GLOBAL_clearAllIntrs(host.handle()));
        // One byte for each bit of IntStatus, indexed below by a field's lowest bit, which in a
        // 32-bit register is at most 31.
        std::uint8_t pending[32] = {};
        QV_CSL_VELT_GLOBAL_INT_PARAMS params{};
        check("QV_CSL_VELT_GLOBAL_getIntStatus", QV_CSL_VELT_GLOBAL_getIntStatus(host.handle(), pending));
        check("QV_CSL_VELT_GLOBAL_getIntParams", QV_CSL_VELT_GLOBAL_getIntParams(host.handle(), &params));
        out.field("intSelect", params.intSelect, "interrupt output: intSelect %u");
        // ocSelect's bits, element k = bit k, shown most significant first
        out.merge("ocSelect", params.ocSelect,
                  format(", ocSelect %u%u%u%u", params.ocSelect[3], params.ocSelect[2], params.ocSelect[1],
                         params.ocSelect[0]));
        out.field("edge", params.edge, ", edge %u");
        out.field("polarity", params.polarity, ", polarity %u\n");
        auto sources = out.array("sources");
        // The rows come from the register description, not from the 32 bytes read: a bit without a
        // field of its own in IntStatus gets no row, even when it is pending.
        for (const velt::regmap::FieldInfo &f : velt::regmap::findByName("IntStatus")->fields) {
            auto item = out.item();
            out.field("bit", f.lsb, "  %2u ");
            out.field("source", f.name, "%-24s ");
            // Each field is looked up at its lowest bit alone, so a source is taken to be one bit
            // wide.
            out.flag("pending", pending[f.lsb] != 0, "pending  ", "-        ");
            out.flag("mask", params.mask[f.lsb] != 0, "mask 1\n", "mask 0\n");
        }
    });
}

// ---- fifo -------------------------------------------------------------------------

struct FifoOptions {
    // Selects nothing: the FIFO has one next block whichever stream is named, and cmdFifo just
    // compares this number with the block's own stream.
    std::optional<std::uint32_t> stream;
};

// Where the FIFO words came from, said before the report: a board's FIFO, or
// on the simulated chip the fed FIFO or the cells the FIFO windows share with
// port registers.
void fifoSource(Host &host, Output &out)
{
    // A null chip means that the host is a board. This is the test the whole report of the source
    // turns on.
    const velt::sim::Chip *chip = host.chip();
    auto source = out.object("source");
    out.flag("simulated", chip != nullptr, "fifo      simulated chip, ", "fifo      board: the block read is off the "
                                                                          "chip's FIFO now\n");
    if (!chip) return;
    const bool fed = chip->config().fifoQueue;
    out.flag("fed", fed, "fed FIFO: ", "FIFO not fed (up --fifo-queue on feeds it): VlcInfoFifo reads Port4Cfg0's "
                                       "cell, VlcTimestampFifo Port5Cfg0's\n");
    // The count is the one before the block is read, which holds because cmdFifo calls this
    // function ahead of QV_CSL_ENC_FIFO_getInfo.
    if (fed) out.field("queued", static_cast<std::uint32_t>(chip->fifoBlocks()), "%u blocks queued before the read\n");
}

int cmdFifo(const Run &run, const FifoOptions &o)
{
    return onChip(run, Mode::Shows, [&](Host &host, Output &out) {
        // Has to come first: the FIFO call further down needs the encoder side's context to be
        // open.
        attachContexts(host, Sides::Encoder);
        auto fifo = out.object("fifo");
        fifoSource(host, out);
        QV_CSL_ENC_FIFO_INFO info{};
        // Called once, and all that follows is taken from this one copy. On a board the call takes
        // the block off the FIFO, so a second call would describe a different block and cost the
        // data mover another one.
        check("QV_CSL_ENC_FIFO_getInfo", QV_CSL_ENC_FIFO_getInfo(host.handle(), &info));
        {
            // The braces close the block object before the stream fields and the status object are
            // written, so those are not nested inside it.
            auto block = out.object("block");
            out.field("streamId", info.streamId, "block     stream %u");
            out.field("type", info.type, ", type %u");
            out.field("size", info.size, ", size %u");
            out.flag("valid", info.valid != 0, ", valid", ", not valid");
            out.flag("endOfFrame", info.endOfFrame != 0, ", end of frame", "");
            out.flag("endOfVlc", info.endOfVlc != 0, ", end of VLC", "");
            out.field("timestamp", info.timestamp, ", timestamp %u\n");
        }
        if (o.stream) {
            out.field("stream", *o.stream, "stream    %u: ");
            out.flag("forStream", info.streamId == *o.stream, "the block is its\n",
                     "the block is another stream's (the FIFO holds every stream's blocks in the order "
                     "the encoder wrote them)\n");
        }
        auto status = out.object("status");
        out.words("status    ");
        // Serves twice: it tells whether a name needs a blank in front, and whether the line ends
        // as "none". With infoOvf and dataUnd set the line reads "status    infoOvf dataUnd".
        bool any = false;
        const std::pair<const char *, std::uint8_t> flags[] = {{"infoSizeZero", info.infoSizeZero},
                                                               {"infoOvf", info.infoOvf},
                                                               {"infoUnd", info.infoUnd},
                                                               {"dataOvf", info.dataOvf},
                                                               {"dataUnd", info.dataUnd}};
        for (const auto &[name, value] : flags) {
            out.flag(name, value != 0, (std::string(any ? " " : "") + name).c_str(), "");
            // Updated after the name is written, so the first name set gets no extra blank.
            any = any || value;
        }
        out.words(any ? "\n" : "none\n");
    });
}

// ---- led --------------------------------------------------------------------------

struct LedOptions {
    std::uint32_t led = 0;
    // Holding 0 means switch off; empty means just show the state.
    std::optional<std::uint32_t> set;
};

// The decoder side's LED pair. The library answers "not supported" without
// touching the chip; shown as such, a failed set ends the command.
int cmdLed(const Run &run, const LedOptions &o)
{
    return onChip(run, o.set ? Mode::Changes : Mode::Shows, [&](Host &host, Output &out) {
        const auto led = static_cast<std::uint8_t>(o.led);
        // A set that fails ends in check, so the read below runs after a set that worked or when
        // none was asked for.
        if (o.set)
            check("QV_CSL_DEC_GLOBAL_setLED",
                  QV_CSL_DEC_GLOBAL_setLED(host.handle(), led, static_cast<std::uint8_t>(*o.set)));
        std::uint8_t state = 0;
        const std::uint32_t status = QV_CSL_DEC_GLOBAL_getLED(host.handle(), led, &state);
        // "Not supported" is let through as an answer to show; other failures end the command.
        // Past this line status is therefore either 0 or QV_CSL_ERR_NOT_SUPPORTED, and the
        // branches below rely on that.
        if (status && status != QV_CSL_ERR_NOT_SUPPORTED) check("QV_CSL_DEC_GLOBAL_getLED", status);
        auto item = out.object("led");
        out.field("led", o.led, "led %u     ");
        out.flag("supported", status == 0, "", "not served: QV_CSL_DEC_GLOBAL_getLED answers ");
        if (status) {
            out.field("status", status, nullptr);
            out.words(statusText(status) + "\n");
        } else {
            out.field("state", state, "state %u\n");
        }
    });
}

}  // namespace

void addServiceCommands(Commands &cmds)
{
    // The parser fills these options after this function has returned, through the references
    // bound below. The shared pointer captured by the command's lambda keeps them alive until
    // then; a local object would be gone. The other three commands do the same.
    auto gpio = std::make_shared<GpioOptions>();
    CLI::App *g = cmds.add("gpio", "the GPIO pins 0 to 6: direction and level; PIN --out 0|1 or PIN --in sets one",
                           [gpio](Run run) { return cmdGpio(run, *gpio); });
    // kNumber rewrites the text first, and Range then judges the result. The upper bound also
    // keeps the later cast to one byte exact.
    g->add_option("PIN", gpio->pin, "pin 0 to 6")->transform(kNumber)->check(CLI::Range(0, 6));
    CLI::Option *out = g->add_option("--out", gpio->out, "make the pin an output (direction 1) at level 0 or 1")
                           ->transform(kNumber)
                           ->check(CLI::Range(0, 1));
    // Naming both options is a parse error, so cmdGpio's order of testing out before in does not
    // decide between them.
    g->add_flag("--in", gpio->in, "make the pin an input (direction 0)")->excludes(out);
    g->add_option("--side", gpio->side,
                  "chip (default): the chip's GPIO service; enc or dec: the encoder or decoder side's GPIO "
                  "entries, which the library keeps without a service (shown as not served; a set fails)")
        ->check(CLI::IsMember({"chip", "enc", "dec"}));

    auto irq = std::make_shared<IrqOptions>();
    CLI::App *i = cmds.add("irq", "the interrupt sources: pending, masked, the output's configuration; --clear",
                           [irq](Run run) { return cmdIrq(run, *irq); });
    CLI::Option *clear = i->add_option("--clear", irq->clear, "clear the source at bit 0 to 31 of IntStatus")
                             ->transform(kNumber)
                             ->check(CLI::Range(0, 31));
    // Excluded with --clear, so at most one of the two clearing calls in cmdIrq runs.
    i->add_flag("--clear-all", irq->clearAll, "clear every interrupt source")->excludes(clear);

    auto fifo = std::make_shared<FifoOptions>();
    CLI::App *f = cmds.add(
        "fifo",
        "the encoder output FIFO: the next block's description (stream, type, size, flags, timestamp) and the "
        "FIFO's error status, read once through the library (writes nothing; on a board the block read is taken "
        "off the FIFO, away from the program that moves the data). The FIFO is one for every stream. On the "
        "simulated chip the FIFO windows and the port registers at the same numbers are one cell: VlcInfoFifo "
        "(0x1400) is Port4Cfg0 and VlcTimestampFifo (0x1500) Port5Cfg0, so unless its FIFO is fed (up "
        "--fifo-queue on) the block describes port 4's horizontal porches (each less one) and the timestamp is "
        "port 5's",
        [fifo](Run run) { return cmdFifo(run, *fifo); });
    f->add_option("STREAM", fifo->stream, "encoder stream 0 to 31: also say whether the block is that stream's")
        ->transform(kNumber)
        ->check(CLI::Range(0, 31));

    auto led = std::make_shared<LedOptions>();
    CLI::App *l = cmds.add("led", "the decoder side's LED through the library's LED pair: its state, or --set "
                                  "0|1 (the library serves no LED of its own and says so: a set then fails)",
                           [led](Run run) { return cmdLed(run, *led); });
    // Required, so the 0 that LedOptions starts with does not stand in for an LED nobody named.
    // The range matches the one-byte cast in cmdLed.
    l->add_option("LED", led->led, "LED 0 to 255 (the library's LED number is one byte)")
        ->required()
        ->transform(kNumber)
        ->check(CLI::Range(0, 255));
    l->add_option("--set", led->set, "switch the LED off (0) or on (1)")->transform(kNumber)->check(CLI::Range(0, 1));
}

}  // namespace veltctl

// The simulated chip's model behind plain C calls for the Python package.
// Each call catches what the model throws and keeps its text for
// velt_py_error, so no exception crosses into the caller.
#include "veltpy.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <velt/sim.h>


namespace sim = velt::sim;

// After a successful open exactly one of kept and own is set, and chip points into it without
// owning it. Deleting the struct therefore frees the model in either case.
struct velt_py_chip {
    std::unique_ptr<sim::PersistentChip> kept;
    std::unique_ptr<sim::Chip> own;
    sim::Chip *chip = nullptr;
    std::string text;  // the log line handed out last
};

namespace {

// One text per thread, so a failure on one thread leaves another's text alone. The next guarded
// call on the same thread clears it, so a caller copies the text it wants to keep.
thread_local std::string g_error;

// Runs body; its exceptions become -1 (or fallback) and the error text.
template <typename F, typename R = decltype(std::declval<F>()())>
R guarded(F body, R fallback)
{
    g_error.clear();
    try {
        return body();
    } catch (const std::exception &e) {
        g_error = e.what();
    } catch (...) {
        g_error = "unknown failure";
    }
    return fallback;
}

// Indexed by the call number of the C interface, so the order is part of that interface. Log stays
// last, at 5, because velt_py_fail accepts just the numbers below it.
constexpr sim::Call kCalls[] = {sim::Call::Read, sim::Call::Write, sim::Call::SetSid,
                                sim::Call::MallocShm, sim::Call::FreeShm, sim::Call::Log};

}  // namespace

extern "C" {

const char *velt_py_error(void) { return g_error.c_str(); }

velt_py_chip *velt_py_open(const char *name, uint32_t inputPorts)
{
    return guarded([&]() -> velt_py_chip * {
        // The unique_ptr holds the struct until release(), so a constructor that throws below
        // leaks nothing.
        auto c = std::make_unique<velt_py_chip>();
        sim::ChipConfig config;
        // Each bit set in inputPorts is cleared in vpType: 5 clears bits 0 and 2 and leaves bit 1
        // as it was.
        config.vpType &= ~inputPorts;
        if (name) {
            c->kept = std::make_unique<sim::PersistentChip>(name, config, false, inputPorts);
            c->chip = &c->kept->chip();
        } else {
            c->own = std::make_unique<sim::Chip>(config);
            c->chip = c->own.get();
        }
        c->chip->trace().enable(false);  // recording is the caller's choice
        // The cast on the fallback fixes R as the chip pointer; a bare nullptr would make R
        // std::nullptr_t, which the body's result cannot convert to.
        return c.release();
    }, static_cast<velt_py_chip *>(nullptr));
}

void velt_py_close(velt_py_chip *chip, int store)
{
    if (!chip) return;
    // The status is dropped and the chip is deleted either way; a caller that must know whether
    // the state was written calls velt_py_store first.
    if (store && chip->kept) velt_py_store(chip);
    delete chip;
}

QV_CSL_HANDLE *velt_py_handle(velt_py_chip *chip) { return chip->chip->handle(); }

int velt_py_store(velt_py_chip *chip)
{
    return guarded([&] {
        // A chip of the process's own has nothing to write, which counts as success.
        if (chip->kept) chip->kept->store();
        return 0;
    }, -1);
}

int velt_py_keep_copy(velt_py_chip *chip, const char *name)
{
    return guarded([&] {
        sim::PersistentChip copy(name, chip->chip->config(), true);
        const std::vector<std::byte> image = chip->chip->saveState();
        // The state has to be loaded before store(), which would otherwise write the copy's
        // initial state.
        copy.chip().loadState(image.data(), image.size());
        copy.store();
        return 0;
    }, -1);
}

int velt_py_remove(const char *name)
{
    return guarded([&] { return sim::PersistentChip::remove(name) ? 1 : 0; }, -1);
}

void velt_py_trace_enable(velt_py_chip *chip, int on) { chip->chip->trace().enable(on != 0); }
void velt_py_trace_clear(velt_py_chip *chip) { chip->chip->trace().clear(); }
size_t velt_py_trace_size(const velt_py_chip *chip) { return chip->chip->trace().size(); }

int velt_py_trace_event(const velt_py_chip *chip, size_t i, velt_py_event *event)
{
    const auto &events = chip->chip->trace().events();
    // This -1 does not pass through guarded, so the error text stays as it was.
    if (i >= events.size() || !event) return -1;
    const sim::Event &e = events[i];
    *event = velt_py_event{static_cast<uint32_t>(e.call), e.address, e.value, e.status,
                           e.stream, e.side, e.size, e.injected ? 1u : 0u};
    return 0;
}

const char *velt_py_trace_text(const velt_py_chip *chip, size_t i)
{
    const auto &events = chip->chip->trace().events();
    // The text is kept in the chip so that the returned pointer outlives this call. The cast is
    // valid because velt_py_open creates the struct non-const.
    auto *self = const_cast<velt_py_chip *>(chip);
    self->text = i < events.size() ? events[i].text : std::string();
    return self->text.c_str();
}

int velt_py_fail(velt_py_chip *chip, uint32_t call, uint64_t nth, uint32_t status)
{
    if (call >= static_cast<uint32_t>(sim::Call::Log)) return -1;
    if (nth) chip->chip->failNth(kCalls[call], nth, status);
    else chip->chip->failEvery(kCalls[call], status);
    return 0;
}

void velt_py_clear_faults(velt_py_chip *chip) { chip->chip->clearFaults(); }

int velt_py_osd_line(const velt_py_chip *chip, uint32_t stream, uint32_t line, uint8_t codes[62],
                     uint32_t *placed, uint32_t *vpos, uint32_t *hpos)
{
    if (stream >= sim::kStreams || line >= sim::kOsdLines || !codes || !placed || !vpos || !hpos) return -1;
    // ln refers into this local overlay, so the results are copied out before it goes.
    const sim::OsdOverlay osd = chip->chip->osd();
    const sim::OsdLine &ln = osd.streams[stream].lines[line];
    for (std::size_t c = 0; c < sim::kOsdLineColumns; ++c) codes[c] = ln.cells[c].code;
    *placed = ln.placed;
    *vpos = ln.vpos;
    *hpos = ln.hpos;
    return 0;
}

}  // extern "C"

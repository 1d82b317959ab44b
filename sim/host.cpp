// The host platform functions over the simulated chip, the registry of live
// chips for log lines, and the C interface.
#include <velt/osal.h>
#include <velt/sim.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/live_chips.h"

namespace velt::sim::detail {

namespace {

// Keeps plain pointers and owns no chip, so a chip must be removed before it is destroyed, or the
// next delivery would follow a dangling pointer. One mutex guards each use of the list.
class LiveChips {
public:
    void add(Chip &chip)
    {
        std::lock_guard lock(mutex_);
        chips_.push_back(&chip);
    }
    void remove(Chip &chip)
    {
        std::lock_guard lock(mutex_);
        // std::remove moves the other entries forward and erase cuts off the tail. A chip that was
        // not in the list leaves it unchanged.
        chips_.erase(std::remove(chips_.begin(), chips_.end(), &chip), chips_.end());
    }
    void deliver(std::string_view line)
    {
        // The lock is held through the calls to Chip::log, so no chip can leave the list halfway
        // through a delivery. The mutex is not recursive: code reached from log must not call
        // print_to_file or add or remove a chip on the same thread.
        std::lock_guard lock(mutex_);
        bool echo = false;
        for (Chip *chip : chips_) {
            chip->log(line);
            // Only noted here and acted on after the loop, so two chips that both ask for the echo
            // still give one copy on stderr.
            echo = echo || chip->config().echoLog;
        }
        // Written by length, as a string_view need not end in a null.
        if (echo) std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    std::mutex mutex_;
    std::vector<Chip *> chips_;
};

LiveChips &liveChips()
{
    // Built on first use, which the language makes thread-safe, so a chip constructed during
    // static initialization elsewhere still finds a ready registry.
    static LiveChips chips;
    return chips;
}

}  // namespace

void addLiveChip(Chip &chip) { liveChips().add(chip); }
void removeLiveChip(Chip &chip) { liveChips().remove(chip); }
void deliverLogLine(std::string_view line) { liveChips().deliver(line); }

}  // namespace velt::sim::detail

namespace velt::sim {

// Formats into a stack buffer first and goes to the heap for a second pass only when the text does
// not fit; vsnprintf reports the full length even when it truncates. A formatting error, reported
// as a negative length, gives no value, which differs from an empty line. The caller still has to
// end its own args.
std::optional<std::string> formatLine(const char *format, std::va_list args)
{
    std::va_list again;
    // The copy must be taken before the first pass, which leaves args unusable for a second one.
    va_copy(again, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    std::optional<std::string> line;
    // The terminator needs a byte too: 255 characters fit in the 256-byte buffer, 256 take the
    // second pass.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line.emplace(small, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        line.emplace(static_cast<std::size_t>(n), '\0');
        // The extra byte is the string's own terminator, which vsnprintf overwrites with the same
        // null.
        std::vsnprintf(line->data(), line->size() + 1, format, again);
    }
    va_end(again);
    return line;
}

}  // namespace velt::sim

namespace {

// A null handle and a handle without a host both give null, which the OSAL functions below report
// as kNoChip. The cast is unchecked, so host must hold a Chip pointer or null.
velt::sim::Chip *chipOf(QV_CSL_HANDLE *handle)
{
    return handle ? static_cast<velt::sim::Chip *>(handle->host) : nullptr;
}

}  // namespace

extern "C" {

// The host functions are weak, so that a program with host functions of its
// own (veltctl, which chooses between the simulated chip and a board) links
// against a static libveltsim too: its own then take the place of these, as
// they do over the shared library's by coming first.
uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value) __attribute__((weak));
uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value) __attribute__((weak));
uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot, uint32_t *existed)
    __attribute__((weak));
uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block) __attribute__((weak));
uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream) __attribute__((weak));
int print_to_file(const char *format, ...) __attribute__((weak));

uint32_t OSAL_ReadReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t *value)
{
    velt::sim::Chip *chip = chipOf(handle);
    return chip ? chip->readReg(bus, address, value) : velt::sim::kNoChip;
}

uint32_t OSAL_WriteReg(QV_CSL_HANDLE *handle, uint32_t bus, uint32_t address, uint32_t value)
{
    velt::sim::Chip *chip = chipOf(handle);
    return chip ? chip->writeReg(bus, address, value) : velt::sim::kNoChip;
}

uint32_t OSAL_MallocShm(QV_CSL_HANDLE *handle, uint32_t side, uint32_t size, void **slot, uint32_t *existed)
{
    velt::sim::Chip *chip = chipOf(handle);
    return chip ? chip->mallocShm(side, size, slot, existed) : velt::sim::kNoChip;
}

uint32_t OSAL_FreeShm(QV_CSL_HANDLE *handle, uint32_t side, void *block)
{
    velt::sim::Chip *chip = chipOf(handle);
    // A chip was found, so handle is not null and may be dereferenced.
    return chip ? chip->freeShm(*handle, side, block) : velt::sim::kNoChip;
}

uint32_t OSAL_SetSid(QV_CSL_HANDLE *handle, uint32_t stream)
{
    velt::sim::Chip *chip = chipOf(handle);
    return chip ? chip->setSid(stream) : velt::sim::kNoChip;
}

int print_to_file(const char *format, ...)
{
    if (!format) return -1;
    va_list args;
    va_start(args, format);
    const std::optional<std::string> line = velt::sim::formatLine(format, args);
    va_end(args);
    if (!line) return -1;
    velt::sim::detail::deliverLogLine(*line);
    // The formatted length, as printf returns it, even when no live chip took the line.
    return static_cast<int>(line->size());
}

// ---- C interface ---------------------------------------------------------------

struct velt_sim_chip {
    // Held by value, so deleting the wrapper destroys the chip with it.
    velt::sim::Chip chip;
};

velt_sim_chip *velt_sim_create(void)
{
    // An exception must not cross into a C caller; a failed construction becomes a null pointer.
    try {
        return new velt_sim_chip{};
    } catch (const std::exception &) {
        return nullptr;
    }
}

void velt_sim_destroy(velt_sim_chip *chip) { delete chip; }

QV_CSL_HANDLE *velt_sim_handle(velt_sim_chip *chip) { return chip ? chip->chip.handle() : nullptr; }

// A null chip or a failed peek reads as 0, which the caller cannot tell from a register that holds
// 0.
uint32_t velt_sim_peek(const velt_sim_chip *chip, uint32_t address, uint32_t stream)
{
    if (!chip) return 0;
    try {
        return chip->chip.peek(address, stream);
    } catch (const std::exception &) {
        return 0;
    }
}

uint32_t velt_sim_poke(velt_sim_chip *chip, uint32_t address, uint32_t value, uint32_t stream)
{
    if (!chip) return velt::sim::kNoChip;
    try {
        chip->chip.poke(address, value, stream);
        return 0;
    } catch (const std::out_of_range &) {
        // This handler must come before the one for std::exception, its base class, which would
        // otherwise take bad streams too and report them as kNoRegister.
        return velt::sim::kBadStream;
    } catch (const std::exception &) {
        return velt::sim::kNoRegister;
    }
}

void velt_sim_trace_enable(velt_sim_chip *chip, int on)
{
    if (chip) chip->chip.trace().enable(on != 0);
}

void velt_sim_trace_print(const velt_sim_chip *chip, FILE *file)
{
    if (!chip || !file) return;
    const std::string text = chip->chip.trace().str();
    std::fwrite(text.data(), 1, text.size(), file);
}

uint32_t velt_sim_memory_words(uint32_t memory)
{
    // The number is checked before it is cast to the enumeration. An unknown memory has 0 words.
    return memory < velt::sim::kMemories
               ? static_cast<uint32_t>(velt::sim::memoryWords(static_cast<velt::sim::Memory>(memory)))
               : 0;
}

uint32_t velt_sim_memory_read(const velt_sim_chip *chip, uint32_t memory, uint32_t index, uint32_t *word)
{
    if (!chip) return velt::sim::kNoChip;
    if (!word) return velt::sim::kNullArgument;
    // One comparison refuses both a bad index and an unknown memory: with 0 words, even index 0 is
    // too large. On any error *word is left as it was.
    if (index >= velt_sim_memory_words(memory)) return velt::sim::kBadMemory;
    *word = chip->chip.memoryWord(static_cast<velt::sim::Memory>(memory), index);
    return 0;
}

void velt_sim_set_busy_polls(velt_sim_chip *chip, uint32_t polls)
{
    if (chip) chip->chip.setBusyPolls(polls);
}

void velt_sim_set_fifo_queue(velt_sim_chip *chip, int on)
{
    if (chip) chip->chip.setFifoQueue(on != 0);
}

uint32_t velt_sim_fifo_push(velt_sim_chip *chip, uint32_t info, uint32_t timestamp)
{
    if (!chip) return velt::sim::kNoChip;
    return chip->chip.pushFifo({info, timestamp}) ? 0 : velt::sim::kFifoFull;
}

}  // extern "C"

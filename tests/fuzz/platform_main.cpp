// The libFuzzer entry for the platforms' own parsers: the board's window
// strings and chip names, and the kept simulated chip's object loader. The
// first byte chooses what the rest is:
//   0  a window string        parsed; a parsed one names what it says
//   1  a chip name            the board and the kept chip agree on it
//   2  a kept chip's object   refused cleanly or loaded
//   3  the same, with the checksum of the slot it names made right first,
//      so that the image itself reaches the chip's loader
//   4  a status (four bytes, little end first): the board names it
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <velt/board.h>
#include <velt/sim.h>
#include <zlib.h>

#include "board/board.h"

namespace {

void expect(bool ok)
{
    if (!ok) std::abort();
}

void windowString(const std::string &text)
{
    velt::board::Target t;
    if (velt::board::parseWindow(text.c_str(), t) != 0) return;
    using Kind = velt::board::Target::Kind;
    const std::string_view kind(text.c_str(), 4);
    expect(kind == (t.kind == Kind::Uio ? "uio:" : t.kind == Kind::Pci ? "pci:" : t.kind == Kind::Mem ? "mem:" : "file"));
    if (t.kind == Kind::File) expect(t.path == text.c_str() + 5 && *t.path != '\0');
    if (t.kind == Kind::Pci) expect(std::strlen(t.pci) == 12);
}

void chipName(const std::string &text)
{
    expect(velt::board::validName(text.c_str()) == velt::sim::PersistentChip::validName(text));
}

// The object's bytes in a buffer of exactly their size, so that the
// sanitizer sees a read past the end.
void keptObject(const std::uint8_t *data, std::size_t size, bool fixChecksum)
{
    std::vector<std::uint8_t> object(data, data + size);
    if (fixChecksum && size >= 16) {
        std::uint32_t capacity, commit;
        std::memcpy(&capacity, &object[8], 4);
        std::memcpy(&commit, &object[12], 4);
        const std::uint64_t at = 16 + (commit & 1u) * (24ull + capacity);
        std::uint32_t imageSize = 0;
        if (at + 24 <= size) std::memcpy(&imageSize, &object[at + 4], 4);
        if (at + 24 + std::uint64_t{imageSize} <= size) {
            uLong crc = crc32(0L, Z_NULL, 0);
            crc = crc32(crc, &object[at], 20);
            crc = crc32(crc, &object[at + 24], imageSize);
            const auto value = static_cast<std::uint32_t>(crc);
            std::memcpy(&object[at + 20], &value, 4);
        }
    }
    std::uint32_t generation = 0, capacity = 0;
    try {
        auto chip = velt::sim::PersistentChip::fromObject("fuzzed", object.data(), object.size(), {}, false, 0,
                                                          &generation, &capacity);
        if (chip) expect(generation != 0 && chip->saveState().size() <= capacity);
    } catch (const std::invalid_argument &) {
    }
}

void statusText(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t status = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i) status |= std::uint32_t{data[i]} << (8 * i);
    const char *text = velt_board_status_text(status);
    expect(text != nullptr && *text != '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 5) {
    case 0: windowString(text.substr(0, text.find('\0'))); break;
    case 1: chipName(text.substr(0, text.find('\0'))); break;
    case 2: keptObject(data + 1, size - 1, false); break;
    case 3: keptObject(data + 1, size - 1, true); break;
    case 4: statusText(data + 1, size - 1); break;
    }
    return 0;
}

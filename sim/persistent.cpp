// A simulated chip kept between processes in one POSIX shared-memory object.
//
// A process locks the object (flock, exclusive) for as long as it uses the
// chip, loads the kept image into an ordinary in-process chip, and stores it
// back when it is done; so every run sees the chip as the last one left it,
// and two runs never interleave their traffic, as the library requires of the
// users of one chip.
//
// The object survives a process killed at any instant. It holds a header and
// two image slots (host byte order):
//
//   header   magic, version, slot capacity (bytes of image room per slot),
//            commit (the generation of the valid slot; 0: none yet)
//   slot k   generation, image size, chipId, chipRev, vpType, crc32 of the
//            five words before it and of the image; then the image
//
// Generation g lives in slot g & 1. A store writes the slot the commit word
// does not name, and then the commit word: one aligned 4-byte write, which a
// killed process makes whole or not at all. So the object always names a
// whole image, the previous one until the switch and the new one after it.
// The first store writes the header alone before anything else, so that an
// object is either empty, a header with nothing committed (a new chip to
// whoever opens it next), or a chip.
#include <velt/sim.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if VELT_SIM_KEPT_CHIPS
#include <zlib.h>
#endif

namespace velt::sim {

namespace {

constexpr std::size_t kMaxName = 64;

std::string objectName(std::string_view name)
{
    if (!PersistentChip::validName(name))
        throw std::invalid_argument("bad chip name \"" + std::string(name) +
                                    "\": use 1 to 64 letters, digits, '_', '-' or '.'");
    return "/veltsim." + std::string(name);
}

[[noreturn]] void systemError(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

#if VELT_SIM_KEPT_CHIPS

namespace {

constexpr std::uint32_t kMagic = 0x5653494D;  // "VSIM"
constexpr std::uint32_t kVersion = 2;
constexpr std::size_t kMaxObject = 64u << 20;  // far above any image; bounds what an open reads

struct Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t capacity;
    std::uint32_t commit;
};

struct SlotHeader {
    std::uint32_t generation;
    std::uint32_t imageSize;
    std::uint32_t chipId;
    std::uint32_t chipRev;
    std::uint32_t vpType;
    std::uint32_t crc;
};

constexpr off_t kCommitAt = offsetof(Header, commit);
static_assert(kCommitAt % 4 == 0);

std::size_t slotAt(std::uint32_t capacity, std::uint32_t generation)
{
    return sizeof(Header) + (generation & 1u) * (sizeof(SlotHeader) + capacity);
}

std::size_t objectSize(std::uint32_t capacity) { return slotAt(capacity, 1) + sizeof(SlotHeader) + capacity; }

[[noreturn]] void refuse(std::string_view name, const std::string &what)
{
    throw std::invalid_argument("the kept chip " + std::string(name) + " " + what + "; it was not loaded");
}

// Whole reads and writes at an offset; shared-memory objects never return short counts
// except at their end. Op is pread or pwrite, Byte char or const char.
template <auto Op, typename Byte>
bool wholeAt(int fd, Byte *p, std::size_t n, off_t at)
{
    while (n) {
        const ssize_t k = Op(fd, p, n, at);
        if (k <= 0) {
            if (k < 0 && errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
        at += k;
    }
    return true;
}

bool readAt(int fd, void *to, std::size_t n, off_t at)
{
    return wholeAt<pread>(fd, static_cast<char *>(to), n, at);
}

bool writeAt(int fd, const void *from, std::size_t n, off_t at)
{
    return wholeAt<pwrite>(fd, static_cast<const char *>(from), n, at);
}

// The checksum of a slot: its header's words before the checksum, then the image.
std::uint32_t slotCrc(const SlotHeader &slot, const void *image)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(&slot), offsetof(SlotHeader, crc));
    crc = crc32(crc, static_cast<const Bytef *>(image), slot.imageSize);
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::unique_ptr<Chip> PersistentChip::fromObject(std::string_view name, const void *object, std::size_t size,
                                                 ChipConfig config, bool replace, std::uint32_t inputPorts,
                                                 std::uint32_t *generation, std::uint32_t *capacity)
{
    const auto *bytes = static_cast<const std::byte *>(object);
    Header header{};
    if (!bytes || size < sizeof header) refuse(name, "holds no simulated chip (" + std::to_string(size) + " bytes)");
    std::memcpy(&header, bytes, sizeof header);
    if (header.magic != kMagic) refuse(name, "holds no simulated chip (no chip header)");
    if (header.version != kVersion)
        refuse(name, "holds no simulated chip of this build (version " + std::to_string(header.version) + ")");
    if (header.commit == 0) return nullptr;  // a first store never finished: nothing was kept
    if (header.capacity > kMaxObject || objectSize(header.capacity) > size)
        refuse(name, "is damaged: the object is shorter than its slots");
    const std::size_t at = slotAt(header.capacity, header.commit);
    SlotHeader slot{};
    std::memcpy(&slot, bytes + at, sizeof slot);
    const std::byte *image = bytes + at + sizeof slot;
    if (slot.generation != header.commit) refuse(name, "is damaged: its valid slot holds another generation");
    if (slot.imageSize > header.capacity) refuse(name, "is damaged: its image is larger than its slot");
    if (slotCrc(slot, image) != slot.crc) refuse(name, "is damaged: its image fails its checksum");

    if (!replace) {
        config.chipId = slot.chipId;
        config.chipRev = slot.chipRev;
        config.vpType = slot.vpType;
    }
    config.vpType &= ~inputPorts;
    auto chip = std::make_unique<Chip>(std::move(config));
    try {
        chip->loadState(image, slot.imageSize);
    } catch (const std::exception &e) {
        refuse(name, std::string("was kept by another build (") + e.what() + ")");
    }
    if (generation) *generation = slot.generation;
    if (capacity) *capacity = header.capacity;
    return chip;
}

PersistentChip::PersistentChip(std::string_view name, ChipConfig config, bool replace, std::uint32_t inputPorts)
{
    const std::string object = objectName(name);
    fd_ = shm_open(object.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd_ < 0) systemError("cannot open the chip " + std::string(name));
    try {
        while (flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) systemError("cannot lock the chip " + std::string(name));
        struct stat st {};
        if (fstat(fd_, &st) != 0) systemError("cannot inspect the chip " + std::string(name));
        if (st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)))
            throw std::invalid_argument("the chip " + std::string(name) +
                                        " belongs to another user or is open to others; not used");
        if (static_cast<std::uintmax_t>(st.st_size) > kMaxObject) refuse(name, "is far too large to be a chip");
        // An empty object is new, or was left by a creator that died before its first store.
        if (st.st_size > 0) {
            std::vector<std::byte> bytes(static_cast<std::size_t>(st.st_size));
            if (!readAt(fd_, bytes.data(), bytes.size(), 0)) systemError("cannot read the chip " + std::string(name));
            chip_ = fromObject(name, bytes.data(), bytes.size(), config, replace, inputPorts, &generation_,
                               &capacity_);
        }
        created_ = !chip_;
        if (created_) {
            config.vpType &= ~inputPorts;
            chip_ = std::make_unique<Chip>(std::move(config));
        }
    } catch (...) {
        close(fd_);
        fd_ = -1;
        throw;
    }
}

void PersistentChip::store()
{
    const std::vector<std::byte> image = chip_->saveState();
    if (image.size() > kMaxObject / 4) throw std::length_error("the chip's image is too large to keep");
    if (capacity_ == 0) {
        // Nothing committed yet: the header first, with slots of this image's size.
        capacity_ = static_cast<std::uint32_t>(image.size());
        const Header header{kMagic, kVersion, capacity_, 0};
        if (!writeAt(fd_, &header, sizeof header, 0)) systemError("cannot store the chip");
    }
    if (image.size() > capacity_) throw std::length_error("the chip's image no longer fits the object's slots");
    if (ftruncate(fd_, static_cast<off_t>(objectSize(capacity_))) != 0) systemError("cannot store the chip");

    std::uint32_t next = generation_ + 1;
    if (next == 0) next = 2;  // 0 means "nothing committed"; 2 keeps the slots alternating
    const ChipConfig &config = chip_->config();
    SlotHeader slot{next, static_cast<std::uint32_t>(image.size()), config.chipId, config.chipRev, config.vpType, 0};
    slot.crc = slotCrc(slot, image.data());
    std::vector<std::byte> bytes(sizeof slot + image.size());
    std::memcpy(bytes.data(), &slot, sizeof slot);
    std::memcpy(bytes.data() + sizeof slot, image.data(), image.size());
    if (!writeAt(fd_, bytes.data(), bytes.size(), static_cast<off_t>(slotAt(capacity_, next))) ||
        !writeAt(fd_, &next, sizeof next, kCommitAt))
        systemError("cannot store the chip");
    generation_ = next;
}

#else  // no zlib: no kept chips

namespace {

[[noreturn]] void noKeptChips()
{
    throw std::runtime_error("kept chips need zlib, and this build of the simulated chip has none");
}

}  // namespace

std::unique_ptr<Chip> PersistentChip::fromObject(std::string_view, const void *, std::size_t, ChipConfig, bool,
                                                 std::uint32_t, std::uint32_t *, std::uint32_t *)
{
    noKeptChips();
}

PersistentChip::PersistentChip(std::string_view, ChipConfig, bool, std::uint32_t) { noKeptChips(); }

void PersistentChip::store() { noKeptChips(); }

#endif

PersistentChip::~PersistentChip()
{
    if (fd_ >= 0) close(fd_);  // closing drops the lock
}

bool PersistentChip::validName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxName) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool PersistentChip::available() { return VELT_SIM_KEPT_CHIPS != 0; }


bool PersistentChip::remove(std::string_view name)
{
    const std::string object = objectName(name);
    if (shm_unlink(object.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    systemError("cannot remove the chip " + std::string(name));
}

}  // namespace velt::sim

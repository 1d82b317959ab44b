// A simulated chip kept between processes in one POSIX shared-memory object.
//
// The object holds a small header (what it is, the image size, the chip's
// identity and port directions) and the chip's state image. A process locks
// the object (flock, exclusive) for as long as it uses the chip, loads the
// image into an ordinary in-process chip, and stores it back when it is done;
// so every run sees the chip as the last one left it, and two runs never
// interleave their traffic, as the library requires of the users of one chip.
#include <velt/sim.h>

#include <cerrno>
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

namespace velt::sim {

namespace {

constexpr std::uint32_t kMagic = 0x5653494D;  // "VSIM"
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kMaxName = 64;

struct Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t imageSize;
    std::uint32_t chipId;
    std::uint32_t chipRev;
    std::uint32_t vpType;
};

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

}  // namespace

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
        // An empty object is new, or was left by a creator that died before its first store.
        created_ = st.st_size == 0;
        Header header{};
        if (!created_) {
            if (static_cast<std::size_t>(st.st_size) < sizeof header || !readAt(fd_, &header, sizeof header, 0) ||
                header.magic != kMagic || header.version != kVersion)
                throw std::invalid_argument("the shared-memory object of " + std::string(name) +
                                            " holds no simulated chip");
            if (!replace) {
                config.chipId = header.chipId;
                config.chipRev = header.chipRev;
                config.vpType = header.vpType;
            }
        }
        config.vpType &= ~inputPorts;
        chip_ = std::make_unique<Chip>(std::move(config));
        if (!created_) {
            if (header.imageSize != chip_->stateSize() ||
                static_cast<std::size_t>(st.st_size) < sizeof header + header.imageSize)
                throw std::invalid_argument("the chip " + std::string(name) + " was kept by another build");
            std::vector<std::byte> image(header.imageSize);
            if (!readAt(fd_, image.data(), image.size(), sizeof header))
                systemError("cannot read the chip " + std::string(name));
            chip_->loadState(image.data(), image.size());
        }
    } catch (...) {
        close(fd_);
        fd_ = -1;
        throw;
    }
}

PersistentChip::~PersistentChip()
{
    if (fd_ >= 0) close(fd_);  // closing drops the lock
}

void PersistentChip::store()
{
    const std::vector<std::byte> image = chip_->saveState();
    const ChipConfig &config = chip_->config();
    const Header header{kMagic, kVersion, static_cast<std::uint32_t>(image.size()), config.chipId, config.chipRev,
                        config.vpType};
    if (ftruncate(fd_, static_cast<off_t>(sizeof header + image.size())) != 0 ||
        !writeAt(fd_, image.data(), image.size(), sizeof header) || !writeAt(fd_, &header, sizeof header, 0))
        systemError("cannot store the chip");
}

bool PersistentChip::remove(std::string_view name)
{
    const std::string object = objectName(name);
    if (shm_unlink(object.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    systemError("cannot remove the chip " + std::string(name));
}

}  // namespace velt::sim

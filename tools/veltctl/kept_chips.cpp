/*
 * Finds kept simulated chips by the names of their shared-memory objects, without mapping them or
 * writing to them. A single chip is looked up with shm_open; the full list comes from scanning the
 * directory where Linux shows such objects as files, and is sorted by name. The message text is
 * built from that list, so both give the same chips in the same order.
 */
#include "veltctl/kept_chips.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <velt/sim.h>

namespace veltctl {

namespace {

constexpr const char *kPrefix = "veltsim.";
constexpr const char *kShmDir = "/dev/shm";

}  // namespace

bool keptChipExists(const std::string &name)
{
    const std::string object = std::string("/").append(kPrefix).append(name);
    const int fd = shm_open(object.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return errno != ENOENT;  // one that cannot be opened still exists
    close(fd);
    return true;
}

std::vector<KeptChipInfo> keptChips()
{
    std::vector<KeptChipInfo> list;
    DIR *dir = opendir(kShmDir);
    // A directory that cannot be opened gives an empty list, the same answer as no kept chips.
    if (!dir) return list;
    const std::string prefix = kPrefix;
    while (const dirent *e = readdir(dir)) {
        const std::string entry = e->d_name;
        if (entry.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string name = entry.substr(prefix.size());
        if (!velt::sim::PersistentChip::validName(name)) continue;
        struct stat st {};
        // Links are not followed, and an entry removed since readdir returned it fails here and is
        // skipped.
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        KeptChipInfo info{name, std::to_string(st.st_uid), static_cast<std::uint64_t>(st.st_size), st.st_mtime};
        if (const passwd *pw = getpwuid(st.st_uid)) info.owner = pw->pw_name;
        list.push_back(info);
    }
    closedir(dir);
    // readdir returns entries in no set order.
    std::sort(list.begin(), list.end(), [](const KeptChipInfo &a, const KeptChipInfo &b) { return a.name < b.name; });
    return list;
}

std::string keptChipList()
{
    const std::vector<KeptChipInfo> chips = keptChips();
    if (chips.empty()) return "there are no kept chips";
    std::string text = "the kept chips: ";
    for (std::size_t i = 0; i < chips.size(); ++i) text += (i ? ", " : "") + chips[i].name;
    return text;
}

}  // namespace veltctl

// The status report: everything read back from the chip through the
// library's get functions, never taken from what the tool wrote.
#include <cstdarg>
#include <cstdio>
#include <string>

#include <velt/csl.h>

#include "veltctl/command.h"
#include "veltctl/registers.h"

namespace veltctl {

using nlohmann::json;

namespace {

std::string line(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text) + "\n";
}

void identity(Host &host, Output &out)
{
    QV_CSL_HANDLE *h = host.handle();
    std::uint32_t id = 0, year = 0, month = 0, day = 0, rev = 0;
    check("QV_CSL_VELT_REGS_get_ChipId", QV_CSL_VELT_REGS_get_ChipId(h, &id));
    check("QV_CSL_VELT_REGS_get_ChipRev_flds", QV_CSL_VELT_REGS_get_ChipRev_flds(h, &year, &month, &day, &rev));
    out.doc["chip"] = {{"target", host.describe()},
                       {"id", id},
                       {"revision", {{"year", year}, {"month", month}, {"day", day}, {"rev", rev}}},
                       {"encoderOpen", h->encState != nullptr},
                       {"decoderOpen", h->decState != nullptr}};
    out.text += line("chip      %s", host.describe().c_str());
    out.text += line("identity  ChipId %s, revision %u (date 20%02X-%02X-%02X)", hex(id, 8).c_str(),
                     static_cast<unsigned>(rev), static_cast<unsigned>(year), static_cast<unsigned>(month),
                     static_cast<unsigned>(day));
    out.text += line("contexts  encoder %s, decoder %s", h->encState ? "open" : "closed",
                     h->decState ? "open" : "closed");
}

void traffic(Host &host, Output &out)
{
    host.stop();
    const Traffic t = host.traffic();
    out.doc["traffic"] = {{"reads", t.reads},       {"writes", t.writes},     {"streamSelections", t.selections},
                          {"sharedMemory", t.shm},   {"logLines", t.logLines}, {"seconds", t.seconds}};
    out.text += line("\ntraffic   %zu reads, %zu writes, %zu stream selections, %zu shared-memory calls, %.3f ms",
                     t.reads, t.writes, t.selections, t.shm, t.seconds * 1e3);
}

}  // namespace

void openContexts(Host &host)
{
    QV_CSL_HANDLE *h = host.handle();
    check("QV_CSL_ENC_init", QV_CSL_ENC_init(h, 0, 1, 0));
    check("QV_CSL_DEC_init", QV_CSL_DEC_init(h, 0, 1));
}

void report(Host &host, Output &out)
{
    identity(host, out);
    traffic(host, out);
}

}  // namespace veltctl

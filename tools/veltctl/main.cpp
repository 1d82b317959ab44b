// veltctl: brings a VELT chip up, inspects it and debugs it, on a simulated
// chip (fresh for each run, or kept between processes with --chip NAME) or on
// a board (--board WINDOW). Every subcommand goes through the library's own
// functions; the tool's host layer (host.cpp) records the traffic.
//
// Exit status: 0 done; 1 a library call or the chip failed; 2 a bad option or
// value (nothing was done to the chip).
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <velt/sim.h>

#include "veltctl/manual.h"
#include "veltctl/run.h"

namespace veltctl {
namespace {

std::string usageOf(const CLI::App &app)
{
    std::string text;
    const CLI::App *shown = &app;
    for (const CLI::App *sub : app.get_subcommands()) shown = sub;
    text = shown->help();
    return text;
}

// The line after a usage error: where the whole usage is.
std::string seeHelp(const CLI::App &app)
{
    const auto subs = app.get_subcommands();
    return "see `veltctl " + (subs.empty() ? std::string() : subs.back()->get_name() + " ") + "--help`\n";
}

}  // namespace

int main(int argc, char **argv)
{
    CLI::App app{"veltctl: brings a VELT chip up, inspects it and debugs it.\n"
                 "Without --chip or --board every run has a fresh simulated chip."};
    app.name("veltctl");
    app.footer("Exit status: 0 done; 1 a library call or the chip failed; 2 a bad option or value "
               "(nothing was done to the chip).");
    app.require_subcommand(1, 1);
    app.fallthrough();

    Run run;
    GlobalOptions &g = run.options;
    app.set_version_flag("--version", "veltctl " VELTCTL_VERSION ", built with libveltcsl " VELTCTL_VERSION,
                         "print the tool's and the library's version");
    app.add_option("--chip", g.chip,
                   "a simulated chip kept in shared memory between runs (1 to 64 letters, digits, '_', '-', '.'; "
                   "only up and chip --create make one); with --board, the name of the board's shared blocks")
        ->check(CLI::Validator(
            [](std::string &name) {
                return velt::sim::PersistentChip::validName(name)
                           ? std::string()
                           : "bad chip name \"" + name + "\": use 1 to 64 letters, digits, '_', '-' or '.'";
            },
            "NAME"));
    app.add_option("--board", g.board,
                   "a real chip through the board platform: uio:/dev/uioN, pci:DDDD:BB:DD.F, mem:0xBASE or "
                   "file:PATH (up to 256 characters)")
        ->check(kNonEmpty);
    app.add_flag("--force", g.force, "with --board: run every command even when the board's ChipId is not a VELT chip's");
    app.add_flag("--yes", g.yes, "with --board: run a command that resets or reconfigures the chip (up) without asking");
    app.add_flag("--trace", g.trace, "print every host call of the command after its output");
    app.add_flag("--json", g.json, "print the output as one JSON document");

    Commands cmds(app);
    addChipCommands(cmds);
    addRegisterCommands(cmds);
    addStreamCommands(cmds);
    addPortCommands(cmds);
    addOsdCommands(cmds);
    addSnapshotCommands(cmds);
    addServiceCommands(cmds);

    if (std::optional<int> written = writeReference(app, argc, argv, std::cout)) return *written;
    try {
        app.parse(argc, argv);
        if (!g.board.empty() && g.board.size() > 256) throw UsageError("--board: the window name is too long");
        if (const Runner *chosen = cmds.chosen()) return (*chosen)(run);
    } catch (const CLI::CallForHelp &) {
        std::cout << usageOf(app);
        return 0;
    } catch (const CLI::CallForAllHelp &) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion &e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError &e) {
        std::string message = e.what();
        const std::vector<std::string> extra = app.remaining();
        if (app.get_subcommands().empty() && !extra.empty()) message = "unknown subcommand: " + extra.front();
        std::fprintf(stderr, "veltctl: %s\n%s", message.c_str(), seeHelp(app).c_str());
        return 2;
    } catch (const UsageError &e) {
        std::fprintf(stderr, "veltctl: %s\n%s", e.what(), seeHelp(app).c_str());
        return 2;
    }
    return 0;
}

}  // namespace veltctl

int main(int argc, char **argv) { return veltctl::main(argc, argv); }

// How a subcommand runs: the values it was given, the chip it runs on, the
// output it prints, and the table of subcommands that main walks. Each
// command family registers its subcommands and options in that table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "veltctl/command.h"

namespace veltctl {

// A bad value found after parsing: reported like a parse error.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A number as users type it: decimal, or hexadecimal after 0x; a leading 0
// is decimal, never octal. Null with the reason in *error otherwise.
std::optional<std::uint32_t> numberOf(const std::string &text, std::string *error);
// The same, a UsageError naming what when it is no number.
std::uint32_t parseNumber(const std::string &text, const std::string &what);

// Validators of the command line: a number as numberOf takes it (rewritten
// in decimal for CLI11), and a value that is not empty.
extern const CLI::Validator kNumber;
extern const CLI::Validator kNonEmpty;

// The STREAM argument of encode, decode and osd: 0 to 31.
void addStream(CLI::App *cmd, std::uint32_t &stream, const char *what);

struct Run {
    GlobalOptions options;
    std::uint32_t inputPorts = 0;  // bit p: up makes port p of a simulated chip an input port
    std::uint32_t watch = 0;       // --watch SECONDS of a command that only shows; 0: it runs once
};

// The longest wait between two rounds of --watch, in seconds.
inline constexpr std::uint32_t kMaxWatchSeconds = 3600;

void print(const GlobalOptions &options, const Output &out, const Host *host);

// Whether a command only shows what the chip holds (it then writes nothing
// but its own stream selections, and puts back the selection it found) or
// changes the chip.
enum class Mode { Shows, Changes };

// Opens the chip, runs the command with the traffic recorded, prints, and
// closes the chip (a kept chip keeps what was done, also after a failure).
// A command that only shows, given --watch SECONDS, runs in rounds SECONDS
// apart, each on the chip opened afresh (a board's lock is held during a
// round, not between rounds), each printed with what changed since the
// last one marked, until SIGINT or SIGTERM ends it after the round in
// progress (exit 0); a failing round ends it with that round's status.
int onChip(const Run &run, Mode mode, const std::function<void(Host &, Output &)> &command);

// Whether a command that resets or reconfigures the chip (what: "up resets
// ...") may run: always on a simulated chip; on a board with --yes, or when
// the user answers y on a terminal. Says why when not.
bool confirmed(const Run &run, const std::string &what);

// Prints "veltctl: what" and returns exit status 1.
int failed(const std::string &what);

// The subcommands: each family adds its own, declaring the options on the
// subcommand add returns; main runs the one chosen.
using Runner = std::function<int(Run)>;

class Commands {
public:
    explicit Commands(CLI::App &app) : app_(app) {}
    CLI::App *add(const char *name, const char *help, Runner run);
    // A subcommand that only shows and takes --watch SECONDS.
    CLI::App *addWatchable(const char *name, const char *help, Runner run);
    // The chosen subcommand's runner; null when none was chosen.
    const Runner *chosen() const;

private:
    CLI::App &app_;
    std::vector<std::pair<CLI::App *, Runner>> entries_;
};

void addChipCommands(Commands &cmds);      // up, status, chip
void addRegisterCommands(Commands &cmds);  // regs, read, write
void addStreamCommands(Commands &cmds);    // encode, decode, errors
void addPortCommands(Commands &cmds);      // port, presets
void addOsdCommands(Commands &cmds);       // osd, font
void addSnapshotCommands(Commands &cmds);  // save, diff, load
void addServiceCommands(Commands &cmds);   // gpio, irq, fifo, led

}  // namespace veltctl

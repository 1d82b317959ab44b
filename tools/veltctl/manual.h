// The tool's manual page and bash completion, written from its own command
// line description (the CLI11 app tree), so that neither can drift from the
// options the tool really takes.
#pragma once

#include <iosfwd>
#include <optional>

namespace CLI {
class App;
}

namespace veltctl {

// Answers the two command lines that ask for them, `PROGRAM --help-man` (the
// manual page, roff) and `PROGRAM --completion bash` (a bash completion
// script), by writing to out; gives the exit status. Any other command line:
// nullopt, nothing written.
std::optional<int> writeReference(const CLI::App &app, int argc, char **argv, std::ostream &out);

}  // namespace veltctl

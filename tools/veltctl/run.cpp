#include "veltctl/run.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace veltctl {

using nlohmann::json;

std::optional<std::uint32_t> numberOf(const std::string &text, std::string *error)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char *allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (text.empty()) {
        *error = "an empty value is not a number";
        return std::nullopt;
    }
    if (digits.find_first_not_of(allowed) != std::string::npos) {
        *error = "\"" + text + "\" is not a number";
        return std::nullopt;
    }
    const std::size_t first = digits.find_first_not_of('0');
    const unsigned long long v = first == std::string::npos || digits.size() - first > 10
                                     ? (first == std::string::npos ? 0ull : ~0ull)
                                     : std::strtoull(digits.c_str() + first, nullptr, hex ? 16 : 10);
    if (v > 0xFFFFFFFFull) {
        *error = "\"" + text + "\" is not a 32-bit number";
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

std::uint32_t parseNumber(const std::string &text, const std::string &what)
{
    std::string error;
    const std::optional<std::uint32_t> v = numberOf(text, &error);
    if (!v) throw UsageError(what + ": " + error);
    return *v;
}

const CLI::Validator kNumber(
    [](std::string &text) {
        std::string error;
        const std::optional<std::uint32_t> v = numberOf(text, &error);
        if (v) text = std::to_string(*v);
        return v ? std::string() : error;
    },
    "NUMBER");

const CLI::Validator kNonEmpty([](std::string &text) { return text.empty() ? "an empty value" : std::string(); },
                               "");

void print(const GlobalOptions &options, Output &out, const Host *host)
{
    if (options.json) {
        if (options.trace && host) {
            json lines = json::array();
            for (const velt::sim::Event &e : host->events()) lines.push_back(velt::sim::Trace::format(e));
            out.doc["trace"] = lines;
        }
        std::cout << out.doc.dump(2) << "\n";
    } else {
        std::cout << out.text;
        if (options.trace && host) std::cout << "\nhost traffic:\n" << host->traceText();
    }
    std::cout.flush();
}

int onChip(const Run &run, Mode mode, const std::function<void(Host &, Output &)> &command)
{
    std::optional<Host> host;
    try {
        host.emplace(run.options, run.inputPorts);
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        return 1;
    }
    Output out;
    int rc = 0;
    host->start();
    try {
        command(*host, out);
        if (mode == Mode::Shows) host->restoreSelection();
    } catch (const LibraryError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    }
    host->stop();
    if (rc == 0 || run.options.trace) print(run.options, out, &*host);
    try {
        host->finish(!(mode == Mode::Shows && rc == 0));  // a look that ended as it began leaves nothing to keep
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    }
    return rc;
}

bool confirmed(const Run &run, const std::string &what)
{
    if (run.options.board.empty() || run.options.yes) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) {
        failed(what + " the chip on the board " + run.options.board +
               ": give --yes to run it where nobody can be asked");
        return false;
    }
    std::fprintf(stderr, "veltctl: %s the chip on the board %s. Go on? [y/N] ", what.c_str(),
                 run.options.board.c_str());
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes") return true;
    failed("not confirmed: nothing was done");
    return false;
}

int failed(const std::string &what)
{
    std::fprintf(stderr, "veltctl: %s\n", what.c_str());
    return 1;
}

void addStream(CLI::App *cmd, std::uint32_t &stream, const char *what)
{
    cmd->add_option("STREAM", stream, what)->required()->transform(kNumber)->check(CLI::Range(0, 31));
}

CLI::App *Commands::add(const char *name, const char *help, Runner run)
{
    CLI::App *sub = app_.add_subcommand(name, help);
    entries_.emplace_back(sub, std::move(run));
    return sub;
}

const Runner *Commands::chosen() const
{
    for (const auto &[sub, run] : entries_)
        if (*sub) return &run;
    return nullptr;
}

}  // namespace veltctl

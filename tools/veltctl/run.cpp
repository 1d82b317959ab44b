/*
 * Runs a subcommand's callback against the chip and prints what it put in an Output, once or in
 * repeated rounds, and holds the table that maps parsed subcommands to their runners. A runner
 * calls onChip, which goes through once directly or through watch, which calls once for each
 * round. There the command fills the Output first and a show callback prints it afterwards,
 * through emit, as text or JSON. Output goes to stdout while errors and questions go to stderr, so
 * redirected output stays parseable. Numbers on the command line pass through numberOf, which
 * takes the whole text or refuses it.
 */
#include "veltctl/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <set>
#include <string>

namespace veltctl {

using nlohmann::json;

std::optional<std::uint32_t> numberOf(const std::string &text, std::string *error)
{
    // Needs at least one digit after the prefix: a bare "0x" counts as decimal text and is then
    // refused for its x.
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
    // Leading zeros are skipped before the length is judged, so "0000000000012" is 12. More than
    // ten digits after them cannot fit 32 bits in either base and become ~0, which the check below
    // refuses. Ten digits or fewer cannot overflow strtoull, so 4294967296 is parsed exactly and
    // refused there too. Text of zeros alone has no first digit and gives 0.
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
        // CLI11 takes an empty string as success. The rewrite lets later checks and the conversion
        // see plain decimal: "0x1F" becomes "31".
        if (v) text = std::to_string(*v);
        return v ? std::string() : error;
    },
    "NUMBER");

const CLI::Validator kNonEmpty([](std::string &text) { return text.empty() ? "an empty value" : std::string(); },
                               "");

namespace {

// The output as text, or as JSON indented by indent (-1: on one line), with
// the host's trace after it when --trace.
void emit(const GlobalOptions &options, json doc, const std::string &text, const Host *host, int indent)
{
    if (options.json) {
        if (options.trace && host) {
            json lines = json::array();
            for (const velt::sim::Event &e : host->events()) lines.push_back(velt::sim::Trace::format(e));
            doc["trace"] = lines;
        }
        std::cout << doc.dump(indent) << "\n";
    } else {
        std::cout << text;
        if (options.trace && host) std::cout << "\nhost traffic:\n" << host->traceText();
    }
    // Under --watch the process goes on to wait after this, so without the flush a reader on a
    // pipe could get a round late.
    std::cout.flush();
}

// One run of the command on the chip, opened for it and closed after it;
// show prints the output (the host gives the trace).
int once(const Run &run, Mode mode, const std::function<void(Host &, Output &)> &command, Output &out,
         const std::function<void(const Host &)> &show)
{
    // Held in an optional so that a failure to open is caught apart from the command's own:
    // nothing was run, so nothing is shown or finished.
    std::optional<Host> host;
    try {
        host.emplace(run.options, run.inputPorts);
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        return 1;
    }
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
    // A failed command prints its output only with --trace, where the traffic up to the failure is
    // of use.
    if (rc == 0 || run.options.trace) show(*host);
    try {
        // The argument is false only for a Shows command that succeeded; a change, or a look that
        // failed, passes true. A failure here turns the status to 1 even though the output is
        // already printed.
        host->finish(!(mode == Mode::Shows && rc == 0));  // a look that ended as it began leaves nothing to keep
    } catch (const ToolError &e) {
        std::fprintf(stderr, "veltctl: %s\n", e.what());
        rc = 1;
    }
    return rc;
}

// What a report says of the tool's own round rather than of the chip (the
// host calls it took and their time): never counted as a change.
const std::set<std::string> kOfTheRound = {"/traffic"};

// Waits the seconds out; true when SIGINT or SIGTERM (held back by the
// caller) came first or while the round ran.
bool interrupted(const sigset_t &stop, std::uint32_t seconds)
{
    using Clock = std::chrono::steady_clock;
    // A fixed deadline on the steady clock: a wait cut short by another signal resumes with the
    // time left, and setting the system clock does not change its length.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        // Whole seconds and the remainder: 1500000000 ns left gives 1 s and 500000000 ns.
        const timespec wait{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        // Takes a pending signal off the queue, so one that arrived during the round returns at
        // once.
        if (sigtimedwait(&stop, nullptr, &wait) > 0) return true;
        if (errno == EAGAIN) return false;  // else another signal woke the wait: wait on
    }
}

// Called from the second round on, so round - 1 names a real round: one change in round 3 reads ":
// 1 value changed since round 2".
std::string changeCount(std::size_t n, std::uint32_t round)
{
    const std::string since = " since round " + std::to_string(round - 1);
    if (!n) return ": nothing changed" + since;
    return ": " + std::to_string(n) + (n == 1 ? " value" : " values") + " changed" + since;
}

int watch(const Run &run, const std::function<void(Host &, Output &)> &command)
{
    // Held back while a round runs, so that a round always ends whole (with
    // the stream selection put back) before the watch does.
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, &before);
    std::optional<Output> last;
    int rc = 0;
    for (std::uint32_t round = 1; rc == 0; ++round) {
        Output out;
        rc = once(run, Mode::Shows, command, out, [&](const Host &host) {
            // The first round has nothing to compare with, so its list is empty and its heading
            // carries no count.
            const std::vector<std::string> changed = last ? out.changedSince(*last, kOfTheRound)
                                                          : std::vector<std::string>();
            json doc = out.json();
            doc["watch"] = {{"round", round}, {"seconds", run.watch}, {"changed", changed}};
            const std::string head = "round " + std::to_string(round) + " (every " + std::to_string(run.watch) +
                                     " s)" + (last ? changeCount(changed.size(), round) : std::string()) + "\n";
            std::string text = head + out.marked(changed);
            for (const std::string &place : out.gone(changed))
                text += "* gone since round " + std::to_string(round - 1) + ": " + place + "\n";
            emit(run.options, std::move(doc), text, &host, -1);
        });
        // Moved only after once has returned, because the show callback still reads out and
        // compares it with the previous round.
        last = std::move(out);
        // A failed round skips the wait, and the loop condition then ends the watch with that
        // round's status.
        if (rc == 0 && interrupted(stop, run.watch)) break;
    }
    // The signal that ended the wait was already taken by sigtimedwait, so unblocking does not
    // deliver it again and the watch can return 0.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return rc;
}

}  // namespace

void print(const GlobalOptions &options, const Output &out, const Host *host)
{
    emit(options, out.json(), out.plain(), host, 2);
}

int onChip(const Run &run, Mode mode, const std::function<void(Host &, Output &)> &command)
{
    if (mode == Mode::Shows && run.watch) return watch(run, command);
    Output out;
    // The lambda holds out by reference: once fills that same object before it calls show.
    return once(run, mode, command, out, [&](const Host &host) { print(run.options, out, &host); });
}

bool confirmed(const Run &run, const std::string &what)
{
    if (run.options.board.empty() || run.options.yes) return true;
    // Both ends of the dialogue must be a terminal: the question goes to stderr and the answer
    // comes from stdin. Stdout may be redirected.
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) {
        failed(what + " the chip on the board " + run.options.board +
               ": give --yes to run it where nobody can be asked");
        return false;
    }
    std::fprintf(stderr, "veltctl: %s the chip on the board %s. Go on? [y/N] ", what.c_str(),
                 run.options.board.c_str());
    std::string answer;
    // At end of input the answer stays empty, which counts as no, as does anything but y, Y or
    // yes.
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
    // The transform has to run before the range check, which would otherwise meet hexadecimal
    // text.
    cmd->add_option("STREAM", stream, what)->required()->transform(kNumber)->check(CLI::Range(0, 31));
}

CLI::App *Commands::add(const char *name, const char *help, Runner run)
{
    CLI::App *sub = app_.add_subcommand(name, help);
    entries_.emplace_back(sub, std::move(run));
    return sub;
}

CLI::App *Commands::addWatchable(const char *name, const char *help, Runner run)
{
    // CLI11 writes the option's value during parsing, after this function has returned, so the
    // number lives on the heap and the stored runner shares ownership of it. It stays 0 without
    // --watch; a typed 0 is refused by the range below, so 0 can only mean a single run.
    auto seconds = std::make_shared<std::uint32_t>(0);
    CLI::App *sub = add(name, help, [seconds, shows = std::move(run)](Run r) {
        r.watch = *seconds;
        return shows(std::move(r));
    });
    sub->add_option("--watch", *seconds,
                    "repeat every SECONDS (1 to " + std::to_string(kMaxWatchSeconds) +
                        ") until Ctrl-C or SIGTERM, which end it after the round in progress; the text marks "
                        "with * each line whose values changed since the last round, the JSON is one document "
                        "a line with the changed values' JSON pointers under watch.changed")
        ->transform(kNumber)
        ->check(CLI::Range(1u, kMaxWatchSeconds))
        ->type_name("SECONDS");
    return sub;
}

// A parsed CLI::App converts to true. The pointer goes into entries_, so adding another subcommand
// may invalidate it: call this once the table is complete and the command line parsed.
const Runner *Commands::chosen() const
{
    for (const auto &[sub, run] : entries_)
        if (*sub) return &run;
    return nullptr;
}

}  // namespace veltctl

// Walks any CLI::App: its description, options and subcommands, at every
// depth, in the order they were added. The help option of a subcommand is
// left out (every command has one; the page says so once).
#include "veltctl/manual.h"

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace veltctl {
namespace {

std::vector<const CLI::App *> subcommandsOf(const CLI::App &app)
{
    // The overload with a filter lists the declared subcommands; without one CLI11 gives the
    // parsed ones, and main asks for the reference before it parses.
    return app.get_subcommands([](const CLI::App *) { return true; });
}

std::vector<const CLI::Option *> optionsOf(const CLI::App &app, bool withHelp)
{
    // CLI11 hides an option with an empty group from its help, so it is left out here too.
    return app.get_options([&](const CLI::Option *o) {
        return !o->get_group().empty() && (withHelp || o != app.get_help_ptr());
    });
}

// Text as roff reads it: backslashes and hyphens escaped, no line starting
// with a control character.
std::string roff(const std::string &text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // A leading dot or apostrophe would make roff take the line as a request. The zero-width
        // \& in front keeps it text: ".x" becomes "\&.x".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        lineStart = c == '\n';
    }
    return out;
}

// "veltctl up": the names from the top down to this command.
std::string commandPath(const CLI::App &app)
{
    const CLI::App *parent = app.get_parent();
    return parent ? commandPath(*parent) + " " + app.get_name() : app.get_name();
}

// "-h, --help" or "--port PORT" or "STREAM", as on the command line.
std::string optionLabel(const CLI::Option &o)
{
    // A positional has no dashed names, so its own name is the whole label, in italics like a
    // value.
    if (!o.nonpositional()) return "\\fI" + roff(o.get_name(true)) + "\\fR";
    std::string label;
    for (const std::string &s : o.get_snames()) label += (label.empty() ? "" : ", ") + ("\\fB\\-" + roff(s) + "\\fR");
    for (const std::string &l : o.get_lnames())
        label += (label.empty() ? "" : ", ") + ("\\fB\\-\\-" + roff(l) + "\\fR");
    // A flag expects a minimum of zero values, so it gets no value name after it.
    if (o.get_expected_min() > 0 && !o.get_type_name().empty()) label += " \\fI" + roff(o.get_type_name()) + "\\fR";
    return label;
}

void writeOptions(std::ostream &out, const std::vector<const CLI::Option *> &options)
{
    for (const CLI::Option *o : options) {
        out << ".TP\n" << optionLabel(*o) << "\n" << roff(o->get_description());
        if (o->get_required()) out << " (required)";
        out << "\n";
    }
}

void writeCommand(std::ostream &out, const CLI::App &app)
{
    std::string usage = roff(commandPath(app));
    // Positionals belong in the heading because their place on the command line matters; dashed
    // options appear just in the list below it.
    for (const CLI::Option *o : optionsOf(app, false))
        if (!o->nonpositional()) usage += " " + optionLabel(*o);
    out << ".SS \"" << usage << "\"\n" << roff(app.get_description()) << "\n";
    writeOptions(out, optionsOf(app, false));
    // Depth first: a command's own subcommands are written before its next sibling.
    for (const CLI::App *sub : subcommandsOf(app)) writeCommand(out, *sub);
}

// The footer's paragraphs: one that starts with "Title: " becomes the
// section TITLE (as "Exit status: ..." becomes EXIT STATUS), any other NOTES.
void writeFooter(std::ostream &out, const std::string &footer)
{
    std::size_t at = 0;
    while (at < footer.size()) {
        std::size_t end = footer.find("\n\n", at);
        if (end == std::string::npos) end = footer.size();
        std::string paragraph = footer.substr(at, end - at), title = "NOTES";
        // Steps over the blank line between paragraphs. After the last paragraph this lands past
        // the end of the footer, which ends the loop.
        at = end + 2;
        const std::size_t colon = paragraph.find(": ");
        // The text before the first ": " is a title if it holds nothing but letters and spaces,
        // that is, if the first other character is the colon itself. In "Exit status: 0 done" both
        // positions are 11, so the title is EXIT STATUS and 13 characters are erased, leaving "0
        // done".
        if (colon != std::string::npos && paragraph.find_first_not_of(
                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") >= colon) {
            title.clear();
            for (char c : paragraph.substr(0, colon))
                title += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            paragraph.erase(0, colon + 2);
        }
        // Extra blank lines in the footer can leave a paragraph of bare whitespace, which would
        // make an empty section.
        if (paragraph.find_first_not_of(" \n") == std::string::npos) continue;
        out << ".SH " << title << "\n" << roff(paragraph) << "\n";
    }
}

void writeManual(std::ostream &out, const CLI::App &app)
{
    const std::string name = app.get_name();
    std::string description = app.get_description();
    // The NAME section prints the name itself, so a leading "veltctl: " in the description would
    // show it twice.
    if (description.rfind(name + ": ", 0) == 0) description.erase(0, name.size() + 2);
    // The summary runs to the first period or newline, or takes the whole description when there
    // is neither.
    const std::string summary = description.substr(0, description.find_first_of(".\n"));
    std::string upper;
    for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);

    out << ".TH " << upper << " 1 \"\" \"" << roff(name) << "\" \"User Commands\"\n"
        << ".SH NAME\n" << roff(name) << " \\- " << roff(summary) << "\n"
        << ".SH SYNOPSIS\n.B " << roff(name) << "\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fICOMMAND OPTIONS\\fR]\n"
        << ".SH DESCRIPTION\n" << roff(description) << "\n"
        << ".PP\nEvery command also takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR for its own options; the options "
           "below may come before or after the command.\n"
        << ".SH OPTIONS\n";
    // The top level lists its help option; writeCommand leaves it out for the subcommands.
    writeOptions(out, optionsOf(app, true));
    out << ".SH COMMANDS\n";
    for (const CLI::App *sub : subcommandsOf(app)) writeCommand(out, *sub);
    writeFooter(out, app.get_footer());
}

// Bash: the command path so far picks the words offered; an option that takes
// a value offers nothing, so that bash completes a file name. Options of a
// parent command reach a subcommand that falls through to it.
struct Completion {
    // Pieces of the script, filled in one walk of the tree: the known command paths joined by '|',
    // the case arms that return after an option with a value, and the arms that set the words on
    // offer.
    std::string paths, valueOptions, cases;
};

void collectCompletion(const CLI::App &app, const std::string &path, const std::vector<std::string> &inherited,
                       const std::vector<std::string> &inheritedValues, Completion &c)
{
    const bool through = app.get_fallthrough();
    std::vector<std::string> names, passed, passedValues;
    // Without fallthrough CLI11 does not hand an unknown option up to the parent, so the inherited
    // names are dropped here, for this command and for those below it.
    if (through) passed = inherited, passedValues = inheritedValues;
    for (const CLI::Option *o : optionsOf(app, true)) {
        std::vector<std::string> own;
        for (const std::string &s : o->get_snames()) own.push_back("-" + s);
        for (const std::string &l : o->get_lnames()) own.push_back("--" + l);
        for (const std::string &n : own) {
            names.push_back(n);
            // Each command has a help option of its own, so passing this one down would offer it
            // twice.
            if (o != app.get_help_ptr()) passed.push_back(n);
            if (o->get_expected_min() > 0) passedValues.push_back(n);
        }
    }
    std::string words;
    for (const CLI::App *sub : subcommandsOf(app)) words += sub->get_name() + " ";
    for (const std::string &n : names) words += n + " ";
    if (through)
        for (const std::string &n : inherited) words += n + " ";
    if (!words.empty()) words.pop_back();
    // A path is "" at the top and "/up" for the command up. The arm is quoted so that the empty
    // path is still a valid pattern.
    c.cases += "        '" + path + "') words='" + words + "' ;;\n";
    // The key is the path, a space and the option, the same form as "$path $prev" in the script. A
    // top-level --chip gives ' --chip', and '/up --chip' as well if up falls through.
    for (const std::string &n : passedValues) c.valueOptions += "        '" + path + " " + n + "') return ;;\n";
    for (const CLI::App *sub : subcommandsOf(app)) {
        const std::string subPath = path + "/" + sub->get_name();
        c.paths += (c.paths.empty() ? "" : "|") + ("'" + subPath + "'");
        collectCompletion(*sub, subPath, passed, passedValues, c);
    }
}

void writeBashCompletion(std::ostream &out, const CLI::App &app)
{
    Completion c;
    collectCompletion(app, "", {}, {}, c);
    std::string function = "_";
    // A character that is no letter or digit, such as '-', becomes '_' to keep the shell
    // function's name plain.
    for (char ch : app.get_name()) function += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    // The script first walks the words before the cursor, extending path when "$path/word" is a
    // known command; other words leave it as it was. After an option that takes a value it returns
    // with COMPREPLY empty, and "-o default" then makes bash complete file names. Otherwise
    // compgen filters the words for that path by what is typed. With no subcommands '/' stands in
    // as the pattern, since a case arm cannot be empty.
    out << "# bash completion for " << app.get_name() << ", written by " << app.get_name()
        << " --completion bash\n"
        << function << "()\n{\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path= words= i\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        case \"$path/${COMP_WORDS[i]}\" in\n"
        << "        " << (c.paths.empty() ? "'/'" : c.paths) << ") path=$path/${COMP_WORDS[i]} ;;\n"
        << "        esac\n    done\n    COMPREPLY=()\n"
        << "    case \"$path $prev\" in\n" << c.valueOptions << "    esac\n"
        << "    case $path in\n" << c.cases << "    esac\n"
        << "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n}\n"
        << "complete -o default -F " << function << " " << app.get_name() << "\n";
}

}  // namespace

std::optional<int> writeReference(const CLI::App &app, int argc, char **argv, std::ostream &out)
{
    // The argument count must match exactly, so the same word with anything after it goes on to
    // the normal parser.
    if (argc == 2 && std::strcmp(argv[1], "--help-man") == 0) {
        writeManual(out, app);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--completion") == 0 && std::strcmp(argv[2], "bash") == 0) {
        writeBashCompletion(out, app);
        return 0;
    }
    return std::nullopt;
}

}  // namespace veltctl

/*
 * Keeps a command's printed text tied to its JSON document, so that two outputs can be compared by
 * value and the difference shown in the text. As text is shown, the lines it takes are stored with
 * the JSON pointer of the value they show. changedSince compares two documents and gives the
 * pointers that differ; marked turns these into starred lines, and gone finds the places that have
 * left the document.
 */
#include "veltctl/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace veltctl {


namespace {

// Whether path is prefix itself or a value inside it.
bool within(const std::string &path, const std::string &prefix)
{
    // The '/' test stops at whole keys: "/ports/10" is not inside "/ports/1", but "/ports/1/name"
    // is.
    return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

}  // namespace

std::string Output::print(const char *fmt, ...)
{
    va_list args, again;
    va_start(args, fmt);
    // The first vsnprintf, which measures the length, uses up args; the second needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

std::string Output::pathOf(const std::string &key) const
{
    // A JSON pointer: '~' and '/' in a key are written ~0 and ~1.
    std::string path = paths_.empty() ? std::string() : paths_.back();
    path += '/';
    for (char c : key) path += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return path;
}

void Output::show(std::string path, const std::string &more)
{
    const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t lead = std::min(more.find_first_not_of('\n'), more.size());
    const std::size_t body = more.empty() || more.back() != '\n' ? more.size() : more.size() - 1;
    const auto breaks = [&](std::size_t from, std::size_t to) {
        return static_cast<std::size_t>(std::count(more.begin() + static_cast<long>(from),
                                                   more.begin() + static_cast<long>(std::max(from, to)), '\n'));
    };
    shown_.push_back({std::move(path), line + lead, line + lead + breaks(lead, body)});
    text += more;
}

std::vector<std::string> Output::changedSince(const Output &before, const std::set<std::string> &ignored) const
{
    const nlohmann::json now = doc.flatten(), then = before.doc.flatten();
    // A flattened document gives an empty array or object a null leaf of
    // its own: that is no value.
    const auto counts = [&](const nlohmann::json &whole, const std::string &path) {
        const nlohmann::json &v = whole.at(nlohmann::json::json_pointer(path));
        return !(v.is_structured() && v.empty()) &&
               std::none_of(ignored.begin(), ignored.end(), [&](const std::string &p) { return within(path, p); });
    };
    std::vector<std::string> changed;
    for (const auto &[path, value] : now.items())
        if (counts(doc, path) && (!then.contains(path) || then[path] != value)) changed.push_back(path);
    // The second pass finds values that disappeared; the first has already taken those in both
    // documents, so no path is listed twice.
    for (const auto &[path, value] : then.items())
        if (counts(before.doc, path) && !now.contains(path)) changed.push_back(path);
    std::sort(changed.begin(), changed.end());
    return changed;
}

std::string Output::marked(const std::vector<std::string> &changed) const
{
    std::vector<bool> mark;
    for (const Shown &s : shown_)
        for (const std::string &c : changed)
            if (within(c, s.path)) {
                // mark reaches just to the last marked line, hence the size test when it is read
                // below.
                if (mark.size() <= s.lastLine) mark.resize(s.lastLine + 1);
                std::fill(mark.begin() + static_cast<long>(s.firstLine), mark.begin() + static_cast<long>(s.lastLine) + 1,
                          true);
                break;
            }
    std::string out;
    std::size_t line = 0, from = 0;
    while (from < text.size()) {
        // A last line without a newline ends at the last character.
        const std::size_t end = std::min(text.find('\n', from), text.size() - 1);
        if (text[from] != '\n') out += line < mark.size() && mark[line] ? "* " : "  ";
        out.append(text, from, end - from + 1);
        from = end + 1;
        ++line;
    }
    return out;
}

std::vector<std::string> Output::gone(const std::vector<std::string> &changed) const
{
    std::vector<std::string> places;
    for (const std::string &path : changed) {
        // Tries ever longer prefixes and stops at the first one missing. If "/ports" remains but
        // "/ports/1/name" and "/ports/1/rate" are gone, both give "/ports/1", listed once. A path
        // still in the document adds nothing.
        for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
            const std::string place = path.substr(0, end);
            if (!doc.contains(nlohmann::json::json_pointer(place))) {
                if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
                break;
            }
            if (end == std::string::npos) break;
        }
    }
    return places;
}

}  // namespace veltctl

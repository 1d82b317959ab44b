// What a command shows, built once: every value goes through field() and
// comes out both in the JSON document (under its key, at the current place)
// and in the text (by its printf format), so the two cannot say different
// things. Labels and line ends are text alone; a value the text leaves out
// is given a null format.
//
//     out.words("port 3    ");
//     out.field("width", cfg.horRes, "%u x ");
//     out.field("height", cfg.verRes, "%u");
//     out.endLine();
//
// Nesting follows scopes: object(key) and array(key) open a member of the
// current place, item() a new object in the current array, each until the
// returned scope ends.
//
// Each value also remembers the text lines it came out on, so that a
// repeated report can mark the lines whose values changed (changedSince,
// marked).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltctl {

class Output {
public:
    // The place opened by object(), array() or item(), closed when it ends.
    class Scope {
    public:
        explicit Scope(Output &out) : out_(&out) {}
        Scope(Scope &&other) noexcept : out_(other.out_) { other.out_ = nullptr; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        Scope &operator=(Scope &&) = delete;
        ~Scope() { if (out_) out_->close(); }

    private:
        Output *out_;
    };

    // Text alone: a label, a separator.
    void words(const std::string &more) { text += more; }
    void endLine() { text += '\n'; }

    // A value under key at the current place, and in the text by fmt (one
    // printf conversion for the value, %X for hexadecimal; null: JSON only).
    template <class T>
    void field(const char *key, const T &value, const char *fmt)
    {
        place()[key] = value;
        show(pathOf(key), fmt ? shown(fmt, value) : std::string());
    }
    // A value the text shows in another unit: value x scale by fmt (seconds
    // in the JSON, milliseconds in the text).
    void scaled(const char *key, double value, double scale, const char *fmt)
    {
        place()[key] = value;
        show(pathOf(key), shown(fmt, value * scale));
    }
    // A yes/no value, kept in JSON as it is (true or false, or the chip's
    // 0 or 1), one of two words in the text.
    template <class T>
    void flag(const char *key, const T &value, const std::string &yes, const std::string &no)
    {
        place()[key] = value;
        show(pathOf(key), value ? yes : no);
    }
    // A value appended to the current array, and in the text by fmt.
    template <class T>
    void element(const T &value, const char *fmt)
    {
        nlohmann::json &list = place();
        list.push_back(value);
        show(pathOf(list.size() - 1), fmt ? shown(fmt, value) : std::string());
    }
    // A JSON value built elsewhere (a decoded register, a whole record),
    // with the text it comes with.
    void merge(const char *key, nlohmann::json value, const std::string &more)
    {
        place()[key] = std::move(value);
        show(pathOf(key), more);
    }

    [[nodiscard]] Scope object(const char *key) { return open(&place()[key], nlohmann::json::object(), pathOf(key)); }
    [[nodiscard]] Scope array(const char *key) { return open(&place()[key], nlohmann::json::array(), pathOf(key)); }
    [[nodiscard]] Scope item()
    {
        nlohmann::json &list = place();
        list.push_back(nlohmann::json::object());
        return open(&list.back(), nullptr, pathOf(list.size() - 1));
    }

    const nlohmann::json &json() const { return doc; }
    const std::string &plain() const { return text; }

    // The values (as JSON pointers to them, "/streams/0/gopSize") that
    // differ from before's, or that before had and this has not; a value
    // under a path of ignored never counts.
    std::vector<std::string> changedSince(const Output &before, const std::set<std::string> &ignored) const;
    // The text with a mark before each line that shows a value under one of
    // the changed paths ("* ", else two spaces; an empty line stays empty).
    std::string marked(const std::vector<std::string> &changed) const;
    // Of the changed paths, the places this output no longer has, each
    // named once by its outermost missing place ("/decoder/0").
    std::vector<std::string> gone(const std::vector<std::string> &changed) const;

private:
    nlohmann::json doc = nlohmann::json::object();
    std::string text;

    // Where a value went: its JSON pointer and the text lines it came out on.
    struct Shown {
        std::string path;
        std::size_t firstLine, lastLine;
    };

    // Where values go now: the innermost open scope, else the document.
    // Only the innermost place is ever appended to, so the pointers to the
    // places around it stay valid.
    nlohmann::json &place() { return open_.empty() ? doc : *open_.back(); }
    std::string pathOf(const std::string &key) const;
    std::string pathOf(std::size_t index) const { return pathOf(std::to_string(index)); }
    Scope open(nlohmann::json *at, nlohmann::json init, std::string path)
    {
        if (!init.is_null() && !at->is_structured()) *at = std::move(init);
        open_.push_back(at);
        paths_.push_back(std::move(path));
        return Scope(*this);
    }
    void close()
    {
        open_.pop_back();
        paths_.pop_back();
    }
    // Appends more to the text, remembering the lines the value at path is on.
    void show(std::string path, const std::string &more);

    static std::string shown(const char *fmt, const std::string &value) { return print(fmt, value.c_str()); }
    static std::string shown(const char *fmt, const char *value) { return print(fmt, value); }
    static std::string shown(const char *fmt, double value) { return print(fmt, value); }
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    static std::string shown(const char *fmt, T value)
    {
        // Every integer is shown as unsigned long long or long long, so the
        // format says %llu, %llX or %lld only when the type is 64 bits wide;
        // narrower values go through %u, %X or %d as unsigned or int.
        if constexpr (sizeof(T) > 4)
            return std::is_signed_v<T> ? print(fmt, static_cast<long long>(value))
                                       : print(fmt, static_cast<unsigned long long>(value));
        else if constexpr (std::is_signed_v<T>)
            return print(fmt, static_cast<int>(value));
        else
            return print(fmt, static_cast<unsigned>(value));
    }
    static std::string print(const char *fmt, ...);

    std::vector<nlohmann::json *> open_;
    std::vector<std::string> paths_;  // the JSON pointer of each open place
    std::vector<Shown> shown_;
};

}  // namespace veltctl

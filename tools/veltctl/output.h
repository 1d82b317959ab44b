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
#pragma once

#include <cstdint>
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
    // printf conversion for the value; null: JSON only).
    template <class T>
    void field(const char *key, const T &value, const char *fmt)
    {
        place()[key] = value;
        if (fmt) text += shown(fmt, value);
    }
    // A yes/no value: true or false in JSON, one of two words in the text.
    void flag(const char *key, bool value, const char *yes, const char *no)
    {
        place()[key] = value;
        text += value ? yes : no;
    }
    // A value appended to the current array, and in the text by fmt.
    template <class T>
    void element(const T &value, const char *fmt)
    {
        place().push_back(value);
        if (fmt) text += shown(fmt, value);
    }
    // A JSON value built elsewhere (a decoded register, a whole record),
    // with the text it comes with.
    void merge(const char *key, nlohmann::json value, const std::string &more)
    {
        place()[key] = std::move(value);
        text += more;
    }

    [[nodiscard]] Scope object(const char *key) { return open(&place()[key], nlohmann::json::object()); }
    [[nodiscard]] Scope array(const char *key) { return open(&place()[key], nlohmann::json::array()); }
    [[nodiscard]] Scope item()
    {
        nlohmann::json &list = place();
        list.push_back(nlohmann::json::object());
        return open(&list.back(), nullptr);
    }

    const nlohmann::json &json() const { return doc; }
    const std::string &plain() const { return text; }

    // The document and the text as they stand (while commands move to the
    // helpers above; new code uses field()).
    nlohmann::json doc = nlohmann::json::object();
    std::string text;

private:
    // Where values go now: the innermost open scope, else the document.
    // Only the innermost place is ever appended to, so the pointers to the
    // places around it stay valid.
    nlohmann::json &place() { return open_.empty() ? doc : *open_.back(); }
    Scope open(nlohmann::json *at, nlohmann::json init)
    {
        if (!init.is_null() && !at->is_structured()) *at = std::move(init);
        open_.push_back(at);
        return Scope(*this);
    }
    void close() { open_.pop_back(); }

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
};

}  // namespace veltctl

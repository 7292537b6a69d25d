// JSON text writing. The syntax tree writer is generic over the record
// descriptions of describe.hpp: one walker handles every record, so member
// order, keys and omission marks come from one table.
#include "qev/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "qev/describe.hpp"

namespace qev::json {

// ---------------------------------------------------------------- scalars

void write_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.append(esc, 6);
            }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void write_uint(std::string& out, std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void write_int(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void write_double(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    if (std::signbit(x)) {
        out.push_back('-');
        x = -x;
    }
    if (x == 0) {
        out.append("0.0");
        return;
    }
    // Shortest round-trip digits (nearest among the shortest), as d.ddde±X.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
    char digits[20];
    int n = 0;
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') digits[n++] = *p;
    int exp = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);

    if (exp >= -5 && exp <= 15) {
        if (n - 1 <= exp) {  // whole number
            out.append(digits, static_cast<std::size_t>(n));
            out.append(static_cast<std::size_t>(exp + 1 - n), '0');
            out.append(".0");
        } else if (exp >= 0) {
            out.append(digits, static_cast<std::size_t>(exp + 1));
            out.push_back('.');
            out.append(digits + exp + 1, static_cast<std::size_t>(n - exp - 1));
        } else {
            out.append("0.");
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits, static_cast<std::size_t>(n));
        }
        return;
    }
    out.push_back(digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out.push_back('e');
    out.push_back(exp >= 0 ? '+' : '-');
    write_uint(out, static_cast<std::uint64_t>(exp >= 0 ? exp : -exp));
}

// ---------------------------------------------------------------- tree writer

namespace {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_string : std::false_type {};
template <class A>
struct is_string<std::basic_string<char, std::char_traits<char>, A>> : std::true_type {};

// Enums written as their variant name.
template <class T>
constexpr const auto* enum_names() {
    if constexpr (std::is_same_v<T, TaskKind>) return &kTaskKindNames;
    else if constexpr (std::is_same_v<T, Priority>) return &kPriorityNames;
    else if constexpr (std::is_same_v<T, Spawn>) return &kSpawnNames;
    else return static_cast<const void*>(nullptr);
}
template <class T>
concept NamedEnum = std::is_enum_v<T> && !std::is_same_v<decltype(enum_names<T>()), const void*>;

// Variant enums written as a name (no payload) or {name: payload}.
template <class T>
concept NamedVariant = requires(const T& t) {
    t.v.index();
    T::names;
};

class TreeWriter {
public:
    explicit TreeWriter(std::string& out) : out_(out) {}

    template <class T>
    void value(const T& v, unsigned level) {
        if constexpr (is_string<T>::value) {
            write_string(out_, v);
        } else if constexpr (std::is_same_v<T, bool>) {
            out_.append(v ? "true" : "false");
        } else if constexpr (std::is_same_v<T, double>) {
            write_double(out_, v);
        } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
            write_int(out_, v);
        } else if constexpr (std::is_integral_v<T>) {
            write_uint(out_, v);
        } else if constexpr (NamedEnum<T>) {
            write_string(out_, (*enum_names<T>())[static_cast<std::size_t>(v)]);
        } else if constexpr (is_optional<T>::value) {
            if (v) value(*v, level);
            else out_.append("null");
        } else if constexpr (std::is_same_v<T, PairList>) {
            array(v, level, [&](const auto& kv, unsigned l) {
                out_.push_back('[');
                open_line(l + 1);
                write_string(out_, kv.first);
                out_.push_back(',');
                open_line(l + 1);
                write_string(out_, kv.second);
                open_line(l);
                out_.push_back(']');
            });
        } else if constexpr (is_vector<T>::value) {
            array(v, level, [&](const auto& e, unsigned l) { value(e, l); });
        } else if constexpr (std::is_same_v<T, Node>) {
            node(v, level);
        } else if constexpr (std::is_same_v<T, Inline>) {
            bool any = false;
            member(any, level, "kind", [&](unsigned) { write_string(out_, Inline::names[v.v.index()]); });
            std::visit([&](const auto& p) { fields(p, any, level); }, v.v);
            close_object(any, level);
        } else if constexpr (NamedVariant<T>) {
            named_variant(v, level);
        } else {
            static_assert(Described<T>, "no JSON form for this type");
            bool any = false;
            fields(v, any, level);
            close_object(any, level);
        }
    }

private:
    void open_line(unsigned level) {
        out_.push_back('\n');
        out_.append(2 * static_cast<std::size_t>(level), ' ');
    }

    template <class Vec, class F>
    void array(const Vec& v, unsigned level, F&& write_elem) {
        if (v.empty()) {
            out_.append("[]");
            return;
        }
        out_.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out_.push_back(',');
            first = false;
            open_line(level + 1);
            write_elem(e, level + 1);
        }
        open_line(level);
        out_.push_back(']');
    }

    // Writes one member of an object at `level`, opening the object first.
    template <class F>
    void member(bool& any, unsigned level, std::string_view key, F&& write_value) {
        out_.push_back(any ? ',' : '{');
        any = true;
        open_line(level + 1);
        write_string(out_, key);
        out_.append(": ");
        write_value(level + 1);
    }

    void close_object(bool any, unsigned level) {
        if (!any) {
            out_.append("{}");
            return;
        }
        open_line(level);
        out_.push_back('}');
    }

    // The members of a described record, honouring the omission marks.
    template <class T>
    void fields(const T& rec, bool& any, unsigned level) {
        for_each_field<T>([&](const auto& fd) {
            const auto& m = rec.*(fd.ptr);
            using M = std::remove_cvref_t<decltype(m)>;
            if constexpr (is_optional<M>::value) {
                if (fd.omit_if_absent() && !m) return;
            }
            if constexpr (is_vector<M>::value) {
                if (fd.omit_if_empty() && m.empty()) return;
            }
            member(any, level, fd.key, [&](unsigned l) { value(m, l); });
        });
    }

    template <class T>
    void named_variant(const T& v, unsigned level) {
        std::visit(
            [&](const auto& payload) {
                using P = std::remove_cvref_t<decltype(payload)>;
                std::string_view name = T::names[v.v.index()];
                if constexpr (std::is_same_v<P, std::monostate>) {
                    write_string(out_, name);
                } else {
                    bool any = false;
                    member(any, level, name, [&](unsigned l) { value(payload, l); });
                    close_object(any, level);
                }
            },
            v.v);
    }

    void node(const Node& n, unsigned level) {
        bool any = false;
        member(any, level, "kind", [&](unsigned) { write_string(out_, n.kind_name()); });
        n.visit(
            [&](const auto& p) {
                using P = std::remove_cvref_t<decltype(p)>;
                if constexpr (std::is_same_v<P, Spawn>) {
                    member(any, level, kSpawnNames[static_cast<std::size_t>(p)],
                           [&](unsigned) { out_.append("null"); });
                } else if constexpr (!std::is_same_v<P, Divider>) {
                    fields(p, any, level);
                }
            });
        close_object(any, level);
    }

    std::string& out_;
};

}  // namespace

void write_document(std::string& out, const Document& doc) { TreeWriter(out).value(doc, 0); }

std::string document_to_json(const Document& doc) {
    std::string out;
    out.reserve(128);
    write_document(out, doc);
    return out;
}

}  // namespace qev::json

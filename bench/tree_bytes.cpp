// qev_tree_bytes [--wrap] [--census | --by-member] [FILE]: the size of the syntax tree of
// one document, as bytes of the document's arena per byte of input.
//
// The input is FILE, else the generated benchmark document (10 MiB). With
// --wrap every heading goes one level down under a new top-level heading,
// so that the whole document is one node. With --census it also prints
// where the bytes go: per record type the count and bytes of the records in
// lists and boxes, the unused capacity of the lists, the texts copied into
// the arena (--by-member: lists by the record member holding them), and
// what is left (buffers left behind by lists that moved when
// they grew, alignment).
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>

#include "gen_doc.hpp"
#include "qev/describe.hpp"
#include "qev/lib.hpp"

namespace {

struct Tally {
    std::size_t count = 0;
    std::size_t bytes = 0;
    std::size_t slack = 0;
};

template <class T>
std::string name_of() {
    if constexpr (std::is_same_v<T, qev::Node>) return "Node";
    else if constexpr (std::is_same_v<T, qev::Inline>) return "Inline";
    else if constexpr (std::is_same_v<T, qev::Text>) return "Text";
    else if constexpr (qev::Described<T>) return std::string(qev::Describe<T>::name);
    else {
        int status = 0;
        char* plain = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : typeid(T).name();
        std::free(plain);
        return name;
    }
}

struct Census {
    std::string_view source;
    std::map<std::string, Tally> lists;  // elements of lists, by element type
    std::map<std::string, Tally> boxes;  // boxed node payloads, by type
    std::map<std::string, std::size_t> kinds;  // nodes by kind
    std::size_t copied = 0;              // text bytes outside the source
    bool by_member = false;              // lists by the member holding them, not by element

    std::string where = "Document.nodes";  // the member holding the list being visited

    // A record held in a box of its own: counted as a box, then walked.
    template <class P>
    void visit_box(const P& payload) {
        Tally& t = boxes[name_of<P>()];
        ++t.count;
        t.bytes += sizeof(P);
        visit(payload);
    }

    // A record's block of rarely set members, counted as a box when made.
    template <class T>
    void count_rare_block(const T& v) {
        bool counted = false;
        qev::for_each_field<T>([&](const auto& fd) {
            using FD = std::remove_cvref_t<decltype(fd)>;
            if constexpr (FD::kRare) {
                if (counted || !(v.*(fd.block)).get()) return;
                counted = true;
                Tally& t = boxes[name_of<typename FD::Block>()];
                ++t.count;
                t.bytes += sizeof(typename FD::Block);
            }
        });
    }

    template <class T>
    void visit(const T& v) {
        if constexpr (std::is_same_v<T, qev::Text>) {
            if (!v.empty() && !qev::Text::within(v.view(), source)) copied += v.size();
        } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                             std::is_same_v<T, std::monostate> ||
                             std::is_same_v<T, qev::Divider>) {
        } else if constexpr (qev::is_optional<T>) {
            if (v) visit(*v);
        } else if constexpr (qev::is_list<T>) {
            using E = qev::ListElement<T>;
            Tally& t = lists[by_member ? where : name_of<E>()];
            t.count += v.size();
            t.bytes += v.size() * sizeof(E);
            t.slack += (v.capacity() - v.size()) * sizeof(E);
            for (const auto& e : v) visit(e);
        } else if constexpr (requires { v.first; v.second; }) {
            visit(v.first);
            visit(v.second);
        } else if constexpr (std::is_same_v<T, qev::Node>) {
            ++kinds[std::string(v.kind_name())];
            std::visit(
                [&](const auto& slot) {
                    using S = std::remove_cvref_t<decltype(slot)>;
                    if constexpr (requires { slot.get(); }) {
                        visit_box(*slot);
                    } else {
                        visit(static_cast<const S&>(slot));
                    }
                },
                v.v);
        } else if constexpr (std::is_same_v<T, qev::Inline> || qev::NamedVariant<T>) {
            std::visit([&](const auto& alt) { visit(alt); }, v.v);
        } else if constexpr (requires { v.get(); *v; }) {  // a boxed inline piece
            if (v) visit_box(*v);
        } else {
            count_rare_block(v);
            qev::for_each_field<T>([&](const auto& fd) {
                const std::string outer = where;
                where = name_of<T>().substr(name_of<T>().rfind(' ') + 1) + "." + std::string(fd.key);
                visit(fd.get(v));
                where = outer;
            });
        }
    }
};

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One more '#' before every heading, under a new top-level heading.
std::string wrapped(const std::string& doc) {
    std::string out = "# Everything\n";
    out.reserve(doc.size() + doc.size() / 64);
    std::size_t at = 0;
    while (at < doc.size()) {
        std::size_t nl = doc.find('\n', at);
        nl = nl == std::string::npos ? doc.size() : nl + 1;
        if (doc[at] == '#') out += '#';
        out.append(doc, at, nl - at);
        at = nl;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool wrap = false, census = false, by_member = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--wrap")) wrap = true;
        else if (!std::strcmp(argv[i], "--census")) census = true;
        else if (!std::strcmp(argv[i], "--by-member")) census = by_member = true;
        else path = argv[i];
    }
    std::string doc = path ? read_file(path) : qev_bench::generate_document(std::size_t{10} << 20);
    if (wrap) doc = wrapped(doc);
    auto parsed = qev_core::parse_source_borrowed(qev::Borrowed(doc));
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().display().c_str());
        return 1;
    }
    const qev::Document& d = parsed.value();
    const double in = static_cast<double>(doc.size());
    const std::size_t used = d.arena().used();
    std::printf("input %zu bytes, tree %zu bytes (arena reserved %zu): %.2f tree bytes per input byte\n",
                doc.size(), used, d.arena().reserved(), static_cast<double>(used) / in);
    if (!census) return 0;

    Census c{d.source(), {}, {}, {}, 0, by_member};
    c.visit(d);
    std::size_t live = c.copied, slack = 0;
    std::printf("\n%-34s %10s %6s %12s %12s\n", "in lists", "count", "size", "bytes", "slack");
    for (const auto& [name, t] : c.lists) {
        std::printf("%-34s %10zu %6zu %12zu %12zu\n", name.c_str(), t.count,
                    t.count ? t.bytes / t.count : 0, t.bytes, t.slack);
        live += t.bytes;
        slack += t.slack;
    }
    std::printf("\n%-34s %10s %6s %12s\n", "boxed", "count", "size", "bytes");
    for (const auto& [name, t] : c.boxes) {
        std::printf("%-34s %10zu %6zu %12zu\n", name.c_str(), t.count, t.bytes / t.count, t.bytes);
        live += t.bytes;
    }
    std::printf("\n%-34s %10s\n", "nodes by kind", "count");
    for (const auto& [name, n] : c.kinds) std::printf("%-34s %10zu\n", name.c_str(), n);
    std::printf("\nrecords and copied texts %zu (copied texts %zu), list slack %zu, "
                "dead buffers and padding %zu; per input byte %.2f + %.2f + %.2f\n",
                live, c.copied, slack, used - live - slack, static_cast<double>(live) / in,
                static_cast<double>(slack) / in, static_cast<double>(used - live - slack) / in);
    return 0;
}

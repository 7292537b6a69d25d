// The check of a whole document's ownership in checked builds: every list and
// boxed record below its nodes lies in its arena, and every text in its arena,
// in the source it holds or borrows, or in static storage (a literal).
//
// The containers check what they can see as they change (containers.hpp); a
// text carries no owner, and a list element can be assigned in place, so
// what was mixed in that way is found here, when a document is read whole
// (the library root's entries that take a Document call it). Without
// QEV_CHECKED the check compiles to nothing.
#pragma once

#include <string_view>
#include <type_traits>
#include <variant>

#include "qev/containers.hpp"
#include "qev/describe.hpp"
#include "qev/types.hpp"

namespace qev {

#if defined(QEV_OWNER_CHECKS)

// True when `p` lies in the image of a loaded object (its constants and
// statics): where string literals live.
bool in_static_storage(const void* p) noexcept;

namespace detail {

struct OwnedBy {
    const Arena& arena;
    std::string_view source;
};

template <class T>
void check_owned(const T& v, const OwnedBy& by) {
    if constexpr (std::is_same_v<T, Text>) {
        if (!v.empty() && !Text::within(v, by.source) && !by.arena.contains(v.data()) &&
            !in_static_storage(v.data()))
            ownership_violation("a text that its document neither holds nor borrows");
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                         std::is_same_v<T, std::monostate> || std::is_same_v<T, Divider>) {
    } else if constexpr (is_optional<T>) {
        if (v) check_owned(*v, by);
    } else if constexpr (is_list<T>) {
        if (!v.empty())
            check_same_arena(v.arena_owner(), by.arena, "a list of another document's arena in a document");
        for (const auto& e : v) check_owned(e, by);
    } else if constexpr (requires { v.first; v.second; }) {
        check_owned(v.first, by);
        check_owned(v.second, by);
    } else if constexpr (std::is_same_v<T, Node> || std::is_same_v<T, Inline> || NamedVariant<T>) {
        std::visit([&](const auto& alt) { check_owned(alt, by); }, v.v);
    } else if constexpr (requires { *v; v.get(); v.arena_owner(); }) {  // Box
        if (v) {
            check_same_arena(v.arena_owner(), by.arena, "a record of another document's arena in a document");
            check_owned(*v, by);
        }
    } else {
        static_assert(Described<T>, "no ownership check for this type");
        for_each_field<T>([&](const auto& fd) {
            if constexpr (std::remove_cvref_t<decltype(fd)>::kRare) {
                const Rare<typename std::remove_cvref_t<decltype(fd)>::Block>& rare = v.*fd.block;
                if (rare.get())
                    check_same_arena(rare.arena_owner(), by.arena,
                                     "a rare block of another document's arena in a document");
            }
            check_owned(fd.get(v), by);
        });
    }
}

}  // namespace detail

#endif

// Stops the program when `doc` holds memory that is not its own; a no-op
// unless the build is checked.
inline void check_owned([[maybe_unused]] const Document& doc) {
#if defined(QEV_OWNER_CHECKS)
    detail::check_owned(doc.nodes(), detail::OwnedBy{doc.arena(), doc.source()});
#endif
}

}  // namespace qev

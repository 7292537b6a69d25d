// The one owner of what a thread keeps between calls of the library:
//
// - spare mappings: blocks of arenas, working lists and output buffers given
//   back during a call, so that the next call writes into pages it already
//   has instead of faulting in fresh zeroed ones (mapping.hpp);
// - the parser's working lists (the lines, the per-level node lists, ...),
//   emptied after each parse;
// - the stack the library switches to on a thread whose own stack is too
//   small (stack.hpp), of which only its top pages stay resident.
//
// All of it together stays within kKeepBytes of resident memory per thread:
// whatever cannot be kept within the cap is given back to the system when the
// call that used it ends, and everything is freed when the thread ends.
#pragma once

#include <cstddef>

#include "qev/mapping.hpp"

namespace qev {

namespace parse {
struct WorkingLists;
}
namespace detail {
struct OwnStack;
}

namespace workspace {

// The most resident bytes a thread keeps between calls, in all.
inline constexpr std::size_t kKeepBytes = std::size_t{8} << 20;
// The own stack's pages kept resident between calls, counted against the cap.
inline constexpr std::size_t kStackKeptBytes = std::size_t{64} << 10;

// Takes out the smallest spare mapping of `least` to `most` bytes.
bool take_spare(std::size_t least, std::size_t most, Mapping& out) noexcept;
// Keeps `m`, of which the first `resident` bytes may be resident, as a spare
// when it fits the cap (the oldest spares make room); false when it cannot be
// kept (the caller unmaps it).
bool keep_spare(const Mapping& m, std::size_t resident) noexcept;
// True when keep_spare would keep a mapping of `resident` bytes now.
bool could_keep_spare(std::size_t resident) noexcept;
// The resident bytes of the spares kept now.
std::size_t spare_bytes() noexcept;

// The parser's working lists. A parse swaps them in and, when it ends, keeps
// what fits room_for_lists() and reports it with set_list_bytes. They serve
// every parse, so they come before the spares: the oldest spares are
// unmapped to make room for them.
parse::WorkingLists& parse_lists() noexcept;
std::size_t room_for_lists() noexcept;
void set_list_bytes(std::size_t bytes) noexcept;

// The thread's own stack (mapped on first use by stack.cpp).
detail::OwnStack& own_stack() noexcept;

// The resident bytes the thread keeps now: spares, lists and stack.
std::size_t kept_bytes() noexcept;

}  // namespace workspace

}  // namespace qev

// What a thread keeps between calls of the library, within one cap: the
// ground floor that the holders of that memory report to, and that knows
// none of them.
//
// - spare mappings: blocks of arenas, working lists and output buffers given
//   back during a call, so that the next call writes into pages it already
//   has instead of faulting in fresh zeroed ones (mapping.hpp). The workspace
//   keeps them itself; each comes with the function that gives it back to
//   the system;
// - memory that other parts keep, each reporting its bytes: the parser's
//   working lists (the lines, the per-level node lists, ...), emptied after
//   each parse (parse/lists.hpp), and the stack the library switches to on a
//   thread whose own stack is too small, of which only its top pages stay
//   resident (stack.hpp).
//
// All of it together stays within kKeepBytes of resident memory per thread:
// whatever cannot be kept within the cap is given back to the system when the
// call that used it ends, and everything is freed when the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qev::workspace {

// The most resident bytes a thread keeps between calls, in all.
inline constexpr std::size_t kKeepBytes = std::size_t{8} << 20;

// A mapping given back to the workspace: `resident` of its `bytes` may be
// resident, and `release` gives it back to the system.
struct Spare {
    void* data;
    std::size_t bytes;
    std::size_t resident;
    void (*release)(void* data, std::size_t bytes) noexcept;
};

// Takes out the smallest spare of `least` to `most` bytes.
bool take_spare(std::size_t least, std::size_t most, Spare& out) noexcept;
// Keeps `s` when its resident bytes fit the cap (the oldest spares make
// room); false when it cannot be kept (the caller releases it).
bool keep_spare(const Spare& s) noexcept;
// True when keep_spare would keep a spare of `resident` bytes now.
bool could_keep_spare(std::size_t resident) noexcept;
// The resident bytes of the spares kept now.
std::size_t spare_bytes() noexcept;

// The parts that keep memory of their own between calls. They come before
// the spares: the oldest spares are released to make room for them.
enum class Holder : std::uint8_t {
    kParserLists,  // the parser's working lists (parse/lists.hpp)
    kOwnStack,     // the top pages of the thread's own stack (stack.hpp)
};
inline constexpr std::size_t kHolders = 2;

// The bytes the cap leaves to `h` beside what the other holders keep (the
// spares give way); 0 once the thread is ending.
std::size_t room_for(Holder h) noexcept;
// `h` keeps `bytes` now; spares beyond the cap are released.
void set_held_bytes(Holder h, std::size_t bytes) noexcept;

// The resident bytes the thread keeps now: spares and what the holders keep.
std::size_t kept_bytes() noexcept;

}  // namespace qev::workspace

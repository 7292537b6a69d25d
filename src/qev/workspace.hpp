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
//   each parse (parse/lists.hpp), the stack the library switches to on a
//   thread whose own stack is too small, of which only its top pages stay
//   resident (stack.hpp), and the small working state of the writers that
//   follow a streaming parse (Kept below), so that a call on a short text
//   allocates nothing.
//
// All of it together stays within kKeepBytes of resident memory per thread:
// whatever cannot be kept within the cap is given back to the system when the
// call that used it ends, and everything is freed when the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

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
    kIndexState,   // the index builder's lists (index/doc_index.cpp)
    kDataState,    // the data object's lists (convert/to_json.cpp)
};
inline constexpr std::size_t kHolders = 4;

// The bytes the cap leaves to `h` beside what the other holders keep (the
// spares give way); 0 once the thread is ending.
std::size_t room_for(Holder h) noexcept;
// `h` keeps `bytes` now; spares beyond the cap are released.
void set_held_bytes(Holder h, std::size_t bytes) noexcept;

// The resident bytes the thread keeps now: spares and what the holders keep.
std::size_t kept_bytes() noexcept;

// The most bytes a Kept object may hold between calls: enough for the
// working state of documents of a few hundred lines; the state of a larger
// one is freed when its call ends (its allocations are few beside its work).
inline constexpr std::size_t kKeptObjectBytes = std::size_t{64} << 10;

// `tls`, a thread-local, at an address the compiler keeps: in a shared
// library each lookup of a thread-local is a call, which the compiler would
// otherwise repeat at every use in a function.
template <class V>
[[gnu::always_inline]] inline V& cached(V& tls) noexcept {
    V* p = &tls;
    asm("" : "+r"(p));
    return *p;
}

// One T that the thread keeps between calls for holder H, so that a call
// reuses its lists instead of allocating them. lend() hands it to a call (a
// new one when none is kept, or when it is lent already); when the Loan
// ends, on every way out, the object is emptied (T::clear(), which keeps
// its capacity) and kept again while its bytes (T::bytes()) fit both
// kKeptObjectBytes and the room that the cap leaves to H; else it is freed.
// What is kept is reported to the workspace, and freed when the thread ends.
template <class T, Holder H>
class Kept {
public:
    class Loan {
    public:
        explicit Loan(std::unique_ptr<T> object) : object_(std::move(object)) {}
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        ~Loan() { give_back(std::move(object_)); }
        T& operator*() const noexcept { return *object_; }
        T* operator->() const noexcept { return object_.get(); }

    private:
        std::unique_ptr<T> object_;
    };

    static Loan lend() {
        Slot& slot = cached(t_slot);
        if (slot.object) return Loan(std::unique_ptr<T>(std::exchange(slot.object, nullptr)));
        return Loan(std::make_unique<T>());
    }

private:
    // Plain data, so that a lookup is one call; the reaper frees the object
    // when the thread ends.
    struct Slot {
        T* object = nullptr;
        std::size_t reported = 0;  // the bytes the workspace was told of
        bool armed = false;        // the reaper is registered
        bool closed = false;       // the thread is ending: nothing is kept
    };
    struct Reaper {
        bool used = false;
        ~Reaper() {
            Slot& slot = t_slot;
            slot.closed = true;
            delete std::exchange(slot.object, nullptr);
            if (slot.reported != 0) set_held_bytes(H, 0);
            slot.reported = 0;
        }
    };

    static void give_back(std::unique_ptr<T> object) noexcept {
        if (!object) return;
        object->clear();
        Slot& slot = cached(t_slot);
        // A loan within a loan gives back a second object: the first is kept.
        if (slot.object || slot.closed) return;
        const std::size_t bytes = object->bytes();
        std::size_t kept = 0;
        if (bytes <= kKeptObjectBytes && bytes <= room_for(H)) {
            if (!slot.armed) {
                slot.armed = true;
                t_reaper.used = true;
            }
            slot.object = object.release();
            kept = bytes;
        }
        if (kept != slot.reported) {
            slot.reported = kept;
            set_held_bytes(H, kept);
        }
    }

    static inline constinit thread_local Slot t_slot{};
    static inline thread_local Reaper t_reaper;
};

}  // namespace qev::workspace

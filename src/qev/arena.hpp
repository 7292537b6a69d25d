// The memory of a syntax tree: a bump allocator over geometrically growing
// blocks, freed all at once, and the allocator that the tree's containers use.
// Small chunks given back while the tree is built (the old buffer of a grown
// list, a record the parser dropped) are handed out again for the next
// request of the same size.
//
// A Document owns one Arena. While a DocScope is open on a thread, that
// document's arena is the thread's current arena and every record container
// (qev::Text, qev::Vec, Box) allocates from it: building a tree is a pointer
// bump per allocation, and freeing it is one free per block, with no walk over
// the records. Without a current arena the allocator falls back to operator
// new, so records built by hand outside any scope are ordinary heap values;
// arena memory given back outside its scope is never passed to operator
// delete (it stays until its arena dies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// Under AddressSanitizer the unused and released parts of the blocks are
// poisoned, so a stale reference into the tree is reported like one into
// the heap.
#if defined(__SANITIZE_ADDRESS__)
#define QEV_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_ARENA_ASAN 1
#endif
#endif
#if defined(QEV_ARENA_ASAN)
#include <sanitizer/asan_interface.h>
#define QEV_ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QEV_ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QEV_ARENA_POISON(p, n) ((void)(p), (void)(n))
#define QEV_ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qev {

class Arena {
public:
    // `first_block` sizes the first block (0: a small default), allocated at
    // once; later blocks double the arena's total each time.
    explicit Arena(std::size_t first_block = 0);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `align` is a power of two no larger than kAlign.
    void* allocate(std::size_t n, std::size_t align) {
        if (n - 1 < kFreeMax && (n & 7) == 0 && align <= 8) {
            if (FreeChunk* f = free_[n >> 3]) {  // a released chunk of this size
                QEV_ARENA_UNPOISON(f, n);
                free_[n >> 3] = f->next;
                return f;
            }
        }
        auto p = reinterpret_cast<std::uintptr_t>(cur_);
        p = (p + align - 1) & ~(std::uintptr_t(align) - 1);
        // Blocks end on a kAlign boundary, so p never passes end_.
        if (n <= reinterpret_cast<std::uintptr_t>(end_) - p) {
            cur_ = reinterpret_cast<char*>(p) + n;
            QEV_ARENA_UNPOISON(reinterpret_cast<void*>(p), n);
            return reinterpret_cast<void*>(p);
        }
        return allocate_slow(n, align);
    }

    // Gives back `n` bytes at `p` when they lie in this arena: the last
    // allocation is rolled back, a small chunk (a multiple of 8 bytes, up to
    // kFreeMax) goes to the list of its size for the next allocation of that
    // size, anything else stays until the arena dies. False when `p` is not
    // arena memory.
    bool release(void* p, std::size_t n) noexcept {
        char* c = static_cast<char*>(p);
        if (c >= head_data() && c < end_) {  // the newest block: the usual case
            if (c + n == cur_) {
                cur_ = c;
                QEV_ARENA_POISON(c, n);
            } else {
                keep_free(c, n);
            }
            return true;
        }
        if (!release_older(c)) return false;
        keep_free(c, n);
        return true;
    }

    // True when `p` points into one of the arena's blocks.
    bool contains(const void* p) const noexcept;
    // True when `p` points into a block of any arena of any thread (spare
    // blocks included). Takes a lock: for the rare paths only.
    static bool in_any_arena(const void* p) noexcept;

    // Bytes handed out (including alignment padding) and bytes reserved.
    std::size_t used() const noexcept;
    std::size_t reserved() const noexcept { return reserved_; }

    // The current arena of this thread, or null.
    static Arena* current() noexcept;
    static void set_current(Arena* a) noexcept;

    static constexpr std::size_t kAlign = alignof(std::max_align_t);

private:
    struct alignas(kAlign) Block {
        Block* prev;
        std::size_t size;    // bytes of data after the header
        std::size_t mapped;  // length of its own mapping, 0 when from operator new
        char* data() { return reinterpret_cast<char*>(this + 1); }
        const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    };

    char* head_data() const noexcept { return head_->data(); }

    // Released chunks by size: free_[n / 8] lists chunks of n bytes.
    struct FreeChunk {
        FreeChunk* next;
    };
    static constexpr std::size_t kFreeMax = 1024;
    void keep_free(char* c, std::size_t n) noexcept {
        if (n - 1 < kFreeMax && (n & 7) == 0 && (reinterpret_cast<std::uintptr_t>(c) & 7) == 0) {
            auto* f = reinterpret_cast<FreeChunk*>(c);
            f->next = free_[n >> 3];
            free_[n >> 3] = f;
            QEV_ARENA_POISON(c + sizeof(FreeChunk), n - sizeof(FreeChunk));
            return;
        }
        QEV_ARENA_POISON(c, n);
    }
    void* allocate_slow(std::size_t n, std::size_t align);
    static Block* new_block(std::size_t data_size);
    static void free_block(Block* b) noexcept;
    // Blocks of dead arenas that this thread keeps for its next ones.
    struct Spares;
    static Spares& spares() noexcept;
    bool release_older(const char* p) const noexcept;

    char* cur_ = nullptr;
    char* end_ = nullptr;
    Block* head_ = nullptr;
    std::size_t first_block_;
    std::size_t reserved_ = 0;
    std::size_t used_before_head_ = 0;  // bytes used in the blocks before head_
    FreeChunk* free_[kFreeMax / 8 + 1] = {};
};

namespace detail {
// The thread's current arena. Initial-exec TLS: the extension module's
// shared object then reads it with one instruction instead of a call.
extern constinit thread_local Arena* tls_arena __attribute__((tls_model("initial-exec")));
}  // namespace detail

inline Arena* Arena::current() noexcept { return detail::tls_arena; }
inline void Arena::set_current(Arena* a) noexcept { detail::tls_arena = a; }

// Allocates from the thread's current arena, else from operator new. It holds
// no state, so all instances compare equal and containers move by stealing.
template <class T>
struct ArenaAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    ArenaAllocator() noexcept = default;
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= Arena::kAlign);
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (Arena* a = Arena::current()) return static_cast<T*>(a->allocate(n * sizeof(T), alignof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    // Memory of the current arena is taken back by it. Memory of another
    // arena (a document's records changed or dropped outside their scope)
    // stays where it is until its arena dies; only heap memory is deleted.
    void deallocate(T* p, std::size_t n) noexcept {
        if (Arena* a = Arena::current(); a && a->release(p, n * sizeof(T))) return;
        if (Arena::in_any_arena(p)) return;
        ::operator delete(p);
    }

    template <class U>
    bool operator==(const ArenaAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace qev

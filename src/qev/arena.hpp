// The memory of one document: a bump allocator over geometrically growing
// blocks, all freed at once when the arena dies.
//
// An Arena belongs to exactly one owner (a Document, or a streaming parse
// that hands each node on and then gives its memory back) and is handed to
// every builder explicitly: nothing finds it through a thread-local, and
// records built in it need no destructor. Checked builds make the containers
// remember their arena and refuse to mix two (containers.hpp).
//
// Under AddressSanitizer (mapping.hpp) the unused and given-back parts of the
// blocks are poisoned, as are the blocks kept as spare mappings after the
// arena dies, so a stale reference into a tree is reported like one into
// freed heap memory; memory rewound at once is reused, memory retired (a
// streamed node's) is not, in checked builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "qev/mapping.hpp"

namespace qev {

class Arena {
public:
    // `first_block` sizes the first block (0: a small default), allocated on
    // first use; later blocks double the arena's total each time.
    explicit Arena(std::size_t first_block = 0) noexcept
        : first_block_(first_block < kMinBlock ? kMinBlock : first_block) {}
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `align` is a power of two no larger than kAlign. Throws std::bad_alloc.
    void* allocate(std::size_t n, std::size_t align) {
        auto p = reinterpret_cast<std::uintptr_t>(cur_);
        p = (p + align - 1) & ~(std::uintptr_t(align) - 1);
        // Blocks end on a kAlign boundary, so p never passes end_.
        if (cur_ && n <= reinterpret_cast<std::uintptr_t>(end_) - p) {
            cur_ = reinterpret_cast<char*>(p) + n;
            QEV_UNPOISON(reinterpret_cast<void*>(p), n);
            return reinterpret_cast<void*>(p);
        }
        return allocate_slow(n, align);
    }

    template <class T>
    T* allocate_array(std::size_t n) {
        static_assert(alignof(T) <= kAlign);
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocate(n * sizeof(T), alignof(T)));
    }

    // A copy of `s` in the arena (no terminating zero).
    std::string_view copy(std::string_view s) {
        if (s.empty()) return {};
        char* p = static_cast<char*>(allocate(s.size(), 1));
        std::memcpy(p, s.data(), s.size());
        return {p, s.size()};
    }

    // Gives back the `n` bytes at `p` when they are the arena's last
    // allocation (a list that outgrew its buffer); anything else stays until
    // the arena dies. Memory of another arena is never taken: it cannot end
    // exactly at this arena's bump pointer.
    void release(void* p, std::size_t n) noexcept {
        char* c = static_cast<char*>(p);
        if (c && n && c + n == cur_) {
            cur_ = c;
            QEV_POISON(c, n);
        }
    }

    // Grows the arena's last allocation, `n` bytes at `p`, to `to` bytes in
    // place when the block has room; false (nothing changed) otherwise.
    bool extend(void* p, std::size_t n, std::size_t to) noexcept {
        char* c = static_cast<char*>(p);
        if (!c || c + n != cur_ || to - n > static_cast<std::size_t>(end_ - cur_)) return false;
        QEV_UNPOISON(cur_, to - n);
        cur_ = c + to;
        return true;
    }

    // A point in the arena's history: rewind(mark) gives back everything
    // allocated after mark() was taken, so one piece of a long piece of work
    // can be dropped once it is done with while what came before stays.
    struct Mark {
        void* head;
        char* cur;
        char* end;
        std::size_t reserved;
        std::size_t used_before_head;
        friend bool operator==(const Mark&, const Mark&) = default;
    };
    Mark mark() const noexcept { return {head_, cur_, end_, reserved_, used_before_head_}; }
    // Frees the blocks added since `m` and resets the bump position to it.
    // `m` must be a mark of this arena taken after its last clear() and not
    // before a mark already rewound past. A mark taken before the first
    // block drops all allocations but keeps the newest block, like clear().
    void rewind(const Mark& m) noexcept;
    // Gives back what was allocated after `m` like rewind(), for memory that
    // was handed out for a while only (a node given to a streaming sink for
    // one callback). In checked builds under AddressSanitizer the bytes stay
    // poisoned instead and are never handed out again, so a pointer kept
    // into them is reported on its next read rather than reading whatever
    // came to lie there next; the arena then keeps them until it dies.
    void retire(const Mark& m) noexcept {
#if defined(QEV_ASAN) && defined(QEV_CHECKED) && QEV_CHECKED
        quarantine(m);
#else
        rewind(m);
#endif
    }

    // Drops every allocation at once and keeps the newest (largest) block
    // for the allocations that follow: an arena reused for one piece of work
    // after another.
    void clear() noexcept;

    // True when `p` points into one of the arena's blocks (walks them: for
    // tests and checks, not for hot paths).
    bool contains(const void* p) const noexcept;

    // Bytes handed out (including alignment padding) and bytes reserved.
    std::size_t used() const noexcept;
    std::size_t reserved() const noexcept { return reserved_; }

    static constexpr std::size_t kAlign = alignof(std::max_align_t);

private:
    struct alignas(kAlign) Block {
        Block* prev;
        std::size_t size;    // bytes of data after the header
        std::size_t mapped;  // length of its own mapping, 0 when from operator new
        std::size_t written; // bytes of the mapping that were resident when it was taken
        char* data() { return reinterpret_cast<char*>(this + 1); }
        const char* data() const { return reinterpret_cast<const char*>(this + 1); }
    };

    static constexpr std::size_t kMinBlock = 4096 - 64;
    void* allocate_slow(std::size_t n, std::size_t align);
    void quarantine(const Mark& m) noexcept;
    static Block* new_block(std::size_t data_size);
    static void free_block(Block* b, std::size_t written) noexcept;

    char* cur_ = nullptr;
    char* end_ = nullptr;
    Block* head_ = nullptr;
    std::size_t first_block_;
    std::size_t reserved_ = 0;
    std::size_t used_before_head_ = 0;  // bytes used in the blocks before head_
};

}  // namespace qev

namespace qev {

// The allocator of a call's large working lists: buffers from kMapFrom on are
// mappings (see mapping.hpp), so a pool of threads that each parsed a large
// document once does not hold their pages in glibc's heaps for good.

template <class T>
struct SystemAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;

    SystemAllocator() noexcept = default;
    template <class U>
    SystemAllocator(const SystemAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kMapFrom) return static_cast<T*>(map_memory(bytes).data);
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kMapFrom) unmap_memory(p, mapping_length(bytes), bytes);
        else ::operator delete(p);
    }
    template <class U>
    bool operator==(const SystemAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace qev

// The arena's block management: the first block sized by its owner, each
// later block as large as everything before it (so the arena's total doubles
// and a tree of any size needs few blocks), all freed in the destructor.
//
// Large blocks are mapped directly, aligned to 2 MiB and marked for
// transparent huge pages where the system has them: a fresh tree then costs
// one page fault per 2 MiB instead of one per 4 KiB, which otherwise is a
// large share of building a tree of some megabytes.
//
// A dying arena leaves its blocks to its thread, up to kSpareCount blocks of
// kSpareLimit bytes in all, and the thread's next arena takes them before it
// asks the system: parsing one document after another then reuses memory
// whose pages are already present instead of having fresh ones zeroed by the
// kernel. The limit is kept small because every thread that ever calls holds
// its spares until it ends.
#include "qev/arena.hpp"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qev {

namespace detail {
constinit thread_local Arena* tls_arena __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace detail

namespace {

constexpr std::size_t kMinBlock = 4096 - 64;
// Blocks from this size on get their own huge-page mapping.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapFrom = 2 * kHugePage;

constexpr std::size_t kSpareLimit = std::size_t{16} << 20;
constexpr std::size_t kSpareCount = 4;

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// The address ranges of every block that an arena holds or a thread keeps as
// a spare, in every thread. The allocator asks it when memory is given back
// outside its arena's scope (a document's records changed or dropped outside
// their DocScope): such memory stays with its arena instead of reaching
// operator delete. Blocks come and go a few times per document, so one lock
// and a short list are enough; the list is never destroyed, as threads may
// free their spare blocks after static destruction has begun.
struct BlockRegistry {
    std::mutex lock;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
};

BlockRegistry& registry() {
    static BlockRegistry* r = new BlockRegistry;
    return *r;
}

void register_range(const void* begin, std::size_t bytes) {
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    BlockRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.ranges.emplace_back(b, b + bytes);
}

void unregister_range(const void* begin) {
    const auto b = reinterpret_cast<std::uintptr_t>(begin);
    BlockRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto& range : r.ranges) {
        if (range.first == b) {
            range = r.ranges.back();
            r.ranges.pop_back();
            return;
        }
    }
}

}  // namespace

bool Arena::in_any_arena(const void* p) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    BlockRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& [begin, end] : r.ranges)
        if (a >= begin && a < end) return true;
    return false;
}

struct Arena::Spares {
    Block* head = nullptr;
    std::size_t bytes = 0;
    std::size_t count = 0;
    ~Spares() {
        while (Block* b = head) {
            head = b->prev;
            free_block(b);
        }
    }
    // The smallest kept block with room for `data_size`, taken out; or null.
    Block* take(std::size_t data_size) noexcept {
        Block** best = nullptr;
        for (Block** at = &head; *at; at = &(*at)->prev)
            if ((*at)->size >= data_size && (!best || (*at)->size < (*best)->size)) best = at;
        if (!best) return nullptr;
        Block* b = *best;
        *best = b->prev;
        bytes -= b->size;
        --count;
        return b;
    }
    // Keeps `b` if it fits under the limit; false when the caller must free it.
    bool keep(Block* b) noexcept {
        if (count == kSpareCount || bytes + b->size > kSpareLimit) return false;
        QEV_ARENA_POISON(b->data(), b->size);
        b->prev = head;
        head = b;
        bytes += b->size;
        ++count;
        return true;
    }
};

Arena::Spares& Arena::spares() noexcept {
    static thread_local Spares s;
    return s;
}

Arena::Block* Arena::new_block(std::size_t data_size) {
    if (Block* b = spares().take(data_size)) return b;
    const std::size_t bytes = sizeof(Block) + data_size;
#if defined(__linux__)
    if (bytes >= kMapFrom) {
        const std::size_t len = round_up(bytes, kHugePage);
        // Map one huge page more than needed and trim both ends to alignment.
        void* raw = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = round_up(start, kHugePage);
        if (aligned > start) ::munmap(raw, aligned - start);
        const std::uintptr_t tail = aligned + len;
        if (const std::uintptr_t end = start + len + kHugePage; end > tail)
            ::munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
        ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
#endif
        register_range(reinterpret_cast<void*>(aligned), len);
        return new (reinterpret_cast<void*>(aligned)) Block{nullptr, len - sizeof(Block), len};
    }
#endif
    void* raw = ::operator new(bytes, std::align_val_t{kAlign});
    register_range(raw, bytes);
    return new (raw) Block{nullptr, data_size, 0};
}

void Arena::free_block(Block* b) noexcept {
    unregister_range(b);
    QEV_ARENA_UNPOISON(b->data(), b->size);
#if defined(__linux__)
    if (b->mapped) {
        ::munmap(static_cast<void*>(b), b->mapped);
        return;
    }
#endif
    ::operator delete(static_cast<void*>(b), std::align_val_t{kAlign});
}

Arena::Arena(std::size_t first_block) : first_block_(first_block < kMinBlock ? kMinBlock : first_block) {
    allocate_slow(0, 1);
}

Arena::~Arena() {
    Spares& kept = spares();
    for (Block* b = head_; b;) {
        Block* prev = b->prev;
        if (!kept.keep(b)) free_block(b);
        b = prev;
    }
}

void* Arena::allocate_slow(std::size_t n, std::size_t align) {
    // The first block has the owner's size; each later one matches the total
    // so far, and is always large enough for this request.
    std::size_t size = head_ ? reserved_ : first_block_;
    if (size < n + align) size = n + align;
    Block* b = new_block(round_up(size, kAlign));
    b->prev = head_;
    size = b->size;  // a kept block may be larger than asked
    if (head_) used_before_head_ += static_cast<std::size_t>(cur_ - head_->data());
    head_ = b;
    reserved_ += b->size;
    cur_ = b->data();
    end_ = cur_ + b->size;
    QEV_ARENA_POISON(cur_, b->size);
    return allocate(n, align);
}

bool Arena::release_older(const char* p) const noexcept {
    for (const Block* b = head_ ? head_->prev : nullptr; b; b = b->prev)
        if (p >= b->data() && p < b->data() + b->size) return true;
    return false;
}

bool Arena::contains(const void* p) const noexcept {
    const char* c = static_cast<const char*>(p);
    for (const Block* b = head_; b; b = b->prev)
        if (c >= b->data() && c < b->data() + b->size) return true;
    return false;
}

std::size_t Arena::used() const noexcept {
    return used_before_head_ + static_cast<std::size_t>(cur_ - head_->data());
}

}  // namespace qev

#include "qev/mapping.hpp"

#include <cstdint>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#else
#include <cstdlib>
#endif

namespace qev {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeFrom = 2 * kHugePage;

void unmap(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
    ::munmap(p, bytes);
#else
    (void)bytes;
    std::free(p);
#endif
}

// The thread's spare mappings, oldest first.
class Spares {
public:
    ~Spares() {
        for (std::size_t i = 0; i < count_; ++i) unmap(slots_[i].map.data, slots_[i].map.bytes);
        count_ = written_ = 0;
        closed_ = true;
    }

    // The smallest spare of `least` to `most` bytes, taken out of the set.
    bool take(std::size_t least, std::size_t most, Mapping& out) noexcept {
        std::size_t best = kSlots;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t n = slots_[i].map.bytes;
            if (n >= least && n <= most && (best == kSlots || n < slots_[best].map.bytes)) best = i;
        }
        if (best == kSlots) return false;
        out = slots_[best].map;
        out.written = slots_[best].written;
        remove(best);
        return true;
    }

    // Keeps `m` when its written bytes fit the cap, making room by dropping
    // the oldest spares; false when it cannot be kept.
    bool keep(Mapping m, std::size_t written) noexcept {
        // A thread's other thread_local objects may give back their lists
        // after the spares are gone.
        if (closed_ || written > kSpareBytes) return false;
        while (count_ == kSlots || written_ + written > kSpareBytes) {
            unmap(slots_[0].map.data, slots_[0].map.bytes);
            remove(0);
        }
        slots_[count_++] = Slot{m, written};
        written_ += written;
        return true;
    }

private:
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        Mapping map;
        std::size_t written;
    };

    void remove(std::size_t i) noexcept {
        written_ -= slots_[i].written;
        for (std::size_t k = i + 1; k < count_; ++k) slots_[k - 1] = slots_[k];
        --count_;
    }

    Slot slots_[kSlots]{};
    std::size_t count_ = 0;
    std::size_t written_ = 0;
    bool closed_ = false;
};

thread_local Spares t_spares;

}  // namespace

std::size_t page_size() noexcept {
#if defined(__linux__)
    static const std::size_t size = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
#else
    return 4096;
#endif
}

std::size_t round_to_pages(std::size_t n) {
    const std::size_t page = page_size();
    if (n > std::numeric_limits<std::size_t>::max() - page) throw std::bad_alloc();
    return (n + page - 1) & ~(page - 1);
}

std::size_t mapping_length(std::size_t n) {
    const std::size_t len = round_to_pages(n);
    if (len < kHugeFrom) return len;
    if (len > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) throw std::bad_alloc();
    return (len + kHugePage - 1) & ~(kHugePage - 1);
}

Mapping map_memory(std::size_t bytes, std::size_t most) {
    const std::size_t len = mapping_length(bytes);
    Mapping m;
    if (t_spares.take(len, most < len ? len : most, m)) return m;
#if defined(__linux__)
    if (len >= kHugeFrom) {
        // Map one huge page more than needed and trim both ends to alignment.
        void* raw = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start) ::munmap(raw, aligned - start);
        if (const std::uintptr_t end = start + len + kHugePage; end > aligned + len)
            ::munmap(reinterpret_cast<void*>(aligned + len), end - aligned - len);
#if defined(MADV_HUGEPAGE)
        ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
#endif
        return {reinterpret_cast<void*>(aligned), len, 0};
    }
    void* p = ::mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#else
    void* p = std::malloc(len);
    if (!p) throw std::bad_alloc();
#endif
    return {p, len, 0};
}

void unmap_memory(void* p, std::size_t bytes, std::size_t written) noexcept {
    if (!p) return;
    if (written > bytes) written = bytes;
    // A huge-page mapping is resident in whole huge pages.
    const std::size_t resident = bytes >= kHugeFrom ? (written + kHugePage - 1) & ~(kHugePage - 1)
                                                    : round_to_pages(written);
    if (!t_spares.keep({p, bytes, 0}, resident)) unmap(p, bytes);
}

void prefer_huge_pages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kHugeFrom) return;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace qev

#include "qev/mapping.hpp"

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

Mapping map_memory(std::size_t bytes, std::size_t most) {
    const std::size_t len = round_to_pages(bytes);
    Mapping m;
    if (t_spares.take(len, most < len ? len : most, m)) return m;
#if defined(__linux__)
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
    if (!t_spares.keep({p, bytes, 0}, round_to_pages(written))) unmap(p, bytes);
}

}  // namespace qev

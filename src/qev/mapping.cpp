#include "qev/mapping.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "qev/workspace.hpp"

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
    if (workspace::Spare s; workspace::take_spare(len, most < len ? len : most, s)) {
        QEV_UNPOISON(s.data, s.bytes);
        return {s.data, s.bytes, s.resident};
    }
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

namespace {

// The bytes of a mapping of `bytes` that may be resident when its first
// `written` were written: a huge-page mapping is resident in whole huge pages.
std::size_t resident_bytes(std::size_t bytes, std::size_t written) noexcept {
    if (written > bytes) written = bytes;
    return bytes >= kHugeFrom ? (written + kHugePage - 1) & ~(kHugePage - 1)
                              : (written + page_size() - 1) & ~(page_size() - 1);
}

}  // namespace

void unmap_memory(void* p, std::size_t bytes, std::size_t written) noexcept {
    if (!p) return;
    // A spare is poisoned while kept: what still points into it is stale.
    if (workspace::keep_spare({p, bytes, resident_bytes(bytes, written), &release_mapping}))
        QEV_POISON(p, bytes);
    else
        release_mapping(p, bytes);
}

bool kept_when_unmapped(std::size_t bytes, std::size_t written) noexcept {
    return workspace::could_keep_spare(resident_bytes(bytes, written));
}

void populate(void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // The faults of a few pages cost less than the call.
    if (bytes < kMapFrom) return;
    const std::size_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    // Kernels before 5.14 refuse the advice, and the pages fault in as
    // they are written.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

namespace {

// The start and length of the mapping that glibc's malloc made for the block
// of `bytes` at `p` alone; false when the block lies in a heap.
bool malloc_mapping_of(const void* p, std::size_t bytes, std::uintptr_t& chunk_out,
                       std::size_t& length_out) noexcept {
#if defined(__linux__) && defined(__GLIBC__)
    // glibc puts two words before a block: a chunk that it mapped on its own
    // starts on a page, so the block 16 bytes after it, and its size word
    // holds the mapping's length (whole pages) with the IS_MMAPPED bit (2).
    // The page test comes first: the words are then on the block's own page.
    const std::size_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t chunk = start - 2 * sizeof(std::size_t);
    if ((start & (page - 1)) != 2 * sizeof(std::size_t)) return false;
    std::size_t words[2];
    std::memcpy(words, reinterpret_cast<const void*>(chunk), sizeof words);
    const std::size_t length = words[1] & ~std::size_t{7};
    if (words[0] != 0 || (words[1] & 7) != 2 || (length & (page - 1)) != 0 ||
        length < bytes + 2 * sizeof(std::size_t) || length > bytes + 2 * page)
        return false;
    chunk_out = chunk;
    length_out = length;
    return true;
#else
    (void)p;
    (void)bytes;
    (void)chunk_out;
    (void)length_out;
    return false;
#endif
}

}  // namespace

bool mapped_alone_by_malloc(const void* p, std::size_t bytes) noexcept {
    std::uintptr_t chunk;
    std::size_t length;
    return malloc_mapping_of(p, bytes, chunk, length);
}

void prefer_huge_pages_if_alone(const void* p, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < kHugeFrom) return;
    std::uintptr_t chunk;
    std::size_t length;
    if (malloc_mapping_of(p, bytes, chunk, length))
        ::madvise(reinterpret_cast<void*>(chunk), length, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

void release_mapping(void* p, std::size_t bytes) noexcept {
    // The range may be mapped again later, by anyone: no poison stays on it.
    QEV_UNPOISON(p, bytes);
#if defined(__linux__)
    ::munmap(p, bytes);
#else
    (void)bytes;
    std::free(p);
#endif
}

Mapping remap_memory(const Mapping& m, std::size_t bytes, std::size_t used) {
#if defined(__linux__) && defined(MREMAP_MAYMOVE)
    // The kernel moves the pages, not the bytes.
    (void)used;
    const std::size_t len = round_to_pages(bytes);
    void* p = ::mremap(m.data, m.bytes, len, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return {p, len, m.written};
#else
    const Mapping grown = map_memory(bytes);
    std::memcpy(grown.data, m.data, used);
    unmap_memory(m.data, m.bytes, m.written > used ? m.written : used);
    return grown;
#endif
}

}  // namespace qev

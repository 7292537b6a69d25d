// Large blocks of a call's memory: private anonymous mappings that the
// library maps and unmaps itself, so that they never land in one of glibc's
// per-thread heaps, where they could stay resident after the call, or the
// thread, that used them is gone.
//
// The arena's blocks, the working lists and the output buffer are mappings
// from kMapFrom bytes up, smaller ones come from the heap.
//
// A mapping given back is kept as one of the thread's spares while the
// thread's workspace has room for its written bytes (workspace.hpp): the
// next call on the thread then writes into pages it already has instead of
// faulting in fresh zeroed ones (for a document of a few MB, page zeroing is
// a good part of a call). Under AddressSanitizer a spare is poisoned while it
// is kept, so a text that outlived its document is reported when read.
//
// Mappings made from 4 MiB up (map_memory) are aligned to 2 MiB and marked
// for transparent huge pages where the system has them: writing them then
// costs one page fault per 2 MiB instead of one per 4 KiB (the zeroing stays,
// the fault handling and the unmapping of 512 small pages go). A mapping
// grown by remap_memory keeps what it was made with (mremap carries the mark
// with the pages; one made below 4 MiB stays unmarked and unaligned). No
// other memory is given that advice: it would stay on the range after the
// memory's owner reuses it.
#pragma once

#include <cstddef>

// Under AddressSanitizer the memory the library holds for later (the unused
// and released parts of arena blocks, spare mappings) is poisoned, so a
// stale reference into it is reported like one into freed heap memory.
#if defined(__SANITIZE_ADDRESS__)
#define QEV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_ASAN 1
#endif
#endif
#if defined(QEV_ASAN)
#include <sanitizer/asan_interface.h>
#define QEV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QEV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QEV_POISON(p, n) ((void)(p), (void)(n))
#define QEV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qev {

// Blocks and lists from this many bytes up are mappings.
inline constexpr std::size_t kMapFrom = std::size_t{256} << 10;

struct Mapping {
    void* data;
    std::size_t bytes;    // the length of the mapping, a multiple of the page size
    std::size_t written;  // how many of its first bytes may be resident already
};

std::size_t page_size() noexcept;
// `n` rounded up to whole pages; std::bad_alloc when that overflows.
std::size_t round_to_pages(std::size_t n);
// The length of a fresh mapping for `n` bytes: whole pages, or whole huge
// pages from 4 MiB up.
std::size_t mapping_length(std::size_t n);

// A mapping of at least `bytes` and, when it is a spare, at most `most`
// bytes (`most` below mapping_length(bytes) means exactly that length).
// Throws std::bad_alloc.
Mapping map_memory(std::size_t bytes, std::size_t most = 0);

// Gives back the mapping at `p` of `bytes` (its exact length), of which the
// first `written` bytes may be resident (at least the `written` it came
// with): kept as a spare when it fits the cap, else unmapped.
void unmap_memory(void* p, std::size_t bytes, std::size_t written) noexcept;

// Faults in the whole pages inside [p, p + bytes) for writing, in one system
// call where the system has one (MADV_POPULATE_WRITE), instead of one fault
// per page as they are written; for memory about to be written in full,
// whoever mapped it. It leaves no mark on the range; a no-op elsewhere.
void populate(void* p, std::size_t bytes) noexcept;

// Marks one block of memory that the library did not map, the `bytes` at
// `p`, for transparent huge pages, but only when it is a block that glibc's
// malloc mapped on its own (its chunk header says so) and unmaps when the
// block is freed, so the advice goes with it. A block in a heap that other
// blocks share gets none: the advice would stay on those pages after the
// block is freed and the heap reuses them. For blocks from 4 MiB up; a no-op
// below that and on other systems.
void prefer_huge_pages_if_alone(const void* p, std::size_t bytes) noexcept;

// True when unmap_memory(p, bytes, written) would keep the mapping as a spare
// now: its pages are then worth keeping resident until it is given back.
bool kept_when_unmapped(std::size_t bytes, std::size_t written) noexcept;

// True when the `bytes` at `p`, which the library did not map, are a block
// that glibc's malloc mapped on its own (its chunk header says so): fresh
// pages, never written, that are unmapped when the block is freed. False
// elsewhere.
bool mapped_alone_by_malloc(const void* p, std::size_t bytes) noexcept;

// Unmaps at once, never keeping a spare.
void release_mapping(void* p, std::size_t bytes) noexcept;

// The mapping `m` grown to at least `bytes`, its first `used` bytes kept:
// moved by the kernel where the system can (mremap), else copied into a new
// mapping. Throws std::bad_alloc.
Mapping remap_memory(const Mapping& m, std::size_t bytes, std::size_t used);

}  // namespace qev

#include "qev/out_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <new>

namespace qev {

namespace {

std::size_t page_size() {
    static const std::size_t size = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    return size;
}

std::size_t round_to_pages(std::size_t n) {
    const std::size_t page = page_size();
    if (n > std::numeric_limits<std::size_t>::max() - page) throw std::bad_alloc();
    return (n + page - 1) & ~(page - 1);
}

}  // namespace

void OutputBuffer::grow_for(std::size_t extra) {
    if (extra > std::numeric_limits<std::size_t>::max() - size_) throw std::bad_alloc();
    const std::size_t need = size_ + extra;
    // Doubling keeps appends amortised constant; a mapping grows in place or
    // moves its pages, so doubling costs no copy there either.
    std::size_t target = capacity_ > need / 2 ? capacity_ * 2 : need;
    if (target < 64) target = 64;
    grow_to(target);
}

void OutputBuffer::grow_to(std::size_t capacity) {
    if (capacity < kMapThreshold) {
        void* p = std::realloc(data_, capacity);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
        return;
    }
    const std::size_t bytes = round_to_pages(capacity);
    void* p;
    if (mapped_) {
        p = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
    } else {
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED && data_) {
            std::memcpy(p, data_, size_);
            std::free(data_);
        }
    }
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    capacity_ = bytes;
    mapped_ = true;
}

void OutputBuffer::release_front(std::size_t n) {
    if (!mapped_) return;
    if (n > size_) n = size_;
    const std::size_t whole = n & ~(page_size() - 1);
    if (whole != 0) madvise(data_, whole, MADV_DONTNEED);
}

void OutputBuffer::free_block() noexcept {
    if (mapped_) munmap(data_, capacity_);
    else std::free(data_);
    data_ = nullptr;
}

}  // namespace qev

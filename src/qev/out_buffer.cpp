#include "qev/out_buffer.hpp"

#include "qev/mapping.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>
#include <new>

namespace qev {

void OutputBuffer::grow_for(std::size_t extra) {
    if (extra > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
    const std::size_t need = size_ + extra;
    // A provided block grows as its owner sees fit.
    if (storage_) {
        grow_to(need);
        return;
    }
    // Doubling keeps appends amortised constant; a mapping grows in place or
    // moves its pages, so doubling costs no copy there either.
    std::size_t target = capacity_ > need / 2 ? capacity_ * 2 : need;
    if (target < 64) target = 64;
    grow_to(target);
}

void OutputBuffer::grow_to(std::size_t capacity) {
    if (storage_) {
        data_ = storage_->grow(size_, capacity, capacity_);
        return;
    }
    if (capacity < kMapFrom) {
        void* p = std::realloc(data_, capacity);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
        return;
    }
    Mapping m;
    if (mapped_) {
        note_written();
        m = remap_memory({data_, capacity_, written_}, capacity, size_);
    } else {
        // A spare up to twice the size serves: the buffer takes all of it.
        m = map_memory(capacity, 2 * capacity);
        if (data_) {
            std::memcpy(m.data, data_, size_);
            std::free(data_);
        }
    }
    data_ = static_cast<char*>(m.data);
    capacity_ = m.bytes;
    written_ = m.written;
    mapped_ = true;
}

std::size_t OutputBuffer::release_front(std::size_t n) {
    if (!mapped_) return 0;
    // A block that the thread keeps as a spare when it is freed stays
    // resident: the next call writes into its pages instead of faulting
    // them in again.
    note_written();
    if (kept_when_unmapped(capacity_, written_)) return 0;
    if (n > size_) n = size_;
    const std::size_t whole = n & ~(page_size() - 1);
    if (whole != 0) madvise(data_, whole, MADV_DONTNEED);
    return whole;
}

void OutputBuffer::free_block() noexcept {
    if (!storage_) {
        // Pages given back by release_front count as written: a bound, not a count.
        note_written();
        if (mapped_) unmap_memory(data_, capacity_, written_);
        else std::free(data_);
    }
    data_ = nullptr;
}

}  // namespace qev

// The arena's block management: the first block sized by its owner, each
// later block as large as everything before it (so the arena's total doubles
// and a tree of any size needs few blocks), all freed in the destructor.
//
// Blocks from kMapFrom on are mappings (mapping.hpp), so they go back to the
// system or to the thread's spares when the arena dies, whichever thread built
// them (glibc's per-thread heaps would keep them); from 4 MiB up they are
// backed by huge pages where the system has them.
#include "qev/arena.hpp"

namespace qev {

namespace {

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

Arena::Block* Arena::new_block(std::size_t data_size) {
    if (data_size > (std::size_t(-1) >> 2)) throw std::bad_alloc();
    const std::size_t bytes = sizeof(Block) + data_size;
    if (bytes >= kMapFrom) {
        // A spare up to twice the size serves: the block takes all of it.
        const Mapping m = map_memory(bytes, 2 * bytes);
        return new (m.data) Block{nullptr, m.bytes - sizeof(Block), m.bytes, m.written};
    }
    void* raw = ::operator new(bytes, std::align_val_t{kAlign});
    return new (raw) Block{nullptr, data_size, 0, 0};
}

void Arena::free_block(Block* b, std::size_t written) noexcept {
    QEV_UNPOISON(b->data(), b->size);
    if (b->mapped) {
        const std::size_t total = sizeof(Block) + written;
        unmap_memory(static_cast<void*>(b), b->mapped, total > b->written ? total : b->written);
        return;
    }
    ::operator delete(static_cast<void*>(b), std::align_val_t{kAlign});
}

Arena::~Arena() {
    // Only the head block is partly written.
    std::size_t written = head_ ? static_cast<std::size_t>(cur_ - head_->data()) : 0;
    for (Block* b = head_; b;) {
        Block* prev = b->prev;
        free_block(b, written);
        b = prev;
        if (b) written = b->size;
    }
}

void Arena::clear() noexcept {
    if (!head_) return;
    for (Block* b = head_->prev; b;) {
        Block* prev = b->prev;
        free_block(b, b->size);
        b = prev;
    }
    // The head's written bytes stay resident for its next use.
    const std::size_t written = sizeof(Block) + static_cast<std::size_t>(cur_ - head_->data());
    if (written > head_->written) head_->written = written;
    head_->prev = nullptr;
    cur_ = head_->data();
    end_ = cur_ + head_->size;
    reserved_ = head_->size;
    used_before_head_ = 0;
    QEV_POISON(cur_, head_->size);
}

void Arena::rewind(const Mark& m) noexcept {
    if (!m.head) {
        clear();
        return;
    }
    const Block* const kept = static_cast<const Block*>(m.head);
    while (head_ != kept) {
        Block* prev = head_->prev;
        free_block(head_, static_cast<std::size_t>(cur_ - head_->data()));
        head_ = prev;
        cur_ = head_->data() + head_->size;  // an older block counts as written through
    }
    cur_ = m.cur;
    end_ = m.end;
    reserved_ = m.reserved;
    used_before_head_ = m.used_before_head;
    QEV_POISON(cur_, static_cast<std::size_t>(end_ - cur_));
}

void Arena::quarantine(const Mark& m) noexcept {
    // Everything after the mark: the rest of its block, whole blocks added
    // since, and the head block up to the bump pointer.
    for (Block* b = head_; b && b != m.head; b = b->prev) {
        char* end = b == head_ ? cur_ : b->data() + b->size;
        QEV_POISON(b->data(), static_cast<std::size_t>(end - b->data()));
    }
    if (m.head) {
        char* end = head_ == m.head ? cur_ : m.end;
        QEV_POISON(m.cur, static_cast<std::size_t>(end - m.cur));
    }
}

void* Arena::allocate_slow(std::size_t n, std::size_t align) {
    // The first block has the owner's size; each later one matches the total
    // so far, and is always large enough for this request.
    std::size_t size = head_ ? reserved_ : first_block_;
    if (size < n + align) size = n + align;
    Block* b = new_block(round_up(size, kAlign));
    b->prev = head_;
    if (head_) used_before_head_ += static_cast<std::size_t>(cur_ - head_->data());
    head_ = b;
    reserved_ += b->size;
    cur_ = b->data();
    end_ = cur_ + b->size;
    QEV_POISON(cur_, b->size);
    return allocate(n, align);
}

bool Arena::contains(const void* p) const noexcept {
    const char* c = static_cast<const char*>(p);
    for (const Block* b = head_; b; b = b->prev)
        if (c >= b->data() && c < b->data() + b->size) return true;
    return false;
}

std::size_t Arena::used() const noexcept {
    return head_ ? used_before_head_ + static_cast<std::size_t>(cur_ - head_->data()) : 0;
}

}  // namespace qev

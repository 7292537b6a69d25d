// The library's output buffer: the bytes a writer appends, in one block.
//
// The block is the buffer's own, or one that its owner provides (Storage):
// the module gives the buffer the memory of the str it returns, so that a
// result is written once, into its final home.
//
// A block of its own comes from malloc while small. From kMapFrom bytes up it
// is a private anonymous mapping that the buffer maps, grows (remap_memory
// moves pages, not bytes, where the system can) and gives back itself, so a
// large output never lands in one of glibc's per-thread arenas, where it
// could stay resident after the thread that wrote it is gone. Pages of a
// mapping are committed only as they are written: reserving generously from
// the input's size costs address space, not memory.
//
// The append interface is the subset of std::string's that the writers use.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace qev {

class OutputBuffer {
public:
    // A block provided by the buffer's owner. grow() returns a block of at
    // least `need` bytes that begins with the `used` bytes written so far
    // (the block grown in place or moved), and sets `got` to the bytes the
    // buffer may fill; it throws std::bad_alloc when it cannot. reserve() is
    // a hint of the bytes the buffer will need in all. The owner frees the
    // block.
    class Storage {
    public:
        virtual void reserve(std::size_t capacity) = 0;
        virtual char* grow(std::size_t used, std::size_t need, std::size_t& got) = 0;

    protected:
        ~Storage() = default;
    };

    OutputBuffer() = default;
    explicit OutputBuffer(std::size_t capacity) { reserve(capacity); }
    // A buffer whose block comes from `storage`, which outlives it.
    OutputBuffer(Storage& storage, std::size_t capacity) : storage_(&storage) { reserve(capacity); }
    OutputBuffer(OutputBuffer&& other) noexcept { take(other); }
    OutputBuffer& operator=(OutputBuffer&& other) noexcept {
        if (this != &other) {
            free_block();
            take(other);
        }
        return *this;
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { free_block(); }

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    bool mapped() const { return mapped_; }
    std::string_view view() const { return {data_, size_}; }
    operator std::string_view() const { return view(); }
    char& operator[](std::size_t i) { return data_[i]; }
    char operator[](std::size_t i) const { return data_[i]; }
    char back() const { return data_[size_ - 1]; }

    // Room for `capacity` bytes in all; std::bad_alloc when it cannot be had.
    // For a provided block, a hint to its owner.
    void reserve(std::size_t capacity) {
        if (storage_) storage_->reserve(capacity);
        else if (capacity > capacity_) grow_to(capacity);
    }
    void push_back(char c) {
        if (size_ == capacity_) grow_for(1);
        data_[size_++] = c;
    }
    // GCC cannot see which of the short copies is taken for a piece from a
    // small array, and warns of reads that are never made: one region holds
    // the inline append and its copies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    // Most pieces are short (a key, a line break with its indentation, a
    // word): copied inline where there is room, with no call.
    [[gnu::always_inline]] void append(const char* s, std::size_t n) {
        if (n <= kShortPiece && n <= capacity_ - size_) [[likely]] {
            copy_short(data_ + size_, s, n);
            size_ += n;
            return;
        }
        append_long(s, n);
    }

private:
    // Copies n <= kShortPiece bytes as two fixed-size copies that overlap in
    // the middle; no byte outside the n at either end is touched.
    [[gnu::always_inline]] static void copy_short(char* to, const char* from, std::size_t n) {
        if (n >= 16) {
            copy_two<16>(to, from, n);
        } else if (n >= 8) {
            copy_two<8>(to, from, n);
        } else if (n >= 4) {
            copy_two<4>(to, from, n);
        } else if (n != 0) {
            const char a = from[0], b = from[n / 2], c = from[n - 1];
            to[0] = a;
            to[n / 2] = b;
            to[n - 1] = c;
        }
    }
    // The first and the last K bytes of n (K <= n <= 2K), both read before
    // either is written.
    template <std::size_t K>
    [[gnu::always_inline]] static void copy_two(char* to, const char* from, std::size_t n) {
        char head[K];
        char tail[K];
        std::memcpy(head, from, K);
        std::memcpy(tail, from + n - K, K);
        std::memcpy(to, head, K);
        std::memcpy(to + n - K, tail, K);
    }
    // A long piece, or one that needs the block to grow first.
    [[gnu::noinline]] void append_long(const char* s, std::size_t n) {
        if (n > capacity_ - size_) grow_for(n);
        std::memcpy(data_ + size_, s, n);
        size_ += n;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

public:
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(std::size_t n, char c) {
        if (n > capacity_ - size_) grow_for(n);
        if (n != 0) std::memset(data_ + size_, c, n);
        size_ += n;
    }
    // The range [first, last) (std::string's iterator form; a template, so
    // that append(p, 0) still means a count).
    template <class P>
        requires std::same_as<P, const char*> || std::same_as<P, char*>
    void append(P first, P last) {
        append(first, static_cast<std::size_t>(last - first));
    }
    OutputBuffer& operator+=(char c) {
        push_back(c);
        return *this;
    }
    OutputBuffer& operator+=(std::string_view s) {
        append(s);
        return *this;
    }
    // Inserts s (which must not lie in this buffer) before byte pos.
    void insert(std::size_t pos, std::string_view s) {
        if (s.empty()) return;
        open_gap(pos, s.size());
        std::memcpy(data_ + pos, s.data(), s.size());
    }
    // Inserts n bytes c before byte pos.
    void insert(std::size_t pos, std::size_t n, char c) {
        if (n == 0) return;
        open_gap(pos, n);
        std::memset(data_ + pos, c, n);
    }
    // Removes the n bytes from byte pos on (pos + n <= size()).
    void erase(std::size_t pos, std::size_t n) {
        note_written();
        if (n == 0) return;  // a buffer that never grew has no block to move in
        std::memmove(data_ + pos, data_ + pos + n, size_ - pos - n);
        size_ -= n;
    }
    // The first n bytes (n <= capacity()), written through data(), become
    // the content.
    void set_size(std::size_t n) {
        note_written();
        size_ = n;
        note_written();
    }
    void pop_back() {
        note_written();
        --size_;
    }
    void clear() {
        note_written();
        size_ = 0;
    }
    // Shrinks to n bytes, or grows to n bytes filled with c.
    void resize(std::size_t n, char c = '\0') {
        if (n > size_) append(n - size_, c);
        else set_size(n);
    }

    // Gives back the memory of the whole pages below byte n of a mapped
    // buffer (they read as zero afterwards) and returns their length; does
    // nothing for any other block, nor for a mapping that the thread's
    // workspace has room to keep as a spare once it is freed (its pages serve
    // the next call). For a reader that is done with the front of a large
    // output, so that the output and what is built from it are not both
    // resident.
    std::size_t release_front(std::size_t n);

private:
    static constexpr std::size_t kShortPiece = 32;

    void take(OutputBuffer& other) noexcept {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        written_ = other.written_;
        mapped_ = other.mapped_;
        storage_ = other.storage_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = other.written_ = 0;
        other.mapped_ = false;
        other.storage_ = nullptr;
    }
    // Moves the bytes from pos on n bytes up; the n bytes at pos are then
    // the caller's to fill.
    void open_gap(std::size_t pos, std::size_t n) {
        if (n > capacity_ - size_) grow_for(n);
        std::memmove(data_ + pos + n, data_ + pos, size_ - pos);
        size_ += n;
    }
    void grow_for(std::size_t extra);
    void grow_to(std::size_t capacity);
    void free_block() noexcept;
    // The size only grows between calls of this, so the largest size noted
    // bounds the bytes ever written (what a spare mapping keeps resident).
    void note_written() {
        if (size_ > written_) written_ = size_;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t written_ = 0;  // a bound on the bytes of the block written so far
    bool mapped_ = false;
    Storage* storage_ = nullptr;
};

}  // namespace qev

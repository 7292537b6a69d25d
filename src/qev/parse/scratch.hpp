// The parser's working lists: where readers gather items before they go into
// the arena at their exact number. They live on the heap (large ones are
// mappings of their own, arena.hpp) and are emptied after each use, so that a
// parse reuses their memory instead of allocating per construct.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "qev/arena.hpp"
#include "qev/containers.hpp"

namespace qev::parse {

// A working list of a parse.
template <class T>
using Scratch = std::vector<T, SystemAllocator<T>>;

// The elements of `gathered`, moved into a list of exactly their number in
// `arena`; `gathered` is left empty.
template <class T>
Vec<T> exact_list(Arena& arena, Scratch<T>& gathered) {
    Vec<T> list = Vec<T>::from(arena, std::make_move_iterator(gathered.begin()),
                               std::make_move_iterator(gathered.end()));
    gathered.clear();
    return list;
}

// Lists that stay where they are while more are added (a reader keeps using
// its list while a nested one adds another), each on its own, so that an
// empty set allocates nothing: a parse of a short text then allocates no
// working lists at all.
template <class T>
class StableLists {
public:
    std::size_t size() const noexcept { return lists_.size(); }
    T& operator[](std::size_t i) noexcept { return *lists_[i]; }
    const T& operator[](std::size_t i) const noexcept { return *lists_[i]; }
    T& emplace_back() { return *lists_.emplace_back(std::make_unique<T>()); }
    // Keeps the first n (n <= size()).
    void truncate(std::size_t n) noexcept { lists_.resize(n); }
    void swap(StableLists& other) noexcept { lists_.swap(other.lists_); }

private:
    std::vector<std::unique_ptr<T>> lists_;
};

// Working lists of one element type lent out one per open construct, last
// lent first returned: a reader that gathers items before they go into the
// arena at their exact number borrows one for as long as it reads, so a
// construct costs no heap allocation of its own once the parse has lists of
// its depth. Lists lent out stay where they are while more are added.
template <class T>
class ScratchShelf {
public:
    class Loan {
    public:
        explicit Loan(ScratchShelf& shelf) : shelf_(shelf) {
            if (shelf.lent_ == shelf.lists_.size()) shelf.lists_.emplace_back();
            list_ = &shelf.lists_[shelf.lent_++];
        }
        ~Loan() {
            list_->clear();
            --shelf_.lent_;
        }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        Scratch<T>& operator*() const noexcept { return *list_; }
        Scratch<T>* operator->() const noexcept { return list_; }

    private:
        ScratchShelf& shelf_;
        Scratch<T>* list_;
    };

private:
    StableLists<Scratch<T>> lists_;
    std::size_t lent_ = 0;
};

}  // namespace qev::parse

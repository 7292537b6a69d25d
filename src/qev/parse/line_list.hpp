// The lines of a parse, 8 bytes a line.
//
// Every line is a slice of the source or of the buffer of tab-expanded lines.
// Stored narrow, a line is a 32-bit offset into the two texts taken as one
// (the source, then the expanded buffer) and a 31-bit length: half a
// string_view, and the list is the largest working list of a parse (a line of
// the benchmark document is 21 bytes long). The length's last bit says
// whether the line holds "//", marked as the source is split, so that the
// comment rule runs only on the few lines that hold one. When the two texts
// together reach 2 GiB the offsets no longer fit, and the list keeps
// string_views instead (wide), every line taken as one that may hold "//";
// so does a list set from views of any text (tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "qev/arena.hpp"

namespace qev::parse {

class LineList {
public:
    // The most bytes that the source and the expanded buffer may hold
    // together for the narrow form.
    static constexpr std::size_t kNarrowLimit = std::uint32_t(-1) >> 1;

    std::size_t size() const { return wide_mode_ ? wide_.size() : narrow_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](std::size_t i) const {
        if (wide_mode_) return wide_[i];
        const Slice s = narrow_[i];
        const char* p = s.offset < split_ ? source_ + s.offset : expanded_ + (s.offset - split_);
        return {p, s.length & ~kCommentBit};
    }
    // False when line `i` holds no "//"; true when it may.
    bool may_hold_comment(std::size_t i) const {
        return wide_mode_ || (narrow_[i].length & kCommentBit);
    }

    // Building the lines of `source`: start with room for `count` lines (the
    // narrow form when the source is below `limit` bytes), then every line
    // as an offset and a length in the source, in order, with whether it
    // holds "//".
    void start(std::string_view source, std::size_t count, std::size_t limit = kNarrowLimit) {
        clear();
        source_ = source.data();
        split_ = source.size();
        limit_ = limit;
        wide_mode_ = source.size() > limit;
        if (wide_mode_) wide_.reserve(count);
        else narrow_.reserve(count);
    }
    void push_source(std::size_t from, std::size_t length, bool holds_comment) {
        if (wide_mode_) {
            wide_.emplace_back(source_ + from, length);
        } else {
            narrow_.push_back({static_cast<std::uint32_t>(from),
                               static_cast<std::uint32_t>(length) | (holds_comment ? kCommentBit : 0)});
        }
    }
    // Then the buffer of the tab-expanded lines, once, and each line that
    // moves into it (`line` a slice of `expanded`).
    void set_expanded(std::string_view expanded) {
        expanded_ = expanded.data();
        if (!wide_mode_ && expanded.size() > limit_ - split_) to_wide();
    }
    // Tabs neither make nor break a "//": the line keeps its mark.
    void replace(std::size_t k, std::string_view line) {
        if (wide_mode_) {
            wide_[k] = line;
        } else {
            narrow_[k] = {static_cast<std::uint32_t>(split_ + static_cast<std::size_t>(line.data() - expanded_)),
                          static_cast<std::uint32_t>(line.size()) | (narrow_[k].length & kCommentBit)};
        }
    }

    // Lines given as views of any text: the wide form.
    LineList& operator=(std::vector<std::string_view, SystemAllocator<std::string_view>> lines) {
        clear();
        wide_ = std::move(lines);
        return *this;
    }
    LineList& operator=(std::initializer_list<std::string_view> lines) {
        clear();
        wide_.assign(lines.begin(), lines.end());
        return *this;
    }
    void push_back(std::string_view line) {
        if (!wide_mode_) to_wide();
        wide_.push_back(line);
    }

    // Empty, in the wide form, keeping the memory of both forms.
    void clear() {
        narrow_.clear();
        wide_.clear();
        wide_mode_ = true;
        source_ = expanded_ = nullptr;
        split_ = 0;
    }
    void swap(LineList& o) noexcept {
        narrow_.swap(o.narrow_);
        wide_.swap(o.wide_);
        std::swap(wide_mode_, o.wide_mode_);
        std::swap(source_, o.source_);
        std::swap(expanded_, o.expanded_);
        std::swap(split_, o.split_);
        std::swap(limit_, o.limit_);
    }
    // f(list) for the list of each form (to keep or free their memory).
    template <class F>
    void for_each_list(F&& f) {
        f(narrow_);
        f(wide_);
    }
    template <class F>
    void for_each_list(F&& f) const {
        f(narrow_);
        f(wide_);
    }

private:
    static constexpr std::uint32_t kCommentBit = std::uint32_t{1} << 31;
    struct Slice {
        std::uint32_t offset;
        std::uint32_t length;  // with kCommentBit
    };
    void to_wide() {
        wide_.reserve(narrow_.size());
        for (std::size_t i = 0; i < narrow_.size(); ++i) wide_.push_back((*this)[i]);
        narrow_.clear();
        wide_mode_ = true;
    }

    std::vector<Slice, SystemAllocator<Slice>> narrow_;
    std::vector<std::string_view, SystemAllocator<std::string_view>> wide_;
    bool wide_mode_ = true;
    const char* source_ = nullptr;
    const char* expanded_ = nullptr;
    std::size_t split_ = 0;  // the source's size: where the expanded buffer's offsets begin
    std::size_t limit_ = kNarrowLimit;
};

}  // namespace qev::parse

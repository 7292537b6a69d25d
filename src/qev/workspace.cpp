#include "qev/workspace.hpp"

#include "qev/parse/lists.hpp"
#include "qev/stack.hpp"

namespace qev::workspace {

namespace {

// The spare mappings, oldest first, with the bytes of each that may be
// resident.
class Spares {
public:
    // The smallest spare of `least` to `most` bytes, taken out of the set.
    bool take(std::size_t least, std::size_t most, Mapping& out) noexcept {
        std::size_t best = kSlots;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t n = slots_[i].map.bytes;
            if (n >= least && n <= most && (best == kSlots || n < slots_[best].map.bytes)) best = i;
        }
        if (best == kSlots) return false;
        out = slots_[best].map;
        out.written = slots_[best].resident;
        remove(best);
        return true;
    }

    // Keeps `m` when `resident` fits `room`, making room by unmapping the
    // oldest spares; false when it cannot be kept.
    bool keep(const Mapping& m, std::size_t resident, std::size_t room) noexcept {
        if (resident > room) return false;
        while (count_ == kSlots || resident_ + resident > room) {
            release_mapping(slots_[0].map.data, slots_[0].map.bytes);
            remove(0);
        }
        slots_[count_++] = Slot{m, resident};
        resident_ += resident;
        return true;
    }

    // Unmaps the oldest spares until the rest fit `room`.
    void shrink_to(std::size_t room) noexcept {
        while (resident_ > room) {
            release_mapping(slots_[0].map.data, slots_[0].map.bytes);
            remove(0);
        }
    }

    Spares() = default;
    Spares(const Spares&) = delete;
    Spares& operator=(const Spares&) = delete;
    ~Spares() { clear(); }

    void clear() noexcept {
        for (std::size_t i = 0; i < count_; ++i) release_mapping(slots_[i].map.data, slots_[i].map.bytes);
        count_ = resident_ = 0;
    }

    std::size_t resident() const noexcept { return resident_; }

private:
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        Mapping map;
        std::size_t resident;
    };

    void remove(std::size_t i) noexcept {
        resident_ -= slots_[i].resident;
        for (std::size_t k = i + 1; k < count_; ++k) slots_[k - 1] = slots_[k];
        --count_;
    }

    Slot slots_[kSlots]{};
    std::size_t count_ = 0;
    std::size_t resident_ = 0;
};

struct Workspace {
    Spares spares;
    parse::WorkingLists lists;
    detail::OwnStack stack;
    std::size_t list_bytes = 0;
    // Set when the thread ends: the lists freed from here on are not kept.
    bool closed = false;

    // Members go in reverse order: the stack unmaps itself, the lists'
    // mappings are not kept once `closed` is set, then the spares go.
    ~Workspace() { closed = true; }

    std::size_t stack_bytes() const noexcept { return stack.mapped() ? kStackKeptBytes : 0; }
    // What the cap leaves beside `others` bytes kept.
    std::size_t room(std::size_t others) const noexcept {
        return others < kKeepBytes ? kKeepBytes - others : 0;
    }
};

thread_local Workspace t_workspace;

}  // namespace

bool take_spare(std::size_t least, std::size_t most, Mapping& out) noexcept {
    return t_workspace.spares.take(least, most, out);
}

bool keep_spare(const Mapping& m, std::size_t resident) noexcept {
    Workspace& w = t_workspace;
    if (w.closed) return false;
    return w.spares.keep(m, resident, w.room(w.list_bytes + w.stack_bytes()));
}

bool could_keep_spare(std::size_t resident) noexcept {
    const Workspace& w = t_workspace;
    return !w.closed && resident <= w.room(w.list_bytes + w.stack_bytes());
}

std::size_t spare_bytes() noexcept { return t_workspace.spares.resident(); }

parse::WorkingLists& parse_lists() noexcept { return t_workspace.lists; }

std::size_t room_for_lists() noexcept {
    const Workspace& w = t_workspace;
    return w.closed ? 0 : w.room(w.stack_bytes());
}

void set_list_bytes(std::size_t bytes) noexcept {
    Workspace& w = t_workspace;
    w.list_bytes = bytes;
    w.spares.shrink_to(w.room(bytes + w.stack_bytes()));
}

detail::OwnStack& own_stack() noexcept { return t_workspace.stack; }

std::size_t kept_bytes() noexcept {
    const Workspace& w = t_workspace;
    return w.spares.resident() + w.list_bytes + w.stack_bytes();
}

}  // namespace qev::workspace

#include "qev/workspace.hpp"

namespace qev::workspace {

namespace {

// The spare mappings, oldest first, with the bytes of each that may be
// resident. Plain data: it stays readable while the thread's other
// thread-local objects are destroyed, whatever their order.
class Spares {
public:
    // The smallest spare of `least` to `most` bytes, taken out of the set.
    bool take(std::size_t least, std::size_t most, Spare& out) noexcept {
        std::size_t best = kSlots;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t n = slots_[i].bytes;
            if (n >= least && n <= most && (best == kSlots || n < slots_[best].bytes)) best = i;
        }
        if (best == kSlots) return false;
        out = slots_[best];
        remove(best);
        return true;
    }

    // Keeps `s` when its resident bytes fit `room`, making room by releasing
    // the oldest spares; false when it cannot be kept.
    bool keep(const Spare& s, std::size_t room) noexcept {
        if (s.resident > room) return false;
        while (count_ == kSlots || resident_ + s.resident > room) release_oldest();
        slots_[count_++] = s;
        resident_ += s.resident;
        return true;
    }

    // Releases the oldest spares until the rest fit `room`.
    void shrink_to(std::size_t room) noexcept {
        while (resident_ > room) release_oldest();
    }

    void clear() noexcept {
        while (count_ > 0) release_oldest();
    }

    std::size_t resident() const noexcept { return resident_; }

private:
    static constexpr std::size_t kSlots = 4;

    void release_oldest() noexcept {
        slots_[0].release(slots_[0].data, slots_[0].bytes);
        remove(0);
    }

    void remove(std::size_t i) noexcept {
        resident_ -= slots_[i].resident;
        for (std::size_t k = i + 1; k < count_; ++k) slots_[k - 1] = slots_[k];
        --count_;
    }

    Spare slots_[kSlots]{};
    std::size_t count_ = 0;
    std::size_t resident_ = 0;
};

struct Workspace {
    Spares spares;
    std::size_t held[kHolders]{};
    // Set once the release at thread end is registered.
    bool armed = false;
    // Set when the thread ends: nothing given back from then on is kept.
    bool closed = false;

    std::size_t held_total() const noexcept {
        std::size_t sum = 0;
        for (std::size_t h : held) sum += h;
        return sum;
    }
    // What the cap leaves beside `others` bytes kept.
    static std::size_t room(std::size_t others) noexcept {
        return others < kKeepBytes ? kKeepBytes - others : 0;
    }
};

// Constant-initialised and trivially destroyed, so that the holders' own
// thread-local objects may report to it and give it spares in any order
// while the thread ends; Closer releases the spares then.
thread_local constinit Workspace t_workspace{};

struct Closer {
    bool used = false;
    ~Closer() {
        t_workspace.closed = true;
        t_workspace.spares.clear();
    }
};
thread_local Closer t_closer;

// Registers the closer (its first use does).
[[gnu::noinline]] void arm(Workspace& w) noexcept {
    w.armed = true;
    t_closer.used = true;
}

// The workspace of the calling thread, with its release at thread end
// registered. Each function looks its thread-local up once: in a shared
// library every lookup is a call.
Workspace& workspace() noexcept {
    Workspace& w = cached(t_workspace);
    if (!w.armed && !w.closed) [[unlikely]] arm(w);
    return w;
}

std::size_t index(Holder h) noexcept { return static_cast<std::size_t>(h); }

}  // namespace

bool take_spare(std::size_t least, std::size_t most, Spare& out) noexcept {
    Workspace& w = cached(t_workspace);
    return w.spares.take(least, most, out);
}

bool keep_spare(const Spare& s) noexcept {
    Workspace& w = workspace();
    if (w.closed) return false;
    return w.spares.keep(s, Workspace::room(w.held_total()));
}

bool could_keep_spare(std::size_t resident) noexcept {
    const Workspace& w = cached(t_workspace);
    return !w.closed && resident <= Workspace::room(w.held_total());
}

std::size_t spare_bytes() noexcept {
    const Workspace& w = cached(t_workspace);
    return w.spares.resident();
}

std::size_t room_for(Holder h) noexcept {
    const Workspace& w = cached(t_workspace);
    if (w.closed) return 0;
    return Workspace::room(w.held_total() - w.held[index(h)]);
}

void set_held_bytes(Holder h, std::size_t bytes) noexcept {
    Workspace& w = workspace();
    w.held[index(h)] = bytes;
    w.spares.shrink_to(Workspace::room(w.held_total()));
}

std::size_t kept_bytes() noexcept {
    const Workspace& w = cached(t_workspace);
    return w.spares.resident() + w.held_total();
}

}  // namespace qev::workspace

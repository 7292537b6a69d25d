// Stack headroom for the library's walks. The parser, the JSON reader and the
// tree writers recurse over nesting that is bounded (see kMaxNesting and the
// reader's depth limit), so a call needs at most a known amount of stack. The
// caller's thread may have less: Python threads started with a small
// threading.stack_size, musl's 128 KiB default, servers with many threads.
// run_with_stack measures what is left at entry and, when it is short, runs
// the call on a stack of the library's own: one per calling thread, mapped on
// first need (pages are committed only as they are touched; all but its top
// pages are given back after each call, and those count against the thread's
// workspace, qev/workspace.hpp) and unmapped when the thread ends. Switching to it costs about a microsecond; on a thread
// with room (the main thread, default threads) the check costs a thread-local
// read and a subtraction.
#pragma once

#include <ucontext.h>

#include <cstddef>
#include <exception>
#include <utility>

namespace qev {

// What one call may use: the deepest walk measured in a Release build (the
// parser at its nesting bound needs well under 1 MiB), with a wide margin.
inline constexpr std::size_t kStackNeeded = std::size_t{2} << 20;
// Size of the library's own stack, used when the caller's is too small.
inline constexpr std::size_t kOwnStackSize = std::size_t{8} << 20;
// The own stack's pages kept resident between calls, counted against the
// workspace's cap.
inline constexpr std::size_t kStackKeptBytes = std::size_t{64} << 10;

// Bytes of stack left below the current frame on this thread, or a very
// large number when the thread's stack bounds cannot be read.
std::size_t stack_left();

namespace detail {

// A thread's own stack, with an inaccessible page at its low end so that an
// overflow faults instead of overwriting memory.
struct OwnStack {
    void* base = nullptr;
    std::size_t guard = 0;
    bool in_use = false;
    // What the switch to the stack runs.
    void (*fn)(void*) = nullptr;
    void* ctx = nullptr;
    ucontext_t caller{};

    OwnStack() = default;
    OwnStack(const OwnStack&) = delete;
    OwnStack& operator=(const OwnStack&) = delete;
    ~OwnStack();
    bool mapped() const noexcept { return base != nullptr; }
    bool map() noexcept;
    // Gives back the pages below the top kStackKeptBytes.
    void trim() noexcept;
};

// The calling thread's own stack (mapped on first use).
OwnStack& own_stack() noexcept;

// Runs fn(ctx) on this thread's own stack of kOwnStackSize bytes. Returns
// false when that stack could not be mapped. fn must not throw.
bool run_on_own_stack(void (*fn)(void*), void* ctx);

}  // namespace detail

// Runs f() where kStackNeeded bytes of stack are available: in place when the
// caller's stack has them, else on the library's own stack for this thread.
// An exception thrown by f reaches the caller either way; std::bad_alloc when
// no stack could be mapped.
template <class F>
void run_with_stack(F&& f) {
    if (stack_left() >= kStackNeeded) {
        f();
        return;
    }
    struct Ctx {
        F* f;
        std::exception_ptr error;
    } ctx{&f, nullptr};
    auto trampoline = [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        try {
            (*c->f)();
        } catch (...) {
            c->error = std::current_exception();
        }
    };
    if (!detail::run_on_own_stack(trampoline, &ctx)) throw std::bad_alloc();
    if (ctx.error) std::rethrow_exception(ctx.error);
}

}  // namespace qev

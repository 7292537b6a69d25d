#include "qev/stack.hpp"

#include "qev/mapping.hpp"
#include "qev/workspace.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace qev {

namespace {

// Lowest usable address of this thread's stack (above the guard area); 0
// when unknown.
std::uintptr_t read_stack_floor() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    return ok ? reinterpret_cast<std::uintptr_t>(addr) + guard : 0;
}

// The floor, read once per thread. Plain data with a constant start (1 until
// read: no stack ends at address 1), so that a lookup needs no guard.
thread_local constinit std::uintptr_t t_stack_floor = 1;

std::uintptr_t stack_floor() {
    std::uintptr_t& floor = workspace::cached(t_stack_floor);
    if (floor == 1) [[unlikely]] floor = read_stack_floor();
    return floor;
}

thread_local detail::OwnStack t_own_stack;

void own_stack_main() {
    detail::OwnStack& own = detail::own_stack();
    own.fn(own.ctx);
    // Returning resumes `caller` through uc_link.
}

}  // namespace

namespace detail {

OwnStack& own_stack() noexcept { return t_own_stack; }

OwnStack::~OwnStack() {
    if (!base) return;
    munmap(base, kOwnStackSize);
    workspace::set_held_bytes(workspace::Holder::kOwnStack, 0);
}

bool OwnStack::map() noexcept {
    if (base) return true;
    guard = page_size();
    void* p = mmap(nullptr, kOwnStackSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return false;
    if (mprotect(p, guard, PROT_NONE) != 0) {
        munmap(p, kOwnStackSize);
        return false;
    }
    base = p;
    workspace::set_held_bytes(workspace::Holder::kOwnStack, kStackKeptBytes);
    return true;
}

void OwnStack::trim() noexcept {
    // The stack grows down from base + kOwnStackSize.
    const std::size_t below = kOwnStackSize - guard - kStackKeptBytes;
    madvise(static_cast<char*>(base) + guard, below, MADV_DONTNEED);
}

}  // namespace detail

std::size_t stack_left() {
    // On the library's own stack the thread's bounds do not apply, and the
    // own stack is always large enough.
    if (workspace::cached(t_own_stack).in_use) return std::numeric_limits<std::size_t>::max();
    const std::uintptr_t floor = stack_floor();
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (floor == 0) return std::numeric_limits<std::size_t>::max();
    return here > floor ? here - floor : 0;
}

namespace detail {

bool run_on_own_stack(void (*fn)(void*), void* ctx) {
    OwnStack& own = own_stack();
    if (!own.map()) return false;
    ucontext_t callee;
    if (getcontext(&callee) != 0) return false;
    callee.uc_stack.ss_sp = static_cast<char*>(own.base) + own.guard;
    callee.uc_stack.ss_size = kOwnStackSize - own.guard;
    callee.uc_link = &own.caller;
    makecontext(&callee, own_stack_main, 0);
    own.fn = fn;
    own.ctx = ctx;
    own.in_use = true;
    const bool switched = swapcontext(&own.caller, &callee) == 0;
    own.in_use = false;
    own.trim();
    return switched;
}

}  // namespace detail

}  // namespace qev

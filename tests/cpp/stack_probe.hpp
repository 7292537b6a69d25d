// Measuring the stack a piece of library code uses: it runs on a thread whose
// stack is pre-filled with a pattern, and the untouched part at the far end
// tells the high-water mark.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace qev::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline constexpr unsigned char kFill = 0xA5;
inline constexpr std::size_t kStackSize = std::size_t{64} << 20;

// Runs f on a thread with a fresh 64 MiB stack (a guard page below it) and
// returns the number of stack bytes it touched.
inline std::size_t peak_stack_use(const std::function<void()>& f) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, kStackSize + page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    EXPECT_NE(map, MAP_FAILED);
    if (map == MAP_FAILED) return 0;
    mprotect(map, page, PROT_NONE);
    auto* stack = static_cast<unsigned char*>(map) + page;
    std::memset(stack, kFill, kStackSize);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStackSize);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);

    std::size_t untouched = 0;
    while (untouched < kStackSize && stack[untouched] == kFill) ++untouched;
    munmap(map, kStackSize + page);
    return kStackSize - untouched;
}

}  // namespace qev::testing

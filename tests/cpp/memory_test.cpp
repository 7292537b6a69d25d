// The memory layer: the output buffer's blocks, spare mappings and the one
// cap of what a thread keeps between calls. The workspace is per thread, so
// each test that reads it runs on a thread of its own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qev/lib.hpp"
#include "qev/mapping.hpp"
#include "qev/out_buffer.hpp"
#include "qev/parse/parser.hpp"
#include "qev/stack.hpp"
#include "qev/workspace.hpp"

namespace {

using qev::Mapping;
using qev::OutputBuffer;
namespace workspace = qev::workspace;

constexpr std::size_t kMiB = std::size_t{1} << 20;

template <class F>
void on_fresh_thread(F&& f) {
    std::thread(std::forward<F>(f)).join();
}

TEST(OutputBuffer, KeepsItsBytesAcrossTheMapThresholdAndMoves) {
    OutputBuffer buf;
    std::string expected;
    std::mt19937 rng(5);
    while (expected.size() < 3 * qev::kMapFrom) {
        const char c = static_cast<char>('a' + rng() % 26);
        switch (rng() % 4) {
            case 0: buf.push_back(c); expected.push_back(c); break;
            case 1: buf.append(std::size_t{1000}, c); expected.append(1000, c); break;
            case 2: buf.append(expected.data(), std::size_t{7}); expected.append(expected.data(), 7); break;
            default: {
                const std::string piece(rng() % 5000, c);
                buf.append(piece.data(), piece.data() + piece.size());
                expected += piece;
            }
        }
    }
    EXPECT_TRUE(buf.mapped());
    EXPECT_EQ(buf.view(), expected);
    buf.resize(10);
    buf.resize(12, 'z');
    EXPECT_EQ(buf.view(), expected.substr(0, 10) + "zz");

    OutputBuffer moved(std::move(buf));
    EXPECT_EQ(moved.view(), expected.substr(0, 10) + "zz");
    EXPECT_EQ(buf.size(), 0u);
    buf = std::move(moved);
    EXPECT_EQ(buf.size(), 12u);
}

// release_front gives back exactly the whole pages below the mark of a
// buffer too large for the thread to keep: they read as zero, and every byte
// from the first page it keeps is intact. A buffer that the thread keeps as
// a spare keeps its pages for the next call.
TEST(OutputBuffer, ReleasesExactlyTheWholePagesBelowTheMark) {
    on_fresh_thread([] {
        const std::size_t page = qev::page_size();
        {
            OutputBuffer kept(4 * qev::kMapFrom);
            const std::string text(3 * qev::kMapFrom, 'k');
            kept.append(text);
            ASSERT_TRUE(kept.mapped());
            EXPECT_EQ(kept.release_front(2 * qev::kMapFrom), 0u);
            EXPECT_EQ(kept.view(), text);
        }
        std::string text(qev::workspace::kKeepBytes + 3 * qev::kMapFrom + 17, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        for (const std::size_t mark : {std::size_t{5}, page, page + 5, 3 * page - 1, qev::kMapFrom + 5,
                                       text.size() + 100}) {
            OutputBuffer buf(text.size() + qev::kMapFrom);
            ASSERT_TRUE(buf.mapped());
            buf.append(text);
            const std::size_t whole = std::min(mark, text.size()) / page * page;
            EXPECT_EQ(buf.release_front(mark), whole) << mark;
            ASSERT_EQ(buf.size(), text.size());
            EXPECT_EQ(buf.view().substr(whole), std::string_view(text).substr(whole)) << mark;
            if (whole != 0) {
                EXPECT_EQ(buf[0], '\0') << mark;
                EXPECT_EQ(buf[whole - 1], '\0') << mark;
            }
        }
        // A block from the heap is never given back.
        OutputBuffer small;
        small.append(text.substr(0, 3 * page));
        EXPECT_FALSE(small.mapped());
        EXPECT_EQ(small.release_front(2 * page), 0u);
        EXPECT_EQ(small.view(), std::string_view(text).substr(0, 3 * page));
    });
}

// A buffer on a provided block passes its reserve on as a hint, asks the
// provider for every growth with the bytes written so far and what it needs,
// fills no more than it was given, and leaves the block to it.
TEST(OutputBuffer, ProvidedBlockGrowsThroughItsOwnerAndStaysWithIt) {
    struct VectorStorage final : OutputBuffer::Storage {
        std::vector<char> block;
        std::size_t hint = 0;
        std::vector<std::size_t> used_at_growth;
        void reserve(std::size_t capacity) override { hint = capacity; }
        char* grow(std::size_t used, std::size_t need, std::size_t& got) override {
            EXPECT_GT(need, used);
            used_at_growth.push_back(used);
            // Just what is needed, so that every append past it asks again.
            block.resize(need);
            got = block.size();
            return block.data();
        }
    } storage;
    std::string expected;
    {
        OutputBuffer buf(storage, 10);
        for (int i = 0; expected.size() < 2 * qev::kMapFrom; ++i) {
            const std::string piece(static_cast<std::size_t>(i % 300), static_cast<char>('a' + i % 26));
            buf.append(piece);
            expected += piece;
        }
        EXPECT_EQ(buf.view(), expected);
        EXPECT_FALSE(buf.mapped());
        EXPECT_EQ(buf.data(), storage.block.data());
    }
    EXPECT_EQ(storage.hint, 10u);
    ASSERT_GE(storage.used_at_growth.size(), 2u);
    EXPECT_EQ(storage.used_at_growth.front(), 0u);
    EXPECT_EQ(std::string_view(storage.block.data(), expected.size()), expected);
}

// A request takes the smallest spare that fits, whatever the order the
// spares were given back in, with the bytes of it that may be resident.
TEST(Workspace, TakesTheSmallestSpareThatFits) {
    on_fresh_thread([] {
        const std::size_t page = qev::page_size();
        const Mapping big = qev::map_memory(2 * kMiB);
        const Mapping small = qev::map_memory(kMiB / 2);
        const Mapping mid = qev::map_memory(kMiB);
        qev::unmap_memory(big.data, big.bytes, 1000);
        qev::unmap_memory(small.data, small.bytes, 0);
        qev::unmap_memory(mid.data, mid.bytes, 5000);

        // None of the spares is within [256 KiB, 384 KiB]: a fresh mapping.
        const Mapping fresh = qev::map_memory(qev::kMapFrom, qev::kMapFrom + qev::kMapFrom / 2);
        EXPECT_TRUE(fresh.data != big.data && fresh.data != small.data && fresh.data != mid.data);
        EXPECT_EQ(fresh.written, 0u);
        qev::release_mapping(fresh.data, fresh.bytes);

        const Mapping first = qev::map_memory(qev::kMapFrom, 4 * kMiB);
        EXPECT_EQ(first.data, small.data);
        EXPECT_EQ(first.bytes, kMiB / 2);
        EXPECT_EQ(first.written, 0u);
        const Mapping second = qev::map_memory(qev::kMapFrom, 4 * kMiB);
        EXPECT_EQ(second.data, mid.data);
        EXPECT_EQ(second.written, 2 * page);
        const Mapping third = qev::map_memory(qev::kMapFrom, 4 * kMiB);
        EXPECT_EQ(third.data, big.data);
        EXPECT_EQ(third.written, page);
        EXPECT_EQ(workspace::spare_bytes(), 0u);
        for (const Mapping& m : {first, second, third}) qev::release_mapping(m.data, m.bytes);
    });
}

// Spares, parser lists and stack share one cap: the oldest spares make room,
// a mapping written beyond the cap is not kept, and the spares give way to
// the lists a parse keeps. The lists are measured, not taken from the
// workspace's own count.
TEST(Workspace, EverythingKeptStaysWithinOneCap) {
    on_fresh_thread([] {
        const std::size_t chunk = 3 * kMiB;
        std::vector<Mapping> maps;
        for (int i = 0; i < 4; ++i) maps.push_back(qev::map_memory(chunk, chunk));
        for (const Mapping& m : maps) qev::unmap_memory(m.data, m.bytes, m.bytes);
        EXPECT_EQ(workspace::spare_bytes(), 2 * chunk);
        const Mapping over = qev::map_memory(workspace::kKeepBytes + kMiB);
        qev::unmap_memory(over.data, over.bytes, over.bytes);
        EXPECT_EQ(workspace::spare_bytes(), 2 * chunk);
        // The two newest were kept.
        for (int k = 0; k < 2; ++k) {
            const Mapping again = qev::map_memory(chunk, chunk);
            EXPECT_TRUE(again.data == maps[2].data || again.data == maps[3].data);
            qev::release_mapping(again.data, again.bytes);
        }

        std::string lines;
        while (lines.size() < kMiB) lines += "line of prose\n";
        for (const Mapping& m : {qev::map_memory(chunk, chunk), qev::map_memory(chunk, chunk)})
            qev::unmap_memory(m.data, m.bytes, m.bytes);
        ASSERT_TRUE(qev_core::parse_source_borrowed(qev::Borrowed(lines)));
        const std::size_t lists = qev::parse::kept_scratch_bytes();
        EXPECT_GT(lists, qev::kMapFrom);
        EXPECT_EQ(workspace::kept_bytes(), workspace::spare_bytes() + lists);
        EXPECT_LE(workspace::spare_bytes() + lists, workspace::kKeepBytes);
    });
}

namespace {
// Touches `bytes` of stack below its caller.
[[gnu::noinline]] void use_stack(std::size_t bytes) {
    char* block = static_cast<char*>(__builtin_alloca(bytes));
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory");
}
}  // namespace

// A call that runs on the library's own stack (the caller's is small) leaves
// only the stack's top pages resident, and they count against the cap.
TEST(Workspace, OwnStackKeepsOnlyItsTopPagesBetweenCalls) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{256} << 10);
    pthread_t thread;
    auto body = [](void*) -> void* {
        qev::run_with_stack([] { use_stack(kMiB); });
        const qev::detail::OwnStack& own = qev::detail::own_stack();
        EXPECT_TRUE(own.mapped());
        if (!own.mapped()) return nullptr;
        const std::size_t page = qev::page_size();
        std::vector<unsigned char> pages(qev::kOwnStackSize / page);
        EXPECT_EQ(mincore(own.base, qev::kOwnStackSize, pages.data()), 0);
        std::size_t resident = 0;
        for (unsigned char p : pages) resident += (p & 1) * page;
        EXPECT_LE(resident, qev::kStackKeptBytes);
        EXPECT_EQ(workspace::kept_bytes(), qev::kStackKeptBytes);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, nullptr), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

namespace {
// An object for workspace::Kept that counts the live ones and claims the
// bytes it is told to.
struct Probe {
    static inline int live = 0;
    std::size_t claimed = 0;
    int cleared = 0;
    Probe() { ++live; }
    ~Probe() { --live; }
    void clear() noexcept { ++cleared; }
    std::size_t bytes() const noexcept { return claimed; }
};
using KeptProbe = workspace::Kept<Probe, workspace::Holder::kDataState>;
}  // namespace

// A kept object serves the next loan, emptied; a loan while it is lent gets
// a new one, and only one is kept; one beyond the limit is freed; what is
// kept counts against the cap and goes with the thread.
TEST(Workspace, KeptObjectServesTheNextCallWithinItsLimit) {
    on_fresh_thread([] {
        const Probe* first = nullptr;
        {
            auto loan = KeptProbe::lend();
            first = &*loan;
            loan->claimed = 1000;
        }
        EXPECT_EQ(workspace::kept_bytes(), 1000u);
        {
            auto a = KeptProbe::lend();
            EXPECT_EQ(&*a, first);
            EXPECT_EQ(a->cleared, 1);
            auto b = KeptProbe::lend();
            EXPECT_NE(&*b, first);
            EXPECT_EQ(Probe::live, 2);
            EXPECT_EQ(workspace::kept_bytes(), 1000u);  // reported until one is given back
            b->claimed = 3000;
        }  // b goes back first and is kept; a is freed
        EXPECT_EQ(Probe::live, 1);
        EXPECT_EQ(workspace::kept_bytes(), 3000u);
        KeptProbe::lend()->claimed = workspace::kKeptObjectBytes + 1;
        EXPECT_EQ(Probe::live, 0);
        EXPECT_EQ(workspace::kept_bytes(), 0u);
        KeptProbe::lend()->claimed = 10;
        EXPECT_EQ(Probe::live, 1);
        EXPECT_EQ(workspace::kept_bytes(), 10u);
    });
    EXPECT_EQ(Probe::live, 0);
}

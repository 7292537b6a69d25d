// The output buffer's growth: random edits against a std::string that does
// the same, through every way the block grows (the heap, a mapping of its
// own, a block its owner provides), checked after every edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "qev/mapping.hpp"
#include "qev/out_buffer.hpp"

namespace {

using qev::OutputBuffer;

// A block from the heap that grows to exactly the bytes asked for, the
// tightest a provider may be.
class TightStorage final : public OutputBuffer::Storage {
public:
    ~TightStorage() { std::free(block_); }
    void reserve(std::size_t) override {}
    char* grow(std::size_t used, std::size_t need, std::size_t& got) override {
        EXPECT_LE(used, need);
        void* p = std::realloc(block_, need ? need : 1);
        if (!p) throw std::bad_alloc();
        block_ = static_cast<char*>(p);
        got = need;
        return block_;
    }

private:
    char* block_ = nullptr;
};

// A bytes pattern that shows any shifted or lost run.
std::string pattern(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    const auto start = static_cast<unsigned>(rng());
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (start + i * 7) % 53);
    return s;
}

void edit_randomly(OutputBuffer& buf, std::mt19937& rng, std::size_t steps, std::size_t largest) {
    std::string model(buf.data() ? std::string_view(buf.data(), buf.size()) : std::string_view());
    std::uniform_int_distribution<int> op(0, 9);
    auto below = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % (n + 1)) : 0; };
    for (std::size_t step = 0; step < steps; ++step) {
        // Mostly small edits, now and then a large one that crosses the
        // heap block's limit or a mapping's length.
        const std::size_t len = rng() % 8 == 0 ? below(largest) : below(40);
        switch (op(rng)) {
            case 0:
            case 1: {
                const std::string s = pattern(rng, len);
                buf.append(s);
                model += s;
                break;
            }
            case 2: {
                const char c = static_cast<char>('a' + step % 26);
                buf.push_back(c);
                model.push_back(c);
                break;
            }
            case 3:
                buf.append(len, '#');
                model.append(len, '#');
                break;
            case 4: {
                const std::size_t at = below(model.size());
                const std::string s = pattern(rng, len);
                buf.insert(at, s);
                model.insert(at, s);
                break;
            }
            case 5: {
                const std::size_t at = below(model.size());
                buf.insert(at, len, '=');
                model.insert(at, len, '=');
                break;
            }
            case 6: {
                const std::size_t at = below(model.size());
                const std::size_t n = below(model.size() - at);
                buf.erase(at, n);
                model.erase(at, n);
                break;
            }
            case 7:
                if (!model.empty()) {
                    buf.pop_back();
                    model.pop_back();
                }
                break;
            case 8: {
                const std::size_t n = rng() % 2 ? below(model.size()) : model.size() + len;
                buf.resize(n, '~');
                model.resize(n, '~');
                break;
            }
            case 9:
                if (rng() % 16 == 0) {
                    buf.clear();
                    model.clear();
                }
                break;
        }
        ASSERT_EQ(buf.size(), model.size()) << "step " << step;
        ASSERT_GE(buf.capacity(), buf.size());
        ASSERT_TRUE(model.empty() || std::memcmp(buf.data(), model.data(), model.size()) == 0)
            << "step " << step;
    }
}

TEST(OutputBuffer, RandomEditsKeepTheBytesThroughEveryGrowth) {
    const std::size_t largest = qev::kMapFrom / 3;  // a few of them cross into a mapping
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        {
            OutputBuffer buf;  // from empty, no reserve
            edit_randomly(buf, rng, 400, largest);
        }
        {
            OutputBuffer buf(qev::kMapFrom + 1);  // a mapping from the start
            EXPECT_TRUE(buf.mapped());
            edit_randomly(buf, rng, 400, largest);
        }
        {
            TightStorage storage;
            OutputBuffer buf(storage, 0);
            edit_randomly(buf, rng, 400, largest);
        }
    }
}

// A buffer moved mid-way keeps its bytes and its block, and the moved-from
// buffer starts again empty.
TEST(OutputBuffer, MovesCarryTheBlock) {
    std::mt19937 rng(99);
    for (std::size_t size : {std::size_t{10}, qev::kMapFrom + 10}) {
        OutputBuffer a;
        const std::string s = pattern(rng, size);
        a.append(s);
        const char* block = a.data();
        OutputBuffer b(std::move(a));
        EXPECT_EQ(b.data(), block);
        EXPECT_EQ(std::string_view(b.data(), b.size()), s);
        EXPECT_EQ(a.size(), 0u);
        a.append("again");
        EXPECT_EQ(std::string_view(a.data(), a.size()), "again");
        a = std::move(b);
        EXPECT_EQ(std::string_view(a.data(), a.size()), s);
        edit_randomly(a, rng, 100, 1000);
    }
}

}  // namespace

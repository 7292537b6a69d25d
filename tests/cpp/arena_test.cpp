// The tree's memory: the arena's blocks, lists that grow only in a named
// arena, Documents that own their arena and source, and records taken from
// one document into another.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "qev/arena.hpp"
#include "qev/describe.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/mapping.hpp"
#include "qev/ownership.hpp"
#include "qev/parse/parser.hpp"
#include "qev/types.hpp"
#include "test_support.hpp"

namespace {

using qev::Arena;
using qev::Document;
using qev::Node;
using qev::Nodes;
using qev::Text;
using qev::Vec;

TEST(Arena, AllocatesAlignedMemoryAcrossGrowingBlocks) {
    Arena arena(64);
    for (std::size_t n : {1u, 7u, 16u, 3u, 100000u, 5u, 300000u, 8u, 9000000u}) {
        for (std::size_t align : {1u, 8u, 16u}) {
            char* p = static_cast<char*>(arena.allocate(n, align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            EXPECT_TRUE(arena.contains(p));
            EXPECT_TRUE(arena.contains(p + n - 1));
            for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(i);
        }
    }
    EXPECT_GE(arena.reserved(), arena.used());
    int local = 0;
    EXPECT_FALSE(arena.contains(&local));
}

TEST(Arena, RewindGivesBackWhatCameAfterTheMark) {
    // Rewinding within the first block, across later blocks, and nested marks
    // rewound inner first: the state after each rewind is the state at its
    // mark, and what was allocated before a mark keeps its bytes.
    for (std::size_t beyond : {16u, 5000u, 3000000u}) {
        Arena arena(4096);
        char* kept = static_cast<char*>(arena.allocate(100, 8));
        std::memset(kept, 'k', 100);
        const Arena::Mark outer = arena.mark();
        const std::size_t used = arena.used(), reserved = arena.reserved();
        void* first_after = arena.allocate(8, 8);
        const Arena::Mark inner = arena.mark();
        const std::size_t inner_used = arena.used(), inner_reserved = arena.reserved();
        for (int i = 0; i < 3; ++i) std::memset(arena.allocate(beyond, 8), 'x', beyond);
        arena.rewind(inner);
        EXPECT_EQ(arena.used(), inner_used) << beyond;
        EXPECT_EQ(arena.reserved(), inner_reserved) << beyond;
        arena.rewind(outer);
        EXPECT_EQ(arena.used(), used) << beyond;
        EXPECT_EQ(arena.reserved(), reserved) << beyond;
        EXPECT_EQ(arena.allocate(8, 8), first_after) << beyond;
        EXPECT_EQ(std::string_view(kept, 100), std::string(100, 'k')) << beyond;
    }
    // A mark taken before the first block: all goes, the arena stays usable.
    Arena fresh;
    const Arena::Mark empty = fresh.mark();
    fresh.allocate(10000, 8);
    fresh.rewind(empty);
    EXPECT_EQ(fresh.used(), 0u);
    EXPECT_NE(fresh.allocate(10, 8), nullptr);
}

TEST(Arena, OnlyTheLastAllocationIsTakenBack) {
    Arena arena(4096);
    void* a = arena.allocate(32, 8);
    void* b = arena.allocate(32, 8);
    const std::size_t used = arena.used();
    arena.release(a, 32);  // not the last: stays used
    EXPECT_EQ(arena.used(), used);
    arena.release(b, 32);  // the last: rolled back and handed out again
    EXPECT_EQ(arena.used(), used - 32);
    EXPECT_EQ(arena.allocate(32, 8), b);
    // Memory of another arena is never taken.
    Arena other(4096);
    void* c = other.allocate(32, 8);
    arena.release(c, 32);
    EXPECT_EQ(arena.used(), used);
}

TEST(Vec, GrowsInTheNamedArenaAndMovesEmptyTheSource) {
    Arena arena;
    Vec<Text> v;
    for (int i = 0; i < 1000; ++i) v.push_back(arena, Text("item"));
    EXPECT_EQ(v.size(), 1000u);
    EXPECT_TRUE(arena.contains(v.data()));
    Vec<Text> moved(std::move(v));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(moved.size(), 1000u);
    moved.erase(moved.begin() + 1, moved.end() - 1);
    EXPECT_EQ(moved.size(), 2u);
    moved.insert(arena, 1, Text("mid"));
    EXPECT_EQ(moved[1], "mid");
    EXPECT_EQ(moved[2], "item");
}

// A list built with nothing else allocated in between grows where it is and
// ends at its exact size, leaving no buffer behind; one whose growth is
// interleaved with another list's still keeps every element.
TEST(Vec, ListsBuiltAloneEndAtTheirExactSize) {
    Arena arena;
    Vec<Text> alone;
    for (int i = 0; i < 37; ++i) alone.push_back(arena, Text("item"));
    EXPECT_EQ(alone.capacity(), 37u);
    EXPECT_EQ(arena.used(), 37 * sizeof(Text));

    Vec<Text> a, b;
    for (int i = 0; i < 100; ++i) {
        a.push_back(arena, Text::copy(arena, std::to_string(i)));
        b.push_back(arena, Text::copy(arena, std::to_string(-i)));
    }
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(a[i], std::to_string(i));
        EXPECT_EQ(b[i], std::to_string(-i));
    }
}

// The compact layout: an optional text or list is the size of a text or
// list, node lists hold records of one text or list and a tag, inline lists
// pieces of one text and a tag.
static_assert(sizeof(qev::OptText) == sizeof(Text));
static_assert(sizeof(qev::Opt<Text>) == sizeof(Text));
static_assert(sizeof(qev::Opt<Nodes>) == sizeof(Nodes));
static_assert(sizeof(qev::Inline) <= sizeof(Text) + 8);
static_assert(sizeof(Node) <= sizeof(Text) + 8);

TEST(OptText, ReadsLikeAnOptionalText) {
    qev::OptText none;
    qev::OptText empty = Text();
    qev::OptText some = Text("x");
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(empty.has_value());  // present and empty is not absent
    EXPECT_TRUE(some && *some == "x");
    EXPECT_EQ(none, std::nullopt);
    EXPECT_NE(empty, none);
    EXPECT_EQ(some, std::optional<Text>(Text("x")));
    EXPECT_EQ(none.value_or(Text("d")), "d");
    some.reset();
    EXPECT_EQ(some, none);
    EXPECT_EQ(some.emplace(), "");
    EXPECT_TRUE(some.has_value());
}

TEST(OptVec, ReadsLikeAnOptionalList) {
    Arena arena;
    qev::Opt<Nodes> none;
    qev::Opt<Nodes> some = Nodes();
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(none, std::nullopt);
    EXPECT_TRUE(some.has_value());  // present and empty is not absent
    EXPECT_TRUE(some->empty());
    some->push_back(arena, Node(arena, qev::Comment{Text("c")}));
    qev::Opt<Nodes> moved = std::move(some);
    ASSERT_TRUE(moved && moved->size() == 1);
    EXPECT_EQ(moved->front().get<qev::Comment>()->text, "c");
    moved.reset();
    EXPECT_FALSE(moved.has_value());
    EXPECT_TRUE(moved.emplace().empty());
    EXPECT_TRUE(moved.has_value());
    moved = std::nullopt;
    EXPECT_FALSE(moved.has_value());
}

// A list can only grow in an arena the caller names, and a record can only
// be copied on purpose into a named arena: building a record outside any
// document, or sharing a list between two records, does not compile.
template <class T>
concept GrowsWithoutArena = requires(T v, typename T::value_type e) { v.push_back(std::move(e)); };
static_assert(!GrowsWithoutArena<Vec<Text>>);
static_assert(!GrowsWithoutArena<Nodes>);
static_assert(!std::is_copy_constructible_v<Nodes>);
static_assert(!std::is_copy_constructible_v<Node>);
static_assert(!std::is_copy_constructible_v<qev::Task>);
static_assert(!std::is_constructible_v<Text, std::string_view>);
static_assert(!std::is_constructible_v<Text, std::string>);
static_assert(std::is_trivially_destructible_v<Node>);
static_assert(std::is_trivially_destructible_v<qev::Inline>);
static_assert(std::is_trivially_destructible_v<qev::ProjectDef>);
static_assert(std::is_trivially_destructible_v<qev::IssueDef>);

Document built_document(std::size_t nodes) {
    Document doc;
    Arena& a = doc.arena();
    for (std::size_t i = 0; i < nodes; ++i) {
        qev::Task t;
        t.text = Text::copy(a, std::string(40, static_cast<char>('a' + i % 26)));
        t.children.push_back(a, Node(a, qev::Prose{Text("a child prose line"), {}}));
        doc.nodes().push_back(a, Node(a, std::move(t)));
    }
    return doc;
}

TEST(Document, MovesKeepTheTreeWithItsArena) {
    Document doc = built_document(100);
    const Arena* arena = &doc.arena();
    EXPECT_TRUE(arena->contains(doc.nodes().data()));
    Document moved(std::move(doc));
    EXPECT_EQ(&moved.arena(), arena);
    EXPECT_TRUE(doc.nodes().empty());
    ASSERT_EQ(moved.nodes().size(), 100u);
    EXPECT_EQ(moved.nodes()[3].get<qev::Task>()->text, std::string(40, 'd'));

    Document other = built_document(10);
    other = std::move(moved);
    EXPECT_EQ(&other.arena(), arena);
    EXPECT_EQ(other.nodes()[99].get<qev::Task>()->children[0].get<qev::Prose>()->text,
              "a child prose line");
}

TEST(Document, ParsedTextsAreSlicesOfItsOwnSourceCopy) {
    std::string source = "# Heading with a name\n  [ ] a task with some text\n";
    auto r = qev_core::parse_source(source);
    ASSERT_TRUE(r.ok());
    const Document& doc = r.value();
    const std::string_view owned = doc.source();
    EXPECT_EQ(owned, source);
    EXPECT_NE(owned.data(), source.data());
    const auto* g = doc.nodes()[0].get<qev::Group>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, "Heading with a name");
    EXPECT_TRUE(g->name.data() >= owned.data() && g->name.data() < owned.data() + owned.size());
    // The caller's text may change or go: the document does not refer to it.
    source.assign(source.size(), 'x');
    source.clear();
    source.shrink_to_fit();
    EXPECT_EQ(g->children[0].get<qev::Task>()->text, "a task with some text");
}

// Lines that a block's reader takes into fields of its record cost the tree
// nothing: it is as large with one of them as with many.
TEST(Document, LinesTakenIntoFieldsLeaveNothingBehind) {
    struct Case {
        std::string_view head, line;
    };
    const Case cases[] = {
        {"[ ] t\n", "  status: done\n"},
        {"[ ] t\n", "  on_pass:\n"},
        {"validate v:\n", "  id: V1\n"},
        {"lattice_constraint: c\n", "    rule: one per key\n"},
        {"lattice_frontier:\n", "    expected_schema: s\n"},
        {"pressure_effect:\n", "    dynamic: decay\n"},
    };
    for (const Case& c : cases) {
        auto tree_bytes = [&](int lines) -> std::size_t {
            std::string text(c.head);
            for (int i = 0; i < lines; ++i) text += c.line;
            auto r = qev_core::parse_source_borrowed(qev::Borrowed(text));
            EXPECT_TRUE(r.ok()) << text;
            return r.ok() ? r.value().arena().used() : 0;
        };
        EXPECT_EQ(tree_bytes(1), tree_bytes(40)) << c.head << c.line;
    }
}

TEST(Document, ParseErrorsOutliveTheDroppedTree) {
    auto r = qev_core::parse_source("# Sync\n  ## feed\n    class: hourly and then some more words\n");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("hourly and then some more words"), std::string::npos);
    EXPECT_EQ(r.error().declaration, std::optional<std::string>("feed"));
}

// In checked builds, memory of one arena mixed into records of another stops
// the program where it happens instead of leaving a dangling tree behind.
#if defined(QEV_OWNER_CHECKS)
TEST(OwnershipDeathTest, MemoryDoesNotCrossDocuments) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*misuse)();
        const char* message;
    };
    const Case cases[] = {
        {"a list moved over a list of another arena",
         [] {
             Document a = built_document(2);
             Document b = built_document(2);
             b.nodes() = std::move(a.nodes());
         },
         "moved over a list of another document's arena"},
        {"another document's node list moved into an empty document",
         [] {
             Document a = built_document(2);
             Document b;
             b.nodes() = std::move(a.nodes());
         },
         "moved over a list of another document's arena"},
        {"a list of a dropped document moved into another",
         [] {
             Document b = built_document(1);
             Nodes taken = std::move(built_document(1).nodes());  // its arena is gone
             b.nodes() = std::move(taken);
         },
         "moved over a list of another document's arena"},
        {"a list grown in another document's arena",
         [] {
             Document a = built_document(2);
             Document b = built_document(2);
             a.nodes().push_back(b.arena(), Node(b.arena(), qev::Comment{Text("c")}));
         },
         "grown in another document's arena"},
        {"an empty document's list grown in another arena",
         [] {
             Document a;
             Document b;
             a.nodes().push_back(b.arena(), Node(b.arena(), qev::Comment{Text("c")}));
         },
         "grown in another document's arena"},
        {"a node built in another arena added to a document",
         [] {
             Document a;
             Document b;
             qev::Task t;
             t.text = Text("built in b");
             a.nodes().push_back(a.arena(), Node(b.arena(), std::move(t)));
         },
         "a node of another document's arena added to a list"},
        {"a node built in another arena inserted into a document",
         [] {
             Document a = built_document(2);
             Document b;
             a.nodes().insert(a.arena(), 1, Node(b.arena(), qev::Group{}));
         },
         "a node of another document's arena added to a list"},
        {"a rare block used with two arenas",
         [] {
             Document a;
             Document b;
             qev::Task t;
             t.rare.make(a.arena()).status = Text("open");
             t.rare.make(b.arena()).status = Text("done");
         },
         "a rare block used with another document's arena"},
        {"a boxed record moved over one of another arena",
         [] {
             Document a;
             Document b;
             qev::Box<qev::Task> in_a(a.arena(), qev::Task{});
             qev::Box<qev::Task> in_b(b.arena(), qev::Task{});
             in_a = std::move(in_b);
         },
         "a record moved over a record of another document's arena"},
        // What the containers cannot see as it happens is found when the
        // document is read whole (the library root's entries that take one).
        {"a text of another document assigned into a record",
         [] {
             Document a = built_document(1);
             Document b = built_document(1);
             b.nodes()[0].get<qev::Task>()->text = a.nodes()[0].get<qev::Task>()->text;
             (void)qev_core::to_json(b);
         },
         "a text that its document neither holds nor borrows"},
        {"a slice of a string that the document does not hold",
         [] {
             const std::string elsewhere = "kept by the caller, not the document";
             Document b = built_document(1);
             b.nodes()[0].get<qev::Task>()->text = Text::slice(elsewhere);
             (void)qev_core::render_doc(b);
         },
         "a text that its document neither holds nor borrows"},
        {"a list grown in another arena before it joined a record",
         [] {
             Document a;
             Document b;
             qev::Task t;
             t.children.push_back(b.arena(), Node(b.arena(), qev::Comment{Text("c")}));
             a.nodes().push_back(a.arena(), Node(a.arena(), std::move(t)));
             (void)qev_core::build_index(a);
         },
         "a list of another document's arena in a document"},
        // (Over a node of the same kind the boxed payload's move stops it.)
        {"a node of another arena assigned over a list element",
         [] {
             Document a = built_document(1);
             Document b;
             a.nodes()[0] = Node(b.arena(), qev::Group{});
             (void)qev_core::to_json(a);
         },
         "a record of another document's arena in a document"},
        {"a rare block made in another arena",
         [] {
             Document a = built_document(1);
             Document b;
             a.nodes()[0].get<qev::Task>()->rare.make(b.arena());
             (void)qev_core::to_json(a);
         },
         "a rare block of another document's arena in a document"},
    };
    for (const Case& c : cases) EXPECT_DEATH(c.misuse(), c.message) << c.what;
}

// Every document the library builds holds only its own memory, whether it
// copied its input or borrows it: the check of a document read whole passes
// for each builder over every seed.
TEST(Ownership, BuiltDocumentsPassTheirCheck) {
    const std::filesystem::path root = QEV_SOURCE_DIR;
    std::size_t checked = 0;
    for (const auto& e : std::filesystem::directory_iterator(root / "fuzz" / "corpus")) {
        const std::string source = qev::testing::read_file(e.path());
        std::vector<Document> docs;
        auto keep = [&](auto&& r) {
            if (r.ok()) docs.push_back(std::move(r.value()));
        };
        keep(qev_core::parse_source(source));
        keep(qev_core::parse_source_borrowed(qev::Borrowed(source)));
        keep(qev_core::from_markdown(source));
        keep(qev_core::from_markdown(qev::Borrowed(source)));
        std::string data;
        if (auto parsed = qev_core::parse_source(source); parsed.ok())
            if (auto json = qev_core::to_json(parsed.value()); json.ok()) data = std::move(json.value());
        if (!data.empty()) {
            keep(qev_core::from_json(data));
            keep(qev_core::from_json(qev::Borrowed(data)));
        }
        for (const Document& doc : docs) {
            qev::check_owned(doc);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);
}

// Legal moves stay legal in checked builds: within one arena, from an empty
// list, and whole documents trading places.
TEST(Ownership, MovesWithinOneArenaPass) {
    Document a = built_document(3);
    Nodes kept = std::move(a.nodes());
    a.nodes() = std::move(kept);
    a.nodes() = Nodes();
    a.nodes().push_back(a.arena(), Node(a.arena(), qev::Comment{Text("c")}));
    Document b = built_document(2);
    std::swap(a, b);
    EXPECT_EQ(a.nodes().size(), 2u);
    EXPECT_EQ(b.nodes().size(), 1u);
    b.nodes().push_back(b.arena(), Node(b.arena(), qev::Comment{Text("d")}));
}
#endif

// Under AddressSanitizer in checked builds, a reference kept past the life of
// what it points to is reported on its first read, also where the memory is
// still the library's: a streamed node after its callback, a text after its
// document went (its arena block kept as a spare mapping or freed).
#if defined(QEV_OWNER_CHECKS) && defined(QEV_ASAN)
struct KeepingSink final : qev::NodeSink {
    const Node* node_kept = nullptr;
    const qev::Task* task_kept = nullptr;
    bool read_node = false;
    std::size_t seen = 0;
    void node(const Node& n) override {
        if (read_node && node_kept) seen += node_kept->kind();
        if (!read_node && task_kept) seen += task_kept->text.size();
        node_kept = &n;
        task_kept = n.get<qev::Task>();
    }
    void open_group(const qev::Group&) override {}
    void close_group() override {}
};

TEST(OwnershipDeathTest, StaleReferencesAreReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            KeepingSink sink;
            (void)qev::parse::parse_stream("[ ] one\n[ ] two\n", sink);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            KeepingSink sink;
            sink.read_node = true;
            (void)qev::parse::parse_stream("# h\n  [ ] one\n  [ ] two\n", sink);
        },
        "use-after-poison");
    // The same through the JSON tree reader's nodes, one at a time.
    std::string json;
    qev::json::write_document(json, qev_core::parse_source("[ ] one\n[ ] two\n").value());
    for (const bool read_node : {false, true}) {
        EXPECT_DEATH(
            {
                KeepingSink sink;
                sink.read_node = read_node;
                (void)qev::json::read_nodes(json, sink);
            },
            "use-after-poison")
            << read_node;
    }
    // A document large enough that its arena block is a mapping, kept as a
    // spare once the document is dropped.
    EXPECT_DEATH(
        {
            std::string source;
            while (source.size() < (std::size_t{1} << 20)) source += "[ ] a task line\n";
            Text kept;
            {
                auto r = qev_core::parse_source(source);
                kept = r.value().nodes()[0].get<qev::Task>()->text;
            }
            volatile char c = kept.data()[0];
            (void)c;
        },
        "use-after-poison|SEGV");
    // A text of document A in a record of document B outlives A.
    EXPECT_DEATH(
        {
            Document b = built_document(1);
            {
                Document a = built_document(1);
                b.nodes()[0].get<qev::Task>()->text = a.nodes()[0].get<qev::Task>()->text;
            }
            volatile char c = b.nodes()[0].get<qev::Task>()->text.data()[0];
            (void)c;
        },
        "heap-use-after-free|use-after-poison");
}
#endif

// A node of one document appended to another is copied into the other's
// arena: dropping the first document leaves the second whole (the sanitizer
// build reports any read of the dropped arena).
TEST(Document, AppendCopiesNodesFromAnotherDocument) {
    const char* src = "# a\n  [ ] t {g}\n  text @ref\n# b\nflow:\n  x --> y\n";
    auto reference = qev_core::parse_source(src);
    ASSERT_TRUE(reference.ok());
    Document target = built_document(2);
    {
        auto donor = qev_core::parse_source(src);
        ASSERT_TRUE(donor.ok());
        for (const Node& n : donor.value().nodes()) target.append(n);
    }  // the donor and its arena are gone
    ASSERT_EQ(target.nodes().size(), 2u + reference.value().nodes().size());
    for (std::size_t i = 0; i < reference.value().nodes().size(); ++i)
        EXPECT_TRUE(qev::equal(target.nodes()[2 + i], reference.value().nodes()[i])) << i;
    std::string json;
    qev::json::write_document(json, target);
    EXPECT_NE(json.find("\"ref\""), std::string::npos);
}

}  // namespace

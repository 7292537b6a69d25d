// The tree's memory: the arena's blocks, the allocator's choice between the
// current arena and the heap, DocScope nesting, and Documents that own an
// arena (moved, assigned, dropped without a destructor walk).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qev/arena.hpp"
#include "qev/lib.hpp"
#include "qev/types.hpp"

namespace {

using qev::Arena;
using qev::DocScope;
using qev::Document;
using qev::Node;
using qev::Nodes;
using qev::Text;
using qev::Vec;

TEST(Arena, AllocatesAlignedMemoryAcrossGrowingBlocks) {
    Arena arena(64);
    std::vector<char*> seen;
    for (std::size_t n : {1u, 7u, 16u, 3u, 100000u, 5u, 300000u, 8u}) {
        for (std::size_t align : {1u, 8u, 16u}) {
            char* p = static_cast<char*>(arena.allocate(n, align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            EXPECT_TRUE(arena.contains(p));
            EXPECT_TRUE(arena.contains(p + n - 1));
            for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(i);
            seen.push_back(p);
        }
    }
    EXPECT_GE(arena.reserved(), arena.used());
    int local = 0;
    EXPECT_FALSE(arena.contains(&local));
}

TEST(Arena, ReleasedMemoryIsHandedOutAgain) {
    Arena arena(4096);
    void* a = arena.allocate(32, 8);
    void* b = arena.allocate(32, 8);
    void* odd = arena.allocate(13, 1);
    void* c = arena.allocate(32, 8);
    const std::size_t used = arena.used();
    EXPECT_TRUE(arena.release(a, 32));    // kept for the next 32 bytes
    EXPECT_TRUE(arena.release(odd, 13));  // no list for this size: stays used
    EXPECT_TRUE(arena.release(c, 32));    // the last allocation: rolled back
    EXPECT_EQ(arena.used(), used - 32);
    EXPECT_EQ(arena.allocate(32, 8), a);
    EXPECT_EQ(arena.allocate(32, 8), c);
    EXPECT_NE(arena.allocate(13, 1), odd);
    EXPECT_TRUE(arena.release(b, 32));
    EXPECT_NE(arena.allocate(32, 16), b);  // a listed chunk is only 8-aligned
    EXPECT_EQ(arena.allocate(32, 8), b);
    int local = 0;
    EXPECT_FALSE(arena.release(&local, sizeof local));
}

TEST(ArenaAllocator, UsesTheCurrentArenaElseTheHeap) {
    EXPECT_EQ(Arena::current(), nullptr);
    Text outside(100, 'x');  // longer than the in-place buffer
    Document doc;
    {
        DocScope scope(doc, 1 << 16);
        ASSERT_NE(doc.arena, nullptr);
        EXPECT_EQ(Arena::current(), doc.arena.get());
        Text inside(100, 'y');
        EXPECT_TRUE(doc.arena->contains(inside.data()));
        EXPECT_FALSE(doc.arena->contains(outside.data()));
        // A heap text dropped inside the scope goes back to the heap.
        Text dropped(std::move(outside));
        EXPECT_FALSE(doc.arena->contains(dropped.data()));
    }
    EXPECT_EQ(Arena::current(), nullptr);
    Text after(100, 'z');
    EXPECT_FALSE(doc.arena->contains(after.data()));
}

TEST(DocScope, NestedScopesRestoreThePreviousArena) {
    Document a, b;
    {
        DocScope sa(a);
        Arena* first = Arena::current();
        {
            DocScope sb(b);
            EXPECT_EQ(Arena::current(), b.arena.get());
            EXPECT_NE(Arena::current(), first);
        }
        EXPECT_EQ(Arena::current(), first);
        // Reopening keeps the document's arena.
        DocScope again(a);
        EXPECT_EQ(Arena::current(), first);
    }
    EXPECT_EQ(Arena::current(), nullptr);
}

// A document whose records all lie in its arena, built like the parser does.
Document built_document(std::size_t nodes) {
    Document doc;
    DocScope scope(doc);
    for (std::size_t i = 0; i < nodes; ++i) {
        qev::Task t;
        t.text = Text(std::string(40, 'a' + static_cast<char>(i % 26)));
        t.children.push_back(Node(qev::Prose{Text("a child prose line, long enough"), {}}));
        doc.nodes.push_back(Node(std::move(t)));
    }
    return doc;
}

TEST(Document, MovesAndAssignmentsKeepTheTreeWithItsArena) {
    Document doc = built_document(100);
    Arena* arena = doc.arena.get();
    ASSERT_NE(arena, nullptr);
    EXPECT_TRUE(arena->contains(doc.nodes.data()));

    Document moved(std::move(doc));
    EXPECT_EQ(moved.arena.get(), arena);
    EXPECT_EQ(doc.arena, nullptr);
    EXPECT_TRUE(doc.nodes.empty());
    ASSERT_EQ(moved.nodes.size(), 100u);
    EXPECT_EQ(std::string_view(moved.nodes[3].get<qev::Task>()->text), std::string(40, 'd'));

    // Assigning over a document that has its own arena drops that tree first.
    Document other = built_document(10);
    other = std::move(moved);
    EXPECT_EQ(other.arena.get(), arena);
    EXPECT_EQ(other.nodes.size(), 100u);
    EXPECT_EQ(std::string_view(other.nodes[99].get<qev::Task>()->children[0].get<qev::Prose>()->text),
              "a child prose line, long enough");
}

TEST(Document, BuiltOutsideAnyScopeIsAnOrdinaryHeapTree) {
    Document doc;
    qev::Group g;
    g.name = Text("a heading name longer than the in-place buffer");
    g.children.push_back(Node(qev::Divider{}));
    doc.nodes.push_back(Node(std::move(g)));
    EXPECT_EQ(doc.arena, nullptr);
    Document moved(std::move(doc));
    EXPECT_EQ(std::string_view(moved.nodes[0].get<qev::Group>()->name),
              "a heading name longer than the in-place buffer");
}

TEST(Document, ParsedTreesOwnTheirArenaAndCopyOutToTheHeap) {
    auto r = qev_core::parse_source("# Heading with a long enough name\n  [ ] a task with some text\n");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(Arena::current(), nullptr);  // the parser's scope is closed again
    const Document& doc = r.value();
    ASSERT_NE(doc.arena, nullptr);
    ASSERT_EQ(doc.nodes.size(), 1u);
    // A copy made outside the scope lives on the heap and outlives the document.
    Node copy = doc.nodes[0];
    r = qev_core::parse_source("");
    const qev::Group* g = copy.get<qev::Group>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::string_view(g->name), "Heading with a long enough name");
    ASSERT_EQ(g->children.size(), 1u);
    EXPECT_EQ(std::string_view(g->children[0].get<qev::Task>()->text), "a task with some text");
}

TEST(Document, ParseErrorsOutliveTheDroppedTree) {
    auto r = qev_core::parse_source("# Sync\n  ## feed\n    class: hourly and then some more words\n");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("hourly and then some more words"), std::string::npos);
    EXPECT_EQ(r.error().declaration, std::optional<std::string>("feed"));
}

}  // namespace

// Records of a parsed document dropped outside its scope, or while another
// document's scope is open, stay with their arena: nothing of it reaches
// operator delete (the sanitizer build reports a wrong free).
TEST(Document, RecordsDroppedOutsideTheirScopeStayWithTheArena) {
    auto parsed = qev_core::parse_source("# a\n  [ ] t\n  text\n# b\nflow:\n  x --> y\n");
    ASSERT_TRUE(parsed.ok());
    Document doc = std::move(parsed).value();
    ASSERT_EQ(doc.nodes.size(), 3u);
    doc.nodes.erase(doc.nodes.begin());  // no scope open
    {
        Document other;
        DocScope scope(other);
        doc.nodes.pop_back();  // another document's scope is open
        other.nodes.emplace_back(qev::Comment{qev::Text("c")});
    }
    EXPECT_EQ(doc.nodes.size(), 1u);
    EXPECT_EQ(doc.nodes[0].kind_name(), "Group");
}

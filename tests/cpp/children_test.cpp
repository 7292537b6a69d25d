// Child lists derived from the record descriptions, and the enter/exit walk.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "qev/children.hpp"
#include "test_support.hpp"

namespace qev {
namespace {

// Per node kind (by kind index): whether its payload can hold nodes.
constexpr std::array<bool, kNodeKindCount> kKindHoldsNodes =
    per_kind([]<class T>() { return holds_nodes<T>(); });

// Counts the nodes that the walk enters, descending wherever it can.
struct Counter {
    std::size_t entered = 0;
    Descend enter(const Node&) {
        ++entered;
        return Descend::kChildren;
    }
    void exit(const Node&) {}
};

TEST(Children, EveryNodeListOfEveryKindIsFound) {
    const Node leaf = testing::node(Comment{testing::txt("leaf")});
    std::size_t holders = 0;
    testing::for_each_kind_node(leaf, [&](Node& n, std::size_t lists) {
        SCOPED_TRACE(n.kind_name());
        EXPECT_EQ(kKindHoldsNodes[n.kind()], lists > 0);
        holders += lists > 0;
        std::size_t found = 0, children = 0;
        for_each_child_list(n, [&](std::string_view key, const Nodes& list) {
            found += list.size();
            if (key == "children") children += list.size();
        });
        EXPECT_EQ(found, lists);
        Counter c;
        walk_nodes(testing::nodes_of(std::move(n)), c);
        EXPECT_EQ(c.entered, 1 + children);
    });
    // Both sorts of kinds exist, so neither expectation above is empty.
    EXPECT_GT(holders, 0u);
    EXPECT_LT(holders, kNodeKindCount);
    static_assert(holds_nodes<MatchArm>() && holds_nodes<Opt<Vec<MatchArm>>>());
    static_assert(!holds_nodes<FieldDefault>() && !holds_nodes<ProjectDef>());
}

// Records the walk as "+text" on enter and "-text" on exit, for tasks and
// prose; headings as "+#name" / "-#name".
struct Recorder {
    Descend mode;
    std::vector<std::string> events;

    static std::string label(const Node& n) {
        if (const Task* t = n.get<Task>()) return std::string(t->text);
        if (const Prose* p = n.get<Prose>()) return std::string(p->text);
        if (const Group* g = n.get<Group>()) return std::string("#").append(g->name);
        return std::string(n.kind_name());
    }
    Descend enter(const Node& n) {
        events.push_back(std::string("+").append(label(n)));
        return kKindHoldsNodes[n.kind()] ? mode : Descend::kNone;
    }
    void exit(const Node& n) { events.push_back(std::string("-").append(label(n))); }
};

TEST(Children, WalkSendsEnterAndExitInDocumentOrder) {
    const Document doc = testing::parse_ok(
        "# A\n"
        "  [ ] t\n"
        "    [ ] child\n"
        "    on_pass:\n"
        "    [ ] passed\n"
        "    on fail:\n"
        "    [ ] failed\n"
        "    match:\n"
        "    ok:\n"
        "    [ ] arm\n"
        "  # Empty\n"
        "after\n");
    Recorder children{Descend::kChildren, {}};
    walk_nodes(doc.nodes(), children);
    EXPECT_EQ(children.events,
              (std::vector<std::string>{"+#A", "+t", "+child", "-child", "-t", "+#Empty", "-#Empty",
                                        "-#A", "+after"}));
}

TEST(Children, ForEachChildListNamesTheHoldingField) {
    const Document doc = testing::parse_ok(
        "[ ] t\n"
        "  on_pass:\n"
        "  [ ] p\n"
        "  match:\n"
        "  a:\n"
        "  [ ] x\n"
        "  b:\n"
        "  [ ] y\n");
    std::vector<std::string> keys;
    for_each_child_list(doc.nodes().at(0), [&](std::string_view key, const Nodes& list) {
        keys.push_back(std::string(key) + ":" + std::to_string(list.size()));
    });
    EXPECT_EQ(keys, (std::vector<std::string>{"children:0", "on_pass:1", "match_arms:1", "match_arms:1"}));
}

}  // namespace
}  // namespace qev

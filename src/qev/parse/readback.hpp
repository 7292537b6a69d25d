// Reading a written line back with the parser's own rules, for the writers
// (the renderer and the formatter) that choose among several spellings of
// one value: each spelling is tried in turn, and the first whose reading
// gives back the stored value is written. Only the constructs whose values
// may hold their line's marks go through here; everything is read from a
// scratch arena of the check's own.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qev/arena.hpp"
#include "qev/parse/parser.hpp"
#include "qev/types.hpp"

namespace qev::parse {

// The spellings of a webhook line: the plainest, each key written where its
// value is not empty ("webhook: on:|push| url: \"u\" payload: \"p\""), and
// every key written (an empty one keeps a value's own "on:" or "url:" from
// being read as the key), the plainest first when asked, then other orders of the keys, a trigger
// without bars at the end (one that holds a bar), and the url and payload
// without quotes (where a quote of their own would end the quotes'
// protection of a comment mark). The parser reads each key at its first
// occurrence in the line, the payload to the end of the line.
std::vector<std::string> webhook_spellings(const Webhook& hook, bool plainest_first);

// A task's header as its line reads: marker, label, text, gates and closes.
bool same_task_header(const Task& read, const Task& stored);
// A definition's header as its line reads: entity, scopes, atoms and from
// scope.
bool same_define_header(const Define& read, const Define& stored);

// The parser's state is made at the first check: most writers find their
// plain spelling right without one.
class ReadBack {
public:

    // The edges of a flow or states body line.
    bool edges(std::string_view line, std::span<const FlowEdge> edges);
    // A query from its head line and setting lines (a block's body, or the
    // head alone of an inline query).
    bool query(std::span<const std::string_view> lines, const Query& query);
    // The node that one line, with the given lines below it, reads as; the
    // node's texts live until the next call.
    std::optional<Node> node(std::span<const std::string_view> lines);
    // A task's header after its `marker` in other orders: the closes
    // reference first or last (the parser takes the first mark of the line;
    // it stays last unless the text holds one of its own), and the gates
    // first, last or inside the text after a blank, quote or bar (a few
    // places; the parser cuts gates out and keeps the blanks around them).
    // The first whose line reads as a task that `same` takes for `stored`;
    // none when no order does.
    std::optional<std::string> task_header(std::string_view marker, std::string_view text, std::string_view gates,
                                           std::string_view closes, const Task& stored,
                                           bool (*same)(const Task& read, const Task& stored));

    // `line`, a define line, with an atom of a quote or bar after its first
    // " from " (or after "@ from " for an entity that starts with the word),
    // which the parser drops and whose mark keeps the comment mark after it:
    // the first such line that reads back as the definition's header
    // (same_define_header), or none.
    std::optional<std::string> define_with_guard(std::string_view line, const Define& def);
    // A webhook's line in the first spelling that reads back as `hook`, of
    // webhook_spellings(hook, order); none when no spelling does.
    std::optional<std::string> webhook_line(const Webhook& hook, bool plainest_first);

private:
    struct State {
        Arena arena;
        ParseCtx ctx{arena};
    };
    State& state();

    std::unique_ptr<State> state_;
};

}  // namespace qev::parse

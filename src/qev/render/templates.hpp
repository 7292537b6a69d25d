// The renderer's templates, one per node kind, as one overload set: a kind
// without its operator() here makes render_node's visit fail to compile.
// Each family file defines the operators of its kinds; the helpers below are
// the line shapes that several families write.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "qev/describe.hpp"
#include "qev/parse/readback.hpp"
#include "qev/render/renderer.hpp"

namespace qev::render {

struct NodeTemplates {
    Output& out;

    // headings.cpp
    void operator()(const Group&) const;
    void operator()(const Variable&) const;
    void operator()(const Conditional&) const;
    // tasks.cpp
    void operator()(const Task&) const;
    // classify.cpp: the one-line kinds, code blocks
    void operator()(const Prose&) const;
    void operator()(const Comment&) const;
    void operator()(Spawn) const;
    void operator()(const Divider&) const;
    void operator()(const Bold&) const;
    void operator()(const CodeBlock&) const;
    void operator()(const Snap&) const;
    void operator()(const Diff&) const;
    void operator()(const HistoryOp&) const;
    void operator()(const StatusDef&) const;
    void operator()(const Routine&) const;
    void operator()(const Remember&) const;
    void operator()(const RecallOp&) const;
    void operator()(const EmbedMarker&) const;
    void operator()(const Escalate&) const;
    // entities.cpp
    void operator()(const Define&) const;
    void operator()(const Mutate&) const;
    void operator()(const Delete&) const;
    void operator()(const EntityDef&) const;
    // queries.cpp
    void operator()(const Query&) const;
    void operator()(const MetricDef&) const;
    // forms.cpp
    void operator()(const FormDef&) const;
    // flows.cpp
    void operator()(const Flow&) const;
    void operator()(const StatesDef&) const;
    // checks.cpp
    void operator()(const ValidateDef&) const;
    void operator()(const CheckDef&) const;
    void operator()(const GateDef&) const;
    void operator()(const PolicyDef&) const;
    void operator()(const FilesDef&) const;
    void operator()(const Webhook&) const;
    // modules.cpp
    void operator()(const ModDef&) const;
    void operator()(const ModInvoke&) const;
    void operator()(const UseBlock&) const;
    // projects.cpp
    void operator()(const ProjectDef&) const;
    void operator()(const CommandsDef&) const;
    void operator()(const ServeDef&) const;
    void operator()(const ProjectScope&) const;
    void operator()(const GitOp&) const;
    void operator()(const BoundDef&) const;
    void operator()(const BuildDef&) const;
    void operator()(const RunDef&) const;
    void operator()(const DirectiveDef&) const;
    // issues.cpp
    void operator()(const IssueDef&) const;
    void operator()(const ThreadComment&) const;
    // sync.cpp
    void operator()(const SyncDef&) const;
    // lattice.cpp
    void operator()(const LatticeValidatesDef&) const;
    void operator()(const LatticeConstraintDef&) const;
    void operator()(const LatticeSchemaDef&) const;
    void operator()(const LatticeFrontierDef&) const;
    void operator()(const PressureEffectDef&) const;
    void operator()(const UnitCellDef&) const;
    void operator()(const SymmetryDef&) const;
};

// ---- renderer.cpp

// Each node of `nodes` at the current indentation, in order. The nodes of a
// "Sync" heading pass its level, for the sync declarations among them; the
// nodes of a project scope say so, for the dividers among them.
void render_nodes(const Nodes& nodes, Output& out, unsigned sync_heading_level = 0,
                  bool in_project_scope = false);
// The same one level deeper (the children of a node).
void render_children(const Nodes& nodes, Output& out);
// A key line "key: value"; "key : value" for a value that begins with '=',
// which would make "key: =..." a variable line.
void render_key_line(std::string_view key, std::string_view value, Output& out);
// A line's keyword ("gate:") and its value, with a blank between them when
// the value begins with the keyword again (the parser drops its
// repetitions) or with `apart` (a text that the classifier sets apart after
// the keyword, such as "name" after "gate:").
void put_keyword(std::string_view kw, std::string_view value, Output& out, std::string_view apart = {});
// Each pair as a key line "key: value".
void render_pairs(const PairList& pairs, Output& out);
// The items, each between `before` and `after`, joined by `sep`.
void render_list(const Vec<Text>& items, std::string_view sep, std::string_view before,
                 std::string_view after, Output& out);
// A colon list: each item prefixed with ':', joined by `sep`.
inline void render_colon_list(const Vec<Text>& items, std::string_view sep, Output& out) {
    render_list(items, sep, ":", "", out);
}
// True when a value goes out as a block (it holds a line feed).
inline bool is_multi_line(std::string_view value) {
    return value.find('\n') != std::string_view::npos;
}
// The lines of a block value, `blanks` deeper than its "key: |" header,
// which the caller has written.
void render_block_lines(std::string_view value, unsigned blanks, Output& out);

// True when `lines`, read alone by the parser, are one node of kind T that
// `same(read, stored)` accepts (by default, equal to `stored`): the check of
// the templates that try other spellings where a value holds the marks of
// its own line. Plain values never come here.
template <class T, class Same>
bool reads_back(parse::ReadBack& read, std::span<const std::string_view> lines, const T& stored, Same&& same) {
    const std::optional<Node> n = read.node(lines);
    const T* got = n ? n->get<T>() : nullptr;
    return got && same(*got, stored);
}
template <class T>
bool reads_back(parse::ReadBack& read, std::span<const std::string_view> lines, const T& stored) {
    return reads_back(read, lines, stored, [](const T& a, const T& b) { return equal(a, b); });
}

// ---- sync.cpp

// A sync declaration; `sync_heading_level` is the level of the "Sync"
// heading whose node it is, 0 when it is none.
void render_sync_def(const SyncDef& s, unsigned sync_heading_level, Output& out);

// ---- gates.cpp

// " {name}" for each gate, " {name body}" for one with a body.
void render_gates(const Vec<Gate>& gates, Output& out);
// The same text for the gates from `from` on, and that of render_atom for
// each atom, for the templates that try other spellings.
std::string gates_text(const Vec<Gate>& gates, std::size_t from = 0);
std::string atoms_text(const Vec<Atom>& atoms);

}  // namespace qev::render

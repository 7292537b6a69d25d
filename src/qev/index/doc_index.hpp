// The document index: an outline of a parsed document (headings with their
// paths and assignees, tasks with their state and heading path, references
// in prose, modules, flows, validations, forms, variables, memory lines, file
// scopes, policies, escalations) for tools that do not want to walk the tree.
//
// The index owns copies of every text it keeps, so it may outlive the
// document it was built from. The copies are compact: every text is a slice
// (Str) of one character store, the lists inside entries are runs of shared
// vectors, and heading paths are ids into one table of {parent path, name}
// steps, so that a task names its path with one number and headings of equal
// paths share one id. A text used twice (a heading's assignee inherited by
// its tasks, the prose line of several references) is stored once.
//
// The entries are described below like the records of the tree (the keys of
// their JSON objects); doc_index_json.hpp writes them, expanding slices, runs
// and paths as it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qev/describe.hpp"
#include "qev/node_sink.hpp"
#include "qev/out_buffer.hpp"
#include "qev/types.hpp"
#include "qev/workspace.hpp"

namespace qev::index {

// `length` bytes from `offset` of the index's character store.
struct Str {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// `count` consecutive items from `first` of the index's vector of T.
template <class T>
struct Run {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

// A heading path: an index into DocIndex::steps(); 0 is the empty path. Equal
// paths (the same names in the same order) have the same id.
struct PathId {
    std::uint32_t id = 0;
    friend bool operator==(PathId, PathId) = default;
};

// The last name of a path and the path before it.
struct PathStep {
    PathId parent;
    Str name;
};

// A flow edge: its source names and its target names.
using EdgeEntry = std::pair<Run<Str>, Run<Str>>;
// A policy rule: its path and its gate names.
using RuleEntry = std::pair<Str, Run<Str>>;

// A heading: its name, its number of "#", the names of the enclosing headings
// and its own, its atom names, and its own assignee.
struct GroupEntry {
    Str name;
    std::uint8_t depth = 0;
    PathId path;
    Run<Str> atoms;
    std::optional<Str> assignee;
};

// A task: its text and label, its marker state, the heading path around it,
// its assignee, and its gate names.
struct TaskEntry {
    Str text;
    std::optional<Str> label;
    TaskKind kind = TaskKind::Open;
    PathId group_path;
    std::optional<Str> assignee;
    Run<Str> gates;
};

// A reference written in a prose line, with the whole line as context.
struct RefEntry {
    Run<Str> path;
    Str context;
};

// A module definition (with its kind) or invocation (kind always absent).
struct ModEntry {
    Str name;
    std::optional<Str> kind;
};

struct FlowEntry {
    Run<EdgeEntry> edges;
};

// A policy block: its rules and the heading path around it.
struct PolicyEntry {
    Run<RuleEntry> rules;
    PathId group_path;
};

// A files block: its paths and the heading path around it.
struct FileScopeEntry {
    Run<Str> paths;
    PathId group_path;
};

// Variable keys and their value texts, each key once, in byte order of the
// keys: the output is the same for the same document in every call and
// process.
struct VariableMap {
    std::vector<std::pair<Str, Str>> entries;
};

class IndexBuilder;

class DocIndex {
public:
    std::vector<GroupEntry> groups;
    std::vector<TaskEntry> tasks;
    std::vector<RefEntry> refs;
    std::vector<ModEntry> mods;
    std::vector<FlowEntry> flows;
    std::vector<Str> validators;
    std::vector<Str> forms;
    VariableMap variables;
    std::vector<Str> remembers;
    std::vector<Str> recalls;
    std::vector<Str> embed_markers;
    std::vector<FileScopeEntry> file_scopes;
    std::vector<PolicyEntry> policies;
    std::vector<Str> escalations;

    DocIndex();

    // The index of a document: its top-level nodes fed to an IndexBuilder.
    // Never fails.
    static DocIndex build(const Document& doc);

    std::string_view text(Str s) const { return {chars_.data() + s.offset, s.length}; }
    std::optional<std::string_view> text(const std::optional<Str>& s) const {
        if (!s) return std::nullopt;
        return text(*s);
    }
    std::span<const Str> items(Run<Str> r) const { return run(strs_, r); }
    std::span<const EdgeEntry> items(Run<EdgeEntry> r) const { return run(edges_, r); }
    std::span<const RuleEntry> items(Run<RuleEntry> r) const { return run(rules_, r); }
    std::span<const PathStep> steps() const { return paths_; }

    // The texts of a run, and the names of a path outermost first.
    std::vector<std::string_view> texts(Run<Str> r) const;
    std::vector<std::string_view> path(PathId p) const;
    // The value under variable key `key`, or nothing.
    std::optional<std::string_view> variable(std::string_view key) const;

private:
    friend class IndexBuilder;

    template <class T>
    static std::span<const T> run(const std::vector<T>& v, Run<T> r) {
        return std::span<const T>(v).subspan(r.first, r.count);
    }

    // Empties every list, keeping its memory; the table of paths keeps the
    // empty path where it has room for it.
    void clear() noexcept;
    // The bytes that the lists hold.
    std::size_t bytes() const noexcept;

    OutputBuffer chars_;
    std::vector<PathStep> paths_;  // [0] is the empty path
    std::vector<Str> strs_;
    std::vector<EdgeEntry> edges_;
    std::vector<RuleEntry> rules_;
};

// Builds an index from a document handed over piece by piece, in document
// order: node() takes a whole node (with everything below it); a heading may
// instead come as open_group() with its header (the members before its
// children, which are not read), its children one by one, then close_group().
// Nothing the builder keeps points into the nodes it was given, so their
// memory may be given back as soon as a call returns.
//
// The builder's lists are the thread's, kept between builders within the
// workspace's cap (workspace::Kept), so that indexing a short document
// allocates nothing.
class IndexBuilder final : public NodeSink {
public:
    IndexBuilder();
    ~IndexBuilder();
    IndexBuilder(const IndexBuilder&) = delete;
    IndexBuilder& operator=(const IndexBuilder&) = delete;

    void open_group(const Group& header) override;
    void node(const Node& n) override;
    void close_group() override;
    // The finished index (the builder is spent): variables keyed and sorted,
    // tasks without an assignee given a heading's.
    DocIndex finish();
    // The same index, left in the builder: valid while the builder lives.
    const DocIndex& finish_in_place();

private:
    struct State;
    workspace::Kept<State, workspace::Holder::kIndexState>::Loan s_;
};

}  // namespace qev::index

namespace qev {

QEV_DESCRIBE(index::GroupEntry, "struct GroupEntry", field("name", &index::GroupEntry::name),
             field("depth", &index::GroupEntry::depth), field("path", &index::GroupEntry::path),
             field("atoms", &index::GroupEntry::atoms),
             field("assignee", &index::GroupEntry::assignee));
QEV_DESCRIBE(index::TaskEntry, "struct TaskEntry", field("text", &index::TaskEntry::text),
             field("label", &index::TaskEntry::label), field("kind", &index::TaskEntry::kind),
             field("group_path", &index::TaskEntry::group_path),
             field("assignee", &index::TaskEntry::assignee),
             field("gates", &index::TaskEntry::gates));
QEV_DESCRIBE(index::RefEntry, "struct RefEntry", field("path", &index::RefEntry::path),
             field("context", &index::RefEntry::context));
QEV_DESCRIBE(index::ModEntry, "struct ModEntry", field("name", &index::ModEntry::name),
             field("kind", &index::ModEntry::kind));
QEV_DESCRIBE(index::FlowEntry, "struct FlowEntry", field("edges", &index::FlowEntry::edges));
QEV_DESCRIBE(index::PolicyEntry, "struct PolicyEntry", field("rules", &index::PolicyEntry::rules),
             field("group_path", &index::PolicyEntry::group_path));
QEV_DESCRIBE(index::FileScopeEntry, "struct FileScopeEntry",
             field("paths", &index::FileScopeEntry::paths),
             field("group_path", &index::FileScopeEntry::group_path));
QEV_DESCRIBE(index::DocIndex, "struct DocIndex", field("groups", &index::DocIndex::groups),
             field("tasks", &index::DocIndex::tasks), field("refs", &index::DocIndex::refs),
             field("mods", &index::DocIndex::mods), field("flows", &index::DocIndex::flows),
             field("validators", &index::DocIndex::validators),
             field("forms", &index::DocIndex::forms),
             field("variables", &index::DocIndex::variables),
             field("remembers", &index::DocIndex::remembers),
             field("recalls", &index::DocIndex::recalls),
             field("embed_markers", &index::DocIndex::embed_markers),
             field("file_scopes", &index::DocIndex::file_scopes),
             field("policies", &index::DocIndex::policies),
             field("escalations", &index::DocIndex::escalations));

}  // namespace qev

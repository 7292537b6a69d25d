// The document index: an outline of a parsed document (headings with their
// paths and assignees, tasks with their state and heading path, references
// in prose, modules, flows, validations, forms, variables, memory lines, file
// scopes, policies, escalations) for tools that do not want to walk the tree.
//
// The index owns copies of every text it keeps, so it may outlive the
// document it was built from. Its records are described below like those of
// the tree (the keys of their JSON objects); doc_index_json.hpp writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qev/describe.hpp"
#include "qev/types.hpp"

namespace qev::index {

// A heading: its name, its number of "#", the names of the enclosing headings
// and its own (outermost first), its atom names, and its own assignee.
struct GroupEntry {
    std::string name;
    std::uint8_t depth = 0;
    std::vector<std::string> path;
    std::vector<std::string> atoms;
    std::optional<std::string> assignee;
};

// A task: its text and label, its marker state, the heading path around it,
// its assignee, and its gate names.
struct TaskEntry {
    std::string text;
    std::optional<std::string> label;
    TaskKind kind = TaskKind::Open;
    std::vector<std::string> group_path;
    std::optional<std::string> assignee;
    std::vector<std::string> gates;
};

// A reference written in a prose line, with the whole line as context.
struct RefEntry {
    std::vector<std::string> path;
    std::string context;
};

// A module definition (with its kind) or invocation (kind always absent).
struct ModEntry {
    std::string name;
    std::optional<std::string> kind;
};

// A flow: for each edge, its source names and its target names.
struct FlowEntry {
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> edges;
};

// A policy block: for each rule, its path and its gate names; and the heading
// path around the block.
struct PolicyEntry {
    std::vector<std::pair<std::string, std::vector<std::string>>> rules;
    std::vector<std::string> group_path;
};

// A files block: its paths and the heading path around it.
struct FileScopeEntry {
    std::vector<std::string> paths;
    std::vector<std::string> group_path;
};

// Variable keys and their value texts, each key once, in byte order of the
// keys: the output is the same for the same document in every call and
// process.
struct VariableMap {
    std::vector<std::pair<std::string, std::string>> entries;

    // The value under `key`, or null.
    const std::string* find(std::string_view key) const;
};

struct DocIndex {
    std::vector<GroupEntry> groups;
    std::vector<TaskEntry> tasks;
    std::vector<RefEntry> refs;
    std::vector<ModEntry> mods;
    std::vector<FlowEntry> flows;
    std::vector<std::string> validators;
    std::vector<std::string> forms;
    VariableMap variables;
    std::vector<std::string> remembers;
    std::vector<std::string> recalls;
    std::vector<std::string> embed_markers;
    std::vector<FileScopeEntry> file_scopes;
    std::vector<PolicyEntry> policies;
    std::vector<std::string> escalations;

    // The index of a document. Never fails.
    static DocIndex build(const Document& doc);
};

}  // namespace qev::index

namespace qev {

template <>
struct Describe<index::GroupEntry> {
    using T = index::GroupEntry;
    static constexpr std::string_view name = "struct GroupEntry";
    static constexpr auto fields =
        std::make_tuple(field("name", &T::name), field("depth", &T::depth), field("path", &T::path),
                        field("atoms", &T::atoms), field("assignee", &T::assignee));
};
template <>
struct Describe<index::TaskEntry> {
    using T = index::TaskEntry;
    static constexpr std::string_view name = "struct TaskEntry";
    static constexpr auto fields =
        std::make_tuple(field("text", &T::text), field("label", &T::label), field("kind", &T::kind),
                        field("group_path", &T::group_path), field("assignee", &T::assignee),
                        field("gates", &T::gates));
};
template <>
struct Describe<index::RefEntry> {
    using T = index::RefEntry;
    static constexpr std::string_view name = "struct RefEntry";
    static constexpr auto fields = std::make_tuple(field("path", &T::path), field("context", &T::context));
};
template <>
struct Describe<index::ModEntry> {
    using T = index::ModEntry;
    static constexpr std::string_view name = "struct ModEntry";
    static constexpr auto fields = std::make_tuple(field("name", &T::name), field("kind", &T::kind));
};
template <>
struct Describe<index::FlowEntry> {
    using T = index::FlowEntry;
    static constexpr std::string_view name = "struct FlowEntry";
    static constexpr auto fields = std::make_tuple(field("edges", &T::edges));
};
template <>
struct Describe<index::PolicyEntry> {
    using T = index::PolicyEntry;
    static constexpr std::string_view name = "struct PolicyEntry";
    static constexpr auto fields =
        std::make_tuple(field("rules", &T::rules), field("group_path", &T::group_path));
};
template <>
struct Describe<index::FileScopeEntry> {
    using T = index::FileScopeEntry;
    static constexpr std::string_view name = "struct FileScopeEntry";
    static constexpr auto fields =
        std::make_tuple(field("paths", &T::paths), field("group_path", &T::group_path));
};
template <>
struct Describe<index::DocIndex> {
    using T = index::DocIndex;
    static constexpr std::string_view name = "struct DocIndex";
    static constexpr auto fields = std::make_tuple(
        field("groups", &T::groups), field("tasks", &T::tasks), field("refs", &T::refs),
        field("mods", &T::mods), field("flows", &T::flows), field("validators", &T::validators),
        field("forms", &T::forms), field("variables", &T::variables),
        field("remembers", &T::remembers), field("recalls", &T::recalls),
        field("embed_markers", &T::embed_markers), field("file_scopes", &T::file_scopes),
        field("policies", &T::policies), field("escalations", &T::escalations));
};

}  // namespace qev

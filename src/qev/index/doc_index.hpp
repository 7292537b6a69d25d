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

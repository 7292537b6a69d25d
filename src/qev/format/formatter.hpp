// The formatter: writes a Document back as .qev text in the fmt layout (two
// blanks of indentation per level, no trailing white space on any line, one
// empty line between consecutive top-level blocks, exactly one final line
// break) for the module function `fmt`.
//
// It is a writer of its own: it shares no code and no templates with the
// renderer, only the neutral text helpers of qev/text and qev/unicode.
//
// All output goes into one string. A line is built in place between
// begin_line and end_line; end_line drops the line's trailing white space, and
// a line that is then empty is not written but counted. The line breaks before
// a line are written only when it turns out non-empty, so empty lines at the
// end of the output disappear, every byte is written a bounded number of
// times, and the separators come out exactly as if the lines had been
// collected in a list and joined by "\n".
//
// The writers live in the file of their construct family, named like the
// parser's files (tasks.cpp, flows.cpp, entities.cpp, lattice.cpp, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qev/types.hpp"

namespace qev::format {

// The formatted text of a document. `size_hint` (the source size, when
// known) sizes the output buffer up front.
std::string format(const Document& doc, std::size_t size_hint = 0);

class Formatter {
public:
    explicit Formatter(std::size_t reserve = 0);

    // ------------------------------------------------------ line discipline

    // One line at `depth` (2 x depth blanks, then the text without its
    // trailing white space); a text of white space only gives an empty line,
    // which carries no indentation.
    void line(unsigned depth, std::string_view text);
    // The same, built in place: append the line's text to the returned
    // buffer, then call end_line. No other line may start in between.
    std::string& begin_line(unsigned depth);
    void end_line();
    // An empty line.
    void empty_line() { ++pending_empty_; }
    // A divider line; after a project scope an empty line first, so that the
    // scope ends before it.
    void divider_line(unsigned depth);
    // The finished text: trailing empty lines dropped, one final "\n".
    std::string finish() &&;

    // ------------------------------------------------------ nodes

    // Every node of the list in order; at depth 0 an empty line goes before a
    // block-kind node that follows another block-kind node.
    void emit_nodes(const Nodes& nodes, unsigned depth);
    // One node of any kind.
    void emit_node(const Node& node, unsigned depth);

    // tasks.cpp, headings.cpp
    void emit_task(const Task& task, unsigned depth);
    void emit_group(const Group& group, unsigned depth);
    void emit_variable(const Variable& var, unsigned depth);
    void emit_conditional(const Conditional& cond, unsigned depth);
    // entities.cpp
    void emit_define(const Define& def, unsigned depth);
    void emit_mutate(const Mutate& mut, unsigned depth);
    void emit_delete(const Delete& del, unsigned depth);
    void emit_entity_def(const EntityDef& def, unsigned depth);
    // queries.cpp
    void emit_query(const Query& query, unsigned depth);
    void emit_metric_def(const MetricDef& metric, unsigned depth);
    // flows.cpp
    void emit_flow(const Flow& flow, unsigned depth);
    void emit_states(const StatesDef& states, unsigned depth);
    // checks.cpp
    void emit_validate(const ValidateDef& validate, unsigned depth);
    void emit_check(const CheckDef& check, unsigned depth);
    void emit_gate_def(const GateDef& gate, unsigned depth);
    void emit_policy_def(const PolicyDef& policy, unsigned depth);
    void emit_files_def(const FilesDef& files, unsigned depth);
    void emit_webhook(const Webhook& hook, unsigned depth);
    // forms.cpp
    void emit_form(const FormDef& form, unsigned depth);
    // modules.cpp
    void emit_mod_def(const ModDef& def, unsigned depth);
    void emit_mod_invoke(const ModInvoke& inv, unsigned depth);
    void emit_use_block(const UseBlock& use, unsigned depth);
    // classify.cpp (the one-line constructs and code blocks)
    void emit_diff(const Diff& diff, unsigned depth);
    void emit_history(const HistoryOp& history, unsigned depth);
    void emit_status_def(const StatusDef& status, unsigned depth);
    void emit_routine(const Routine& routine, unsigned depth);
    void emit_code_block(const CodeBlock& block, unsigned depth);
    // projects.cpp
    void emit_git(const GitOp& op, unsigned depth);
    void emit_serve_def(const ServeDef& serve, unsigned depth);
    void emit_commands_def(const CommandsDef& commands, unsigned depth);
    void emit_project_def(const ProjectDef& project, unsigned depth);
    void emit_project_scope(const ProjectScope& scope, unsigned depth);
    // issues.cpp
    void emit_issue(const IssueDef& issue, unsigned depth);
    void emit_thread_comment(const ThreadComment& comment, unsigned depth);
    // sync.cpp
    void emit_sync_def(const SyncDef& sync, unsigned depth);
    // lattice.cpp
    void emit_lattice_validates(const LatticeValidatesDef& def, unsigned depth);
    void emit_lattice_constraint(const LatticeConstraintDef& def, unsigned depth);
    void emit_lattice_schema(const LatticeSchemaDef& def, unsigned depth);
    void emit_lattice_frontier(const LatticeFrontierDef& def, unsigned depth);
    void emit_pressure_effect(const PressureEffectDef& def, unsigned depth);
    void emit_unit_cell(const UnitCellDef& def, unsigned depth);
    void emit_symmetry(const SymmetryDef& def, unsigned depth);

    // ------------------------------------------------------ key lines

    // "key: value".
    void pair_line(unsigned depth, std::string_view key, std::string_view value);
    // "key: value" when the value is present.
    void opt_pair_line(unsigned depth, std::string_view key, const Opt<Text>& value);
    // "key: a, b, c" when the list has items.
    void list_line(unsigned depth, std::string_view key, const Vec<Text>& items);
    // Every (key, value) pair as "key: value".
    void pair_lines(unsigned depth, const PairList& pairs);
    // A value that may span lines (issue descriptions, comment bodies) under
    // a node at `depth`: one line "key: \"value\"" at depth + 1 when it has
    // fewer than two lines, else "key: |" and each of its lines at depth + 2.
    void multiline_value(unsigned depth, std::string_view key, std::string_view value);

private:
    std::string out_;
    std::size_t pending_empty_ = 0;  // empty lines not yet written
    bool any_line_ = false;          // a non-empty line has been written
    bool open_ = false;              // a line is being built
    // The last line written belongs to a project scope, which a following
    // "---" line would close instead of standing as a divider.
    bool in_scope_ = false;
    std::size_t line_start_ = 0;     // where the open line begins
    std::size_t text_start_ = 0;     // where its text begins (after the indentation)
};

// ---------------------------------------------------------- shared pieces
// The append_ forms write into a line under construction; the format_ forms
// return the same text on its own.

// "name: default", with "s" after the name of a plural field (forms.cpp).
void append_field_def(std::string& out, const FieldDef& field);
std::string format_field_def(const FieldDef& field);

// "from -> to" or "from ||> to" with its annotations (flows.cpp).
void append_flow_edge(std::string& out, const FlowEdge& edge);
std::string format_flow_edge(const FlowEdge& edge);

// "@Entity", "$mod.@Entity" or "@workspace:ws.@Entity"; a workspace scope
// hides a mod scope (entities.cpp).
void append_entity_ref(std::string& out, std::string_view entity, const Opt<Text>& mod_scope,
                       const Opt<Text>& workspace_scope);
std::string format_entity_ref(std::string_view entity, const Opt<Text>& mod_scope,
                              const Opt<Text>& workspace_scope);

// The id and the four non-empty lists of an attachment, one line each (checks.cpp).
void emit_attachment_meta_lines(Formatter& f, const AttachmentMeta& meta, unsigned depth);

// gates.cpp: "{name body}" and ":name" / ":name:value"; the plural forms put
// a blank before each item.
void append_gate(std::string& out, const Gate& gate);
void append_gates(std::string& out, const Vec<Gate>& gates);
void append_atom(std::string& out, const Atom& atom);
void append_atoms(std::string& out, const Vec<Atom>& atoms);

// formatter.cpp: lists and numbers.
void append_joined(std::string& out, const Vec<Text>& items, std::string_view sep);
// "[:a, :b]".
void append_colon_list(std::string& out, const Vec<Text>& items);
void append_uint(std::string& out, std::uint64_t n);
void append_int(std::string& out, std::int64_t n);
void append_compute(std::string& out, const Compute& compute);

}  // namespace qev::format

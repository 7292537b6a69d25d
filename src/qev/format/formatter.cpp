// The formatter core: the output buffer with its line discipline, the entry
// `format`, the spacing of top-level nodes, the dispatch of a node to the
// writer of its kind, the nodes written by the dispatch itself, and the list
// and number pieces that many writers share.
#include "qev/format/formatter.hpp"
#include "qev/text/number.hpp"

#include <array>
#include <cassert>
#include <charconv>

#include "qev/text/each_line.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

namespace {

// One line "prefix" + "\"" + value + "\"".
void quoted_line(Formatter& f, unsigned depth, std::string_view prefix, std::string_view value) {
    std::string& out = f.begin_line(depth);
    out.append(prefix);
    out += '"';
    out.append(value);
    out += '"';
    f.end_line();
}

// A line of a keyword and a name, then the children one level deeper.
void named_block(Formatter& f, unsigned depth, std::string_view keyword, std::string_view name,
                 const Nodes& children) {
    std::string& out = f.begin_line(depth);
    out.append(keyword);
    out.append(name);
    f.end_line();
    f.emit_nodes(children, depth + 1);
}

// The overload set of the dispatch: one call per kind, so a kind without a
// writer does not compile. The fourteen one-line kinds are written here.
struct Dispatch {
    Formatter& f;
    unsigned depth;

    void operator()(const Group& v) const { f.emit_group(v, depth); }
    void operator()(const Task& v) const { f.emit_task(v, depth); }
    void operator()(const Prose& v) const { f.line(depth, v.text); }
    void operator()(const Comment& v) const {
        std::string& out = f.begin_line(depth);
        out += "// ";
        out.append(std::string_view(v.text));
        f.end_line();
    }
    void operator()(const Spawn& v) const { f.line(depth, v == Spawn::Parallel ? "+" : "++"); }
    void operator()(const Divider&) const { f.divider_line(depth); }
    void operator()(const Define& v) const { f.emit_define(v, depth); }
    void operator()(const Mutate& v) const { f.emit_mutate(v, depth); }
    void operator()(const Delete& v) const { f.emit_delete(v, depth); }
    void operator()(const Query& v) const { f.emit_query(v, depth); }
    void operator()(const Variable& v) const { f.emit_variable(v, depth); }
    void operator()(const Flow& v) const { f.emit_flow(v, depth); }
    void operator()(const StatesDef& v) const { f.emit_states(v, depth); }
    void operator()(const ValidateDef& v) const { f.emit_validate(v, depth); }
    void operator()(const CheckDef& v) const { f.emit_check(v, depth); }
    void operator()(const FormDef& v) const { f.emit_form(v, depth); }
    void operator()(const ModDef& v) const { f.emit_mod_def(v, depth); }
    void operator()(const ModInvoke& v) const { f.emit_mod_invoke(v, depth); }
    void operator()(const GitOp& v) const { f.emit_git(v, depth); }
    void operator()(const Conditional& v) const { f.emit_conditional(v, depth); }
    void operator()(const Snap& v) const { quoted_line(f, depth, "snap: ", v.name); }
    void operator()(const Diff& v) const { f.emit_diff(v, depth); }
    void operator()(const HistoryOp& v) const { f.emit_history(v, depth); }
    void operator()(const StatusDef& v) const { f.emit_status_def(v, depth); }
    void operator()(const Routine& v) const { f.emit_routine(v, depth); }
    void operator()(const Bold& v) const {
        std::string& out = f.begin_line(depth);
        out += "**";
        out.append(std::string_view(v.text));
        out += "**";
        f.end_line();
    }
    void operator()(const Webhook& v) const { f.emit_webhook(v, depth); }
    void operator()(const UseBlock& v) const { f.emit_use_block(v, depth); }
    void operator()(const Remember& v) const { quoted_line(f, depth, "remember: ", v.content); }
    void operator()(const RecallOp& v) const { quoted_line(f, depth, "recall: ", v.query); }
    void operator()(const EmbedMarker& v) const {
        std::string& out = f.begin_line(depth);
        out += '^';
        out.append(std::string_view(v.tag));
        f.end_line();
    }
    void operator()(const FilesDef& v) const { f.emit_files_def(v, depth); }
    void operator()(const PolicyDef& v) const { f.emit_policy_def(v, depth); }
    void operator()(const Escalate& v) const { f.pair_line(depth, "escalate", v.target); }
    void operator()(const SyncDef& v) const { f.emit_sync_def(v, depth); }
    void operator()(const EntityDef& v) const { f.emit_entity_def(v, depth); }
    void operator()(const MetricDef& v) const { f.emit_metric_def(v, depth); }
    void operator()(const GateDef& v) const { f.emit_gate_def(v, depth); }
    void operator()(const LatticeValidatesDef& v) const { f.emit_lattice_validates(v, depth); }
    void operator()(const LatticeConstraintDef& v) const { f.emit_lattice_constraint(v, depth); }
    void operator()(const LatticeSchemaDef& v) const { f.emit_lattice_schema(v, depth); }
    void operator()(const LatticeFrontierDef& v) const { f.emit_lattice_frontier(v, depth); }
    void operator()(const PressureEffectDef& v) const { f.emit_pressure_effect(v, depth); }
    void operator()(const UnitCellDef& v) const { f.emit_unit_cell(v, depth); }
    void operator()(const SymmetryDef& v) const { f.emit_symmetry(v, depth); }
    void operator()(const CodeBlock& v) const { f.emit_code_block(v, depth); }
    void operator()(const ServeDef& v) const { f.emit_serve_def(v, depth); }
    void operator()(const IssueDef& v) const { f.emit_issue(v, depth); }
    void operator()(const ThreadComment& v) const { f.emit_thread_comment(v, depth); }
    void operator()(const CommandsDef& v) const { f.emit_commands_def(v, depth); }
    void operator()(const ProjectDef& v) const { f.emit_project_def(v, depth); }
    void operator()(const ProjectScope& v) const { f.emit_project_scope(v, depth); }
    void operator()(const BoundDef& v) const { named_block(f, depth, "bound:", v.name, v.children); }
    void operator()(const BuildDef& v) const { named_block(f, depth, "build:", v.name, v.children); }
    void operator()(const RunDef& v) const { named_block(f, depth, "run:", v.name, v.children); }
    void operator()(const DirectiveDef& v) const {
        std::string& out = f.begin_line(depth);
        out += '@';
        out.append(std::string_view(v.kind));
        out += ' ';
        out.append(std::string_view(v.value));
        f.end_line();
    }
};

}  // namespace

// ---------------------------------------------------------------- entry

std::string format(const Document& doc, std::size_t size_hint) {
    // Formatting mostly re-indents: the output is about the size of the
    // source, a little larger where nesting deepens the indentation.
    Formatter f(size_hint + size_hint / 4 + 16);
    f.emit_nodes(doc.nodes, 0);
    return std::move(f).finish();
}

// ---------------------------------------------------------------- lines

Formatter::Formatter(std::size_t reserve) { out_.reserve(reserve); }

std::string& Formatter::begin_line(unsigned depth) {
    assert(!open_);
    open_ = true;
    // The line break after the previous line goes out at once (one byte to
    // take back); the empty lines before this one wait until end_line knows
    // that it is not empty, so an empty line costs nothing but a count.
    line_start_ = out_.size();
    if (any_line_) out_ += '\n';
    out_.append(std::size_t{2} * depth, ' ');
    text_start_ = out_.size();
    return out_;
}

void Formatter::end_line() {
    assert(open_);
    open_ = false;
    // Most lines end in a printable ASCII character: nothing to trim.
    const unsigned char last = out_.size() > text_start_ ? out_.back() : 0;
    const std::size_t kept =
        last > 0x20 && last < 0x7F
            ? out_.size() - text_start_
            : unicode::trimmed_end(std::string_view(out_).substr(text_start_));
    if (kept == 0) {
        out_.resize(line_start_);
        ++pending_empty_;
        return;
    }
    out_.resize(text_start_ + kept);
    if (pending_empty_ > 0) out_.insert(line_start_, pending_empty_, '\n');
    pending_empty_ = 0;
    any_line_ = true;
    in_scope_ = false;
}

void Formatter::divider_line(unsigned depth) {
    if (in_scope_) empty_line();
    line(depth, "---");
}

void Formatter::line(unsigned depth, std::string_view text) {
    begin_line(depth).append(text);
    end_line();
}

std::string Formatter::finish() && {
    assert(!open_);
    // Pending empty lines are the trailing ones: they are never written.
    out_ += '\n';
    return std::move(out_);
}

// ---------------------------------------------------------------- nodes

void Formatter::emit_nodes(const Nodes& nodes, unsigned depth) {
    if (depth > 0) {
        for (const Node& n : nodes) emit_node(n, depth);
        return;
    }
    bool after_block = false;
    for (const Node& n : nodes) {
        if (kPlainKind[n.kind()]) {
            after_block = false;
        } else {
            // Never a second empty line after one that is already there.
            if (after_block && pending_empty_ == 0) empty_line();
            after_block = true;
        }
        emit_node(n, 0);
    }
}

void Formatter::emit_node(const Node& node, unsigned depth) { node.visit(Dispatch{*this, depth}); }

// ---------------------------------------------------------------- key lines

void Formatter::pair_line(unsigned depth, std::string_view key, std::string_view value) {
    std::string& out = begin_line(depth);
    out.append(key);
    out += ": ";
    out.append(value);
    end_line();
}

void Formatter::opt_pair_line(unsigned depth, std::string_view key, const Opt<Text>& value) {
    if (value) pair_line(depth, key, std::string_view(*value));
}

void Formatter::list_line(unsigned depth, std::string_view key, const Vec<Text>& items) {
    if (items.empty()) return;
    std::string& out = begin_line(depth);
    out.append(key);
    out += ": ";
    append_joined(out, items, ", ");
    end_line();
}

void Formatter::pair_lines(unsigned depth, const PairList& pairs) {
    for (const auto& [key, value] : pairs) pair_line(depth, key, std::string_view(value));
}

void Formatter::multiline_value(unsigned depth, std::string_view key, std::string_view value) {
    std::size_t lines = 0;
    text::for_each_line(value, [&](std::string_view) { ++lines; });
    if (lines < 2) {
        std::string& out = begin_line(depth + 1);
        out.append(key);
        out += ": \"";
        out.append(value);
        out += '"';
        end_line();
        return;
    }
    std::string& out = begin_line(depth + 1);
    out.append(key);
    out += ": |";
    end_line();
    text::for_each_line(value, [&](std::string_view l) { line(depth + 2, l); });
}

// ---------------------------------------------------------------- pieces

void append_joined(std::string& out, const Vec<Text>& items, std::string_view sep) {
    bool first = true;
    for (const Text& item : items) {
        if (!first) out.append(sep);
        out.append(std::string_view(item));
        first = false;
    }
}

void append_colon_list(std::string& out, const Vec<Text>& items) {
    out += '[';
    bool first = true;
    for (const Text& item : items) {
        if (!first) out += ", ";
        out += ':';
        out.append(std::string_view(item));
        first = false;
    }
    out += ']';
}

void append_uint(std::string& out, std::uint64_t n) { text::append_integer(out, n); }

void append_int(std::string& out, std::int64_t n) { text::append_integer(out, n); }

void append_compute(std::string& out, const Compute& compute) {
    const std::string_view bars = compute.live ? "||" : "|";
    out.append(bars);
    out.append(std::string_view(compute.expr));
    out.append(bars);
}

}  // namespace qev::format

// The renderer's core: the output's number text and final trim, the entry
// points, the dispatch of a node to its kind's template, and the line shapes
// that several families share.
#include "qev/render/renderer.hpp"

#include "qev/render/templates.hpp"
#include "qev/children.hpp"
#include "qev/text/each_line.hpp"
#include "qev/text/number.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

// A first guess at the output size of a document, per top-level node; the
// buffer still grows when the guess is short. Callers that know the size of
// the input (the JSON text) reserve for themselves and use the appending
// overload.
constexpr std::size_t kReservePerNode = 64;

}  // namespace

// ---------------------------------------------------------------- Output

void Output::put_unsigned(std::uint64_t v) { text::append_integer(text(), v); }

void Output::put_signed(std::int64_t v) { text::append_integer(text(), v); }

void Output::put_double(double v) { text::append_double(text(), v); }

void Output::unsigned_line(std::string_view key, std::uint64_t v) {
    begin_line();
    put(key);
    put_unsigned(v);
    end_line();
}

void Output::double_line(std::string_view key, double v) {
    begin_line();
    put(key);
    put_double(v);
    end_line();
}

void Output::finish() {
    drop_breaks();
    text::OutText& buf = text();
    const std::string_view mine = std::string_view(buf).substr(start_);
    buf.resize(start_ + unicode::trimmed_end(mine));
}

// ---------------------------------------------------------------- entry points

std::string render(const Document& doc) {
    text::OutText out(doc.nodes().size() * kReservePerNode);
    render(doc, out);
    return std::string(out.view());
}

void render(const Document& doc, text::OutText& out) {
    Output o(out);
    render_nodes(doc.nodes(), o);
    o.finish();
}

void render_node(const Node& node, Output& out) { node.visit(NodeTemplates{out}); }

// ---------------------------------------------------------------- shared line shapes

std::size_t open_scopes_after(const Node& n) {
    const Nodes* last = nullptr;
    for_each_child_list(n, [&](std::string_view, const Nodes& list) { last = &list; });
    const std::size_t below = last && !last->empty() ? open_scopes_after(last->back()) : 0;
    return below + (n.get<ProjectScope>() ? 1 : 0);
}

void close_open_scopes(std::size_t open, Output& out) {
    if (open > 0) out.drop_empty_lines();
    for (std::size_t k = 0; k < open; ++k) out.line("---");
}

void render_nodes(const Nodes& nodes, Output& out, unsigned sync_heading_level, bool in_project_scope) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0 && nodes[i].get<Divider>()) close_open_scopes(open_scopes_after(nodes[i - 1]), out);
        const SyncDef* sync = sync_heading_level ? nodes[i].get<SyncDef>() : nullptr;
        if (sync) {
            render_sync_def(*sync, sync_heading_level, out);
        } else if (in_project_scope && nodes[i].get<Divider>()) {
            // A dashes line would close the scope: a comment after the
            // dashes keeps the line a divider inside it.
            out.line("---//");
            out.empty_line();
        } else {
            render_node(nodes[i], out);
        }
    }
}

void render_children(const Nodes& nodes, Output& out) {
    Indent in(out);
    render_nodes(nodes, out);
}

void put_keyword(std::string_view kw, std::string_view value, Output& out, std::string_view apart) {
    out.put(kw);
    if (value.starts_with(kw) || (!apart.empty() && value.starts_with(apart))) out.put(" ");
    out.put(value);
}

void render_key_line(std::string_view key, std::string_view value, Output& out) {
    if (value.starts_with('=')) out.line(key, " : ", value);
    else out.line(key, ": ", value);
}

void render_pairs(const PairList& pairs, Output& out) {
    for (const auto& [key, value] : pairs) out.line(key, ": ", value);
}

void render_list(const Vec<Text>& items, std::string_view sep, std::string_view before,
                 std::string_view after, Output& out) {
    bool first = true;
    for (const Text& item : items) {
        if (!first) out.put(sep);
        out.put(before, item, after);
        first = false;
    }
}

void render_block_lines(std::string_view value, unsigned blanks, Output& out) {
    Indent block(out, blanks);
    text::for_each_line(value, [&](std::string_view line) { out.line(line); });
}

}  // namespace qev::render

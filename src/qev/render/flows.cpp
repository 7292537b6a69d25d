// Templates of flow and states blocks, and their edge lines.
#include "qev/render/templates.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

void write_edges(std::string_view header, const Vec<FlowEdge>& edges, Output& out) {
    out.line(header);
    {
        Indent body(out);
        for (const FlowEdge& e : edges) render_flow_edge(e, out);
    }
    out.empty_line();
}

}  // namespace

// The arrow shows one annotation at most, the first present of timeout,
// wait, gate and label; the parallel mark only when none is shown.
void render_flow_edge(const FlowEdge& edge, Output& out) {
    out.begin_line();
    render_list(edge.from, ", ", "", "", out);
    out.put(" ");
    // Without a step before it an annotation's dashes would open the line,
    // where the parser takes them for the step; one dash more stands there.
    if (edge.from.empty() && (edge.timeout || edge.wait || edge.gate || edge.label)) out.put("-");
    if (edge.timeout) {
        out.put("--timeout:|", *edge.timeout, "|-->");
    } else if (edge.wait) {
        out.put("--wait:|", *edge.wait, "|-->");
    } else if (edge.gate) {
        out.put("--", *edge.gate, "-->");
    } else if (edge.label) {
        // A label with white space at an end keeps it only between two
        // "--" marks; after the last one it is trimmed.
        const bool open_ends = unicode::trim(*edge.label).size() != edge.label->size();
        out.put("--", *edge.label, open_ends ? "-- -->" : "-->");
    } else {
        out.put(edge.parallel ? "+-->" : "-->");
    }
    out.put(" ");
    render_list(edge.to, ", ", "", "", out);
    out.end_line();
}

// The flow's name is not written.
void NodeTemplates::operator()(const Flow& f) const { write_edges("flow:", f.edges, out); }

void NodeTemplates::operator()(const StatesDef& s) const {
    write_edges("states:", s.transitions, out);
}

}  // namespace qev::render

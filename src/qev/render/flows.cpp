// Templates of flow and states blocks, and their edge lines.
#include "qev/render/templates.hpp"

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
    if (edge.timeout) {
        out.put("--timeout:|", *edge.timeout, "|-->");
    } else if (edge.wait) {
        out.put("--wait:|", *edge.wait, "|-->");
    } else if (edge.gate) {
        out.put("--", *edge.gate, "-->");
    } else if (edge.label) {
        out.put("--", *edge.label, "-->");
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

// Templates of flow and states blocks, and their edge lines.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

void write_edges(std::string_view header, const Vec<FlowEdge>& edges, unsigned depth,
                 Output& out) {
    out.line(depth, 0, header);
    for (const FlowEdge& e : edges) render_flow_edge(e, depth + 1, out);
    out.empty_line();
}

}  // namespace

// The arrow shows one annotation at most, the first present of timeout,
// wait, gate and label; the parallel mark only when none is shown.
void render_flow_edge(const FlowEdge& edge, unsigned depth, Output& out) {
    out.start_line(depth);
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
void NodeTemplates::operator()(const Flow& f) const { write_edges("flow:", f.edges, depth, out); }

void NodeTemplates::operator()(const StatesDef& s) const {
    write_edges("states:", s.transitions, depth, out);
}

}  // namespace qev::render

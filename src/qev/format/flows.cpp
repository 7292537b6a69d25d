// Flow edges, flow blocks and states blocks.
#include "qev/format/writers.hpp"

namespace qev::format {

namespace {

// One name alone; none or several between brackets.
void append_endpoints(text::OutText& out, const Vec<Text>& names) {
    if (names.size() == 1) {
        out.append(std::string_view(names.front()));
        return;
    }
    out += '[';
    append_joined(out, names, ", ");
    out += ']';
}

void append_annotation(text::OutText& out, std::string_view key, const Opt<Text>& value) {
    if (!value) return;
    out += ' ';
    out.append(key);
    out.append(std::string_view(*value));
}

}  // namespace

void append_flow_edge(text::OutText& out, const FlowEdge& edge) {
    append_endpoints(out, edge.from);
    out += edge.parallel ? " ||> " : " -> ";
    append_endpoints(out, edge.to);
    if (edge.label) {
        out += " \"";
        out.append(std::string_view(*edge.label));
        out += '"';
    }
    append_annotation(out, "gate:", edge.gate);
    append_annotation(out, "wait:", edge.wait);
    append_annotation(out, "timeout:", edge.timeout);
}

namespace {

void edge_lines(Formatter& f, const Vec<FlowEdge>& edges) {
    Indent sub(f);
    for (const FlowEdge& edge : edges) {
        append_flow_edge(f.begin_line(), edge);
        f.end_line();
    }
}

}  // namespace

// The flow's name has no place in this layout.
void NodeWriters::operator()(const Flow& flow) const {
    f.line("flow:");
    edge_lines(f, flow.edges);
}

void NodeWriters::operator()(const StatesDef& states) const {
    f.line("states:");
    edge_lines(f, states.transitions);
}

}  // namespace qev::format

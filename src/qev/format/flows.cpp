// Flow edges, flow blocks and states blocks.
#include "qev/format/formatter.hpp"

namespace qev::format {

namespace {

// One name alone; none or several between brackets.
void append_endpoints(std::string& out, const Vec<Text>& names) {
    if (names.size() == 1) {
        out.append(std::string_view(names.front()));
        return;
    }
    out += '[';
    append_joined(out, names, ", ");
    out += ']';
}

void append_annotation(std::string& out, std::string_view key, const Opt<Text>& value) {
    if (!value) return;
    out += ' ';
    out.append(key);
    out.append(std::string_view(*value));
}

}  // namespace

void append_flow_edge(std::string& out, const FlowEdge& edge) {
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

std::string format_flow_edge(const FlowEdge& edge) {
    std::string out;
    append_flow_edge(out, edge);
    return out;
}

void Formatter::emit_flow(const Flow& flow, unsigned depth) {
    // The flow's name has no place in this layout.
    line(depth, "flow:");
    for (const FlowEdge& edge : flow.edges) {
        append_flow_edge(begin_line(depth + 1), edge);
        end_line();
    }
}

void Formatter::emit_states(const StatesDef& states, unsigned depth) {
    line(depth, "states:");
    for (const FlowEdge& edge : states.transitions) {
        append_flow_edge(begin_line(depth + 1), edge);
        end_line();
    }
}

}  // namespace qev::format

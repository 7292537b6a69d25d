// Templates of flow and states blocks, and their edge lines.
//
// The left side of an arrow is read from its last "--" marks, and trailing
// '+' and '-' marks of the names are dropped: where names or an annotation
// hold such marks (or a comment mark that a quote or bar kept), other
// spellings of the left side are tried, each read back, and the first that
// gives the edge is written.
#include <string>
#include <vector>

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

// The annotation the arrow shows: the first present of timeout, wait, gate
// and label, with the marks of its kind.
struct Shown {
    const Opt<Text>* mark = nullptr;
    std::string_view before, after;  // "wait:|" and "|" around a wait
};

Shown shown(const FlowEdge& edge) {
    if (edge.timeout) return {&edge.timeout, "timeout:|", "|"};
    if (edge.wait) return {&edge.wait, "wait:|", "|"};
    if (edge.gate) return {&edge.gate, "", ""};
    if (edge.label) return {&edge.label, "", ""};
    return {};
}

// Text without the marks that the arrows' reading looks for, and without
// white space at an end: it reads back as written wherever it stands.
bool plain(std::string_view s) {
    if (s.empty() || s.find_first_of("-+,\"|/>") != std::string_view::npos) return false;
    const auto front = static_cast<unsigned char>(s.front()), back = static_cast<unsigned char>(s.back());
    if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) return true;
    return unicode::trim(s).size() == s.size();
}

// True when the template's line reads back with no check: plain names, and
// a plain annotation after names, of the kind its text reads as, on an edge
// that is not parallel.
bool plain_edge(const FlowEdge& edge) {
    for (const Vec<Text>* names : {&edge.from, &edge.to})
        for (const Text& name : *names)
            if (!plain(name)) return false;
    const Shown s = shown(edge);
    if (!s.mark) return true;
    const std::string_view x = **s.mark;
    if (edge.parallel || edge.from.empty() || !plain(x)) return false;
    if (edge.label) return !x.starts_with("wait:") && !x.starts_with("timeout:") && !x.starts_with('{');
    if (edge.gate) return x.starts_with('{');
    return true;
}

void put_template_left(const FlowEdge& edge, Output& out) {
    render_list(edge.from, ", ", "", "", out);
    out.put(" ");
    const Shown s = shown(edge);
    // Without a step before it an annotation's dashes would open the line,
    // where the parser takes them for the step; one dash more stands there.
    if (edge.from.empty() && s.mark) out.put("-");
    if (!s.mark) return out.put(edge.parallel ? "+" : "");
    // A label with white space at an end keeps it only between two "--"
    // marks; after the last one it is trimmed.
    const bool open_ends = edge.label && !edge.gate && !edge.wait && !edge.timeout &&
                           unicode::trim(*edge.label).size() != edge.label->size();
    out.put("--", s.before, **s.mark, s.after);
    if (open_ends) out.put("-- ");
}

// The other left sides of an edge's arrow, the plainest first: the names
// with a ',' after them (which keeps their trailing '+' or '-'), "----"
// after names that hold "--", the annotation between two "--" pairs (a
// parallel one before "--+"), a wait or timeout without bars, and a bar or
// quote after the annotation's second pair of marks, which keeps a later
// comment mark protected as on the source line.
std::vector<std::string> other_lefts(const FlowEdge& edge) {
    std::string from;
    for (std::size_t i = 0; i < edge.from.size(); ++i) {
        if (i > 0) from += ", ";
        from += std::string_view(edge.from[i]);
    }
    const Shown s = shown(edge);
    std::vector<std::string> marks;
    if (s.mark) {
        marks.push_back(std::string(s.before) + std::string(std::string_view(**s.mark)) + std::string(s.after));
        if (!s.before.empty()) marks.push_back(std::string(s.before.substr(0, s.before.size() - 1)) +
                                               std::string(std::string_view(**s.mark)));
    }
    std::vector<std::string> lefts;
    for (const std::string& names : {from.empty() ? from : from + ' ', from + ", "}) {
        if (names == ", ") continue;
        if (marks.empty()) {
            lefts.push_back(names + (edge.parallel ? "+" : ""));
            if (!edge.parallel && !from.empty()) lefts.push_back(names.substr(0, names.size() - 1) + "----");
            continue;
        }
        const std::string dash = from.empty() ? "-" : "";
        for (const std::string& x : marks) {
            if (!edge.parallel) lefts.push_back(names + dash + "--" + x);
            if (!edge.parallel) lefts.push_back(names + dash + "-- " + x + ' ');
            lefts.push_back(names + dash + "--" + x + (edge.parallel ? "--+" : "--"));
        }
        for (const std::string& x : marks)
            for (const char* guard : {"|", "\""})
                lefts.push_back(names + dash + "--" + x + "--" + guard + (edge.parallel ? "+" : ""));
    }
    return lefts;
}

}  // namespace

// The arrow shows one annotation at most, the first present of timeout,
// wait, gate and label; the parallel mark after it ("--x--+-->") where the
// edge has both.
void render_flow_edge(const FlowEdge& edge, Output& out) {
    text::OutText& line = out.begin_line();
    const std::size_t start = line.size();
    put_template_left(edge, out);
    const std::size_t arrow = line.size();
    out.put("--> ");
    render_list(edge.to, ", ", "", "", out);
    if (!plain_edge(edge)) {
        const std::string to(std::string_view(line).substr(arrow));
        const std::span<const FlowEdge> one(&edge, 1);
        parse::ReadBack read;
        if (!read.edges(std::string_view(line).substr(start), one)) {
            for (const std::string& left : other_lefts(edge)) {
                if (read.edges(left + to, one)) {
                    line.resize(start);
                    out.put(left, to);
                    break;
                }
            }
        }
    }
    out.end_line();
}

// The flow's name is not written.
void NodeTemplates::operator()(const Flow& f) const { write_edges("flow:", f.edges, out); }

void NodeTemplates::operator()(const StatesDef& s) const {
    write_edges("states:", s.transitions, out);
}

}  // namespace qev::render

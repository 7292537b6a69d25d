// Flow edges, flow blocks and states blocks.
//
// An edge is written in the parser's own arrows: "a --> b", "a +--> b" for a
// parallel edge, and its annotation between "--" and the arrow ("a --ok--> b",
// "a --{g}--> b", "a --wait:|2d|--> b", "a --timeout:|1h|--> b"). The left side
// of an arrow is read from its last "--" marks, so where names or an
// annotation hold such marks themselves other spellings are tried (the
// annotation between two "--" pairs, a ',' after the names that keeps their
// trailing '+' or '-'), each read back, and the first that gives the edge is
// written.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qev/describe.hpp"
#include "qev/unicode/unicode.hpp"

#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"

namespace qev::format {

namespace {

// The annotation texts that read back as the edge's annotation, in the
// order they are tried; none when the edge has none. The parser sets at most
// one annotation on an edge; of several, the first of label, gate, wait and
// timeout is written.
std::vector<std::string> annotations(const FlowEdge& edge) {
    auto piped = [](std::string_view key, std::string_view v) {
        std::string bars(key), bare(key);
        bars += '|';
        bars += v;
        bars += '|';
        bare += v;
        return std::vector<std::string>{bars, bare};
    };
    if (edge.label) return {std::string(std::string_view(*edge.label))};
    if (edge.gate) return {std::string(std::string_view(*edge.gate))};
    if (edge.wait) return piped("wait:", *edge.wait);
    if (edge.timeout) return piped("timeout:", *edge.timeout);
    return {};
}

std::string joined(const Vec<Text>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += ", ";
        s.append(std::string_view(names[i]));
    }
    return s;
}

// The left sides of an edge's arrow (names, annotation, parallel mark),
// the plainest first.
std::vector<std::string> left_sides(const FlowEdge& edge) {
    const std::vector<std::string> marks = annotations(edge);
    std::vector<std::string> lefts;
    const std::string from = joined(edge.from);
    for (const std::string& names : {from.empty() ? from : from + ' ', from + ", "}) {
        if (names == ", ") continue;
        if (marks.empty()) {
            lefts.push_back(names + (edge.parallel ? "+" : ""));
            // Two "--" pairs with nothing between them mark no annotation:
            // names that hold "--" themselves are read whole before them.
            if (!edge.parallel && !from.empty()) lefts.push_back(names.substr(0, names.size() - 1) + "----");
            continue;
        }
        for (const std::string& x : marks) {
            if (!edge.parallel) lefts.push_back(names + "--" + x);
            if (!edge.parallel) lefts.push_back(names + "-- " + x + ' ');
            lefts.push_back(names + "--" + x + (edge.parallel ? "--+" : "--"));
        }
        // After the second pair of marks nothing is read: a bar or quote
        // there closes one that the annotation opened (or opens one), so
        // that a comment mark after the arrow stays protected as it was.
        for (const std::string& x : marks)
            for (const char* guard : {"|", "\""}) lefts.push_back(names + "--" + x + "--" + guard + (edge.parallel ? "+" : ""));
    }
    return lefts;
}

// Text without the marks that the arrows' reading looks for: it reads back
// as written wherever it stands.
bool plain(std::string_view s) {
    for (const char c : s) {
        switch (c) {
            case '-': case '+': case ',': case '"': case '|': case '/': case '>':
                return false;
            default:
                break;
        }
    }
    if (s.empty()) return true;
    // White space at an end: ASCII tested here, the rest by the table.
    if (unicode::is_visible_ascii(s.front()) && unicode::is_visible_ascii(s.back())) return true;
    return unicode::leading_white_space(s) == 0 && unicode::trimmed_end(s) == s.size();
}

// True when an edge's names and annotation are plain (most edges): its
// plainest spelling reads back, with no check.
bool plain_edge(const FlowEdge& edge) {
    for (const Text& name : edge.from)
        if (name.empty() || !plain(name)) return false;
    for (const Text& name : edge.to)
        if (name.empty() || !plain(name)) return false;
    const Opt<Text>& mark = edge.label ? edge.label : edge.gate ? edge.gate : edge.wait ? edge.wait : edge.timeout;
    if (!mark) return true;
    const std::string_view x = *mark;
    if (edge.from.empty() || x.empty() || !plain(x)) return false;
    if (edge.label) return !x.starts_with("wait:") && !x.starts_with("timeout:") && !x.starts_with('{');
    if (edge.gate) return x.starts_with('{') && x.ends_with('}');
    return true;
}

// The plainest spelling of an edge: "a --> b", "a +--> b", "a --x--> b",
// "a --wait:|2d|--> b", "a --x--+--> b" (parallel and annotated).
void append_plain_edge(text::OutText& out, const FlowEdge& edge) {
    append_joined(out, edge.from, ", ");
    if (!edge.from.empty()) out += ' ';
    const Opt<Text>& mark = edge.label ? edge.label : edge.gate ? edge.gate : edge.wait ? edge.wait : edge.timeout;
    if (mark) {
        out += "--";
        if (edge.label || edge.gate) {
            out.append(std::string_view(*mark));
        } else {
            out += edge.wait ? "wait:|" : "timeout:|";
            out.append(std::string_view(*mark));
            out += '|';
        }
        if (edge.parallel) out += "--";
    }
    if (edge.parallel) out += '+';
    out += "-->";
    if (!edge.to.empty()) {
        out += ' ';
        append_joined(out, edge.to, ", ");
    }
}

std::optional<std::string> plain_left_side(const FlowEdge& edge) {
    if (!plain_edge(edge)) return std::nullopt;
    text::OutText out;
    append_plain_edge(out, edge);
    std::string_view line = out.view();
    // The left side is the line up to its arrow.
    line = line.substr(0, line.rfind("-->"));
    return std::string(line);
}

// A line of arrows: each left side followed by "-->", then the names of the
// last edge's end. The names of an inner left side are the end of the edge
// before it.
std::string arrows(const std::vector<std::string>& lefts, const Vec<Text>& to) {
    std::string line;
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        if (i > 0) line += ' ';
        line += lefts[i];
        line += "-->";
    }
    const std::string names = joined(to);
    if (!names.empty()) {
        line += ' ';
        line += names;
    }
    return line;
}

// The lines of a list of edges: one edge a line where it reads back alone,
// else joined as a chain ("a --> b --> c") to the lines of the edges before
// it (up to a few lines back) where each edge ends where the next starts: a
// quote or bar of the first names may be what keeps a comment mark of the
// later ones.
std::vector<std::string> edge_text_lines(ReadBack& read, std::span<const FlowEdge> edges) {
    struct Line {
        std::size_t first;               // its first edge
        std::vector<std::string> lefts;  // the left side of each of its edges
    };
    constexpr std::size_t kChainBack = 3;  // lines joined at most
    std::vector<Line> lines;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const FlowEdge& edge = edges[i];
        if (std::optional<std::string> left = plain_left_side(edge)) {
            lines.push_back({i, {std::move(*left)}});
            continue;
        }
        const std::vector<std::string> lefts = left_sides(edge);
        bool done = false;
        for (const std::string& left : lefts) {
            if (read.edges(arrows({left}, edge.to), edges.subspan(i, 1))) {
                lines.push_back({i, {left}});
                done = true;
                break;
            }
        }
        // Join to the last k lines, while each ends where the next starts.
        for (std::size_t k = 1; !done && k <= std::min(kChainBack, lines.size()); ++k) {
            const Line& head = lines[lines.size() - k];
            if (!equal(edges[lines.size() - k + 1 < lines.size() ? lines[lines.size() - k + 1].first - 1 : i - 1].to,
                       edges[lines.size() - k + 1 < lines.size() ? lines[lines.size() - k + 1].first : i].from))
                break;
            std::vector<std::string> chain;
            for (std::size_t j = lines.size() - k; j < lines.size(); ++j)
                chain.insert(chain.end(), lines[j].lefts.begin(), lines[j].lefts.end());
            for (const std::string& left : lefts) {
                chain.push_back(left);
                if (read.edges(arrows(chain, edge.to), edges.subspan(head.first, i + 1 - head.first))) {
                    const std::size_t first = head.first;
                    lines.resize(lines.size() - k);
                    lines.push_back({first, std::move(chain)});
                    done = true;
                    break;
                }
                chain.pop_back();
            }
        }
        if (!done) lines.push_back({i, {lefts.front()}});
    }
    std::vector<std::string> text;
    text.reserve(lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const std::size_t last = j + 1 < lines.size() ? lines[j + 1].first - 1 : edges.size() - 1;
        text.push_back(arrows(lines[j].lefts, edges[last].to));
    }
    return text;
}

void edge_lines(Formatter& f, const Vec<FlowEdge>& edges) {
    Indent sub(f);
    if (edges.empty()) return;
    bool all_plain = true;
    for (const FlowEdge& edge : edges) all_plain = all_plain && plain_edge(edge);
    if (all_plain) {
        for (const FlowEdge& edge : edges) {
            append_plain_edge(f.begin_line(), edge);
            f.end_line();
        }
        return;
    }
    ReadBack read;
    for (const std::string& line : edge_text_lines(read, std::span<const FlowEdge>(edges.data(), edges.size())))
        f.line(line);
}

}  // namespace

void append_flow_edge(text::OutText& out, const FlowEdge& edge) {
    ReadBack read;
    out.append(edge_text_lines(read, std::span<const FlowEdge>(&edge, 1)).front());
}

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

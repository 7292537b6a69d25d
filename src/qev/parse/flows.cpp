// Flow and states blocks: indented lines of "-->" arrows between named steps.
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

constexpr std::string_view kArrow = "-->";

// What the text to the left of one arrow carries; its texts slice `part`.
FlowSide read_left_side(Arena& arena, Text part) {
    FlowSide side;
    const std::string_view l = trim(part);
    side.parallel = l.ends_with('+') || l.ends_with("+-");

    // The annotation sits between the last two "--" (when something stands
    // between them), or else after the last "--".
    std::size_t open = l.size();
    std::optional<std::string_view> annotation;
    const std::size_t e = l.rfind("--");
    if (e != std::string_view::npos) {
        const std::size_t s = l.substr(0, e).rfind("--");
        if (s != std::string_view::npos && e > s + 2) {
            annotation = l.substr(s + 2, e - (s + 2));
            open = s;
        } else if (e > 0) {
            const std::string_view after = trim(l.substr(e + 2));
            if (!after.empty()) {
                annotation = after;
                open = e;
            }
        }
    }
    if (annotation) {
        const Text x = Text::slice(*annotation);
        if (x.starts_with("timeout:")) {
            side.timeout = Text::slice(extract_pipe_expr(x.substr(8)));
        } else if (x.starts_with("wait:")) {
            side.wait = Text::slice(extract_pipe_expr(x.substr(5)));
        } else if (x.starts_with('{')) {
            side.gate = x;
        } else {
            side.label = x;
        }
    }

    std::string_view names = l.substr(0, open);
    while (!names.empty() && (names.back() == '+' || names.back() == '-')) names.remove_suffix(1);
    side.names = split_list_texts(arena, Text::slice(names), ',');
    return side;
}

void append_flow_edges(ParseCtx& ctx, std::string_view line_view, Scratch<FlowEdge>& out) {
    // The context's working lists (the function never recurses), emptied on
    // every way out.
    auto& parts = ctx.flow_parts;
    auto& sides = ctx.flow_sides;
    struct Emptied {
        Scratch<std::string_view>& parts;
        Scratch<FlowSide>& sides;
        ~Emptied() {
            parts.clear();
            sides.clear();
        }
    } emptied{parts, sides};
    Arena& arena = ctx.arena;
    const Text line = ctx.text(line_view);
    std::size_t start = 0;
    while (true) {
        const std::size_t at = line.find(kArrow, start);
        if (at == std::string_view::npos) {
            parts.push_back(line.substr(start));
            break;
        }
        parts.push_back(line.substr(start, at - start));
        start = at + kArrow.size();
    }
    if (parts.size() < 2) return;

    // Each part but the last is read once; its names serve as the `to` of the
    // edge before it and the `from` of the edge after it.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        sides.push_back(read_left_side(arena, Text::slice(parts[i])));
    Vec<Text> last = split_list_texts(arena, Text::slice(trim(parts.back())), ',');

    // The names of an inner part are the `to` of the edge before it and the
    // `from` of the edge after it: the earlier edge gets a copy of the list,
    // the later one (its last use) the list itself. The last part's names
    // serve one edge only.
    for (std::size_t i = 0; i < sides.size(); ++i) {
        FlowSide& side = sides[i];
        const bool inner = i + 1 < sides.size();
        Vec<Text>& to = inner ? sides[i + 1].names : last;
        if (side.names.empty() && to.empty()) continue;
        FlowEdge edge;
        edge.from = std::move(side.names);
        edge.to = inner ? Vec<Text>::from(arena, to) : std::move(to);
        edge.label = std::move(side.label);
        edge.parallel = side.parallel;
        edge.gate = std::move(side.gate);
        edge.wait = std::move(side.wait);
        edge.timeout = std::move(side.timeout);
        out.push_back(std::move(edge));
    }
}

// Reads the body of a flow or states block into one edge list, gathered
// first so that the list is made once at its exact size.
Vec<FlowEdge> read_edges(ParseCtx& ctx) {
    const auto edges = ctx.lend<FlowEdge>();
    for (std::string_view line : read_body_lines(ctx)) append_flow_edges(ctx, line, *edges);
    return exact_list(ctx.arena, *edges);
}

}  // namespace

Vec<FlowEdge> parse_flow_edges(ParseCtx& ctx, std::string_view line) {
    const auto edges = ctx.lend<FlowEdge>();
    append_flow_edges(ctx, line, *edges);
    return exact_list(ctx.arena, *edges);
}

Node ParseCtx::parse_flow() { return Node(arena, Flow{std::nullopt, read_edges(*this)}); }

Node ParseCtx::parse_states() { return Node(arena, StatesDef{read_edges(*this)}); }

}  // namespace qev::parse

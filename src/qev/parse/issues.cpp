// Issue blocks ("issue:") and thread comments ("comment:"): a header line
// with gates, then indented key lines, "|" block values and nested
// issue/comment blocks that become children.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

std::string_view strip_leading(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) s.remove_prefix(1);
    return s;
}

std::string_view strip_both(std::string_view s, char c) {
    s = strip_leading(s, c);
    while (!s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

// "[:a, :b]" -> a, b: brackets off, split at ',', each item trimmed and
// stripped of leading ':' (not trimmed again), empty items dropped.
Vec<Text> read_list(ParseCtx& ctx, std::string_view value) {
    value = strip_leading(value, '[');
    while (!value.empty() && value.back() == ']') value.remove_suffix(1);
    Vec<Text> items;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = value.find(',', start);
        std::string_view piece =
            value.substr(start, comma == std::string_view::npos ? comma : comma - start);
        piece = strip_leading(trim(piece), ':');
        if (!piece.empty()) items.emplace_back(ctx.arena, ctx.text(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

// What the header and key loop of an issue or comment gather. The key lines
// and block lines lie in the context's lists, from where they stood when the
// block began; they are cut back there when the block is done.
class BlockBody {
public:
    Vec<Gate> gates;
    Nodes children;
    std::string_view code;  // the header line, trimmed and comment-stripped

    explicit BlockBody(ParseCtx& ctx)
        : ctx_(ctx), pairs_from_(ctx.pair_scratch.size()), block_from_(ctx.block_line_scratch.size()) {}
    ~BlockBody() {
        ctx_.pair_scratch.resize(pairs_from_);
        ctx_.block_line_scratch.resize(block_from_);
    }
    BlockBody(const BlockBody&) = delete;
    BlockBody& operator=(const BlockBody&) = delete;

    void add_pair(Pair p) { ctx_.pair_scratch.push_back(p); }
    void add_block_line(std::string_view l) { ctx_.block_line_scratch.push_back(l); }

    // First pair with `key`, the first occurrence winning.
    const std::string_view* find(std::string_view key) const {
        const auto& pairs = ctx_.pair_scratch;
        for (std::size_t i = pairs_from_; i < pairs.size(); ++i)
            if (pairs[i].first == key) return &pairs[i].second;
        return nullptr;
    }

    // The "|" block joined (trailing empty lines dropped) when it gathered
    // any line, written once into the arena (a single line is a slice);
    // otherwise the first plain pair of the key, unquoted.
    std::optional<Text> block_value(std::string_view key) const {
        const std::string_view* block = ctx_.block_line_scratch.data() + block_from_;
        std::size_t n = ctx_.block_line_scratch.size() - block_from_;
        if (n > 0) {
            while (n > 0 && block[n - 1].empty()) --n;
            if (n <= 1) return n ? ctx_.text(block[0]) : Text();
            std::size_t bytes = n - 1;
            for (std::size_t i = 0; i < n; ++i) bytes += block[i].size();
            char* const out = ctx_.arena.allocate_array<char>(bytes);
            char* o = out;
            for (std::size_t i = 0; i < n; ++i) {
                if (i) *o++ = '\n';
                std::memcpy(o, block[i].data(), block[i].size());
                o += block[i].size();
            }
            return Text::slice({out, bytes});
        }
        if (const auto* v = find(key)) return ctx_.text(strip_both(*v, '"'));
        return std::nullopt;
    }

private:
    ParseCtx& ctx_;
    std::size_t pairs_from_, block_from_;
};

// Shared reader of both blocks. Consumes the header line and the body: key
// lines, lines of a "|" block opened by `block_key`, and nested blocks
// started by "comment:" lines (and "issue:" lines when `nest_issues`).
void read_issue_like(ParseCtx& ctx, BlockBody& out, unsigned depth, std::string_view block_key,
                     bool nest_issues) {
    std::string_view header = ctx.line();
    ++ctx.pos;
    const std::size_t head = indentation(header);
    std::string_view trimmed = trim(header);
    // The raw trimmed line is read for gates, so a group inside a trailing
    // comment counts too.
    out.gates = extract_gates(ctx.arena, ctx.text(trimmed));
    out.code = strip_comment(trimmed);

    bool in_block = false;
    std::size_t block_indent = 0;
    // A blank line is an empty line of an open "|" block.
    auto blank = [&](std::string_view l) {
        if (in_block) out.add_block_line(l.substr(l.size()));
        return true;
    };
    while (const auto body_indent = ctx.body_line(head, blank)) {
        const std::size_t ind = *body_indent;
        const std::string_view l = ctx.line();
        if (in_block && ind > block_indent) {
            out.add_block_line(trim(l));
            ++ctx.pos;
            continue;
        }
        std::string_view k = strip_comment(trim(l));
        if (k.starts_with("comment:") || (nest_issues && k.starts_with("issue:"))) {
            const std::size_t before = ctx.pos;
            Nodes nested = ctx.parse_block(ind, depth + 1);
            if (out.children.empty()) {
                out.children = std::move(nested);
            } else {
                for (Node& n : nested) out.children.push_back(ctx.arena, std::move(n));
            }
            in_block = false;
            // A refused block reads nothing: the body ends at this line, which
            // is left to the enclosing block.
            if (ctx.pos == before) break;
            continue;
        }
        ++ctx.pos;
        auto kv = split_key_value(k);
        if (!kv) {
            in_block = false;
            continue;
        }
        if (kv->first == block_key && kv->second == "|") {
            in_block = true;
            block_indent = ind;
            continue;
        }
        out.add_pair(*kv);
        in_block = false;
    }
}

}  // namespace

Node ParseCtx::parse_issue(unsigned depth) {
    BlockBody body(*this);
    read_issue_like(*this, body, depth, "description", true);

    IssueDef issue;
    issue.title = text(rest_after_keyword(body.code, "issue:"));
    if (const auto* v = body.find("id"))
        issue.id = text(strip_both(strip_both(strip_leading(*v, ':'), '"'), '|'));
    auto rare = [&]() -> IssueRare& { return issue.rare.make(arena); };
    if (const auto* v = body.find("on")) rare().on = text(*v);
    if (const auto* v = body.find("status")) issue.status = text(strip_leading(*v, ':'));
    if (const auto* v = body.find("priority")) issue.priority = text(strip_leading(*v, ':'));
    if (const auto* v = body.find("assignee")) rare().assignee = text(*v);
    if (const auto* v = body.find("labels")) issue.labels = read_list(*this, *v);
    if (const auto* v = body.find("estimate")) rare().estimate = numbers::read_f64(*v);
    if (const auto* v = body.find("milestone")) rare().milestone = text(strip_both(*v, '"'));
    if (const auto* v = body.find("due_date")) rare().due_date = text(strip_both(*v, '|'));
    issue.description = body.block_value("description");
    issue.gates = std::move(body.gates);
    issue.children = std::move(body.children);
    return Node(arena, std::move(issue));
}

Node ParseCtx::parse_thread_comment(unsigned depth) {
    // The header text after "comment:" is not kept; only its gates are read.
    BlockBody body(*this);
    read_issue_like(*this, body, depth, "body", false);

    ThreadComment comment;
    if (const auto* v = body.find("on")) comment.on = text(*v);
    if (const auto* v = body.find("author")) comment.author = text(*v);
    comment.body = body.block_value("body").value_or(Text());
    if (const auto* v = body.find("reactions")) comment.reactions = read_list(*this, *v);
    if (const auto* v = body.find("created_at")) comment.created_at = text(strip_both(*v, '|'));
    comment.gates = std::move(body.gates);
    comment.children = std::move(body.children);
    return Node(arena, std::move(comment));
}

}  // namespace qev::parse

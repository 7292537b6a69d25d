// The line classifier: decides what one source line is, hands keyword lines to
// their construct parsers and builds the one-line nodes, code blocks and
// inline entity definitions itself.
//
// parse_line sits on every level of the parser's recursion (block -> line ->
// construct -> block), so its own stack frame is kept small: every node is
// built in a helper that returns the finished optional<Node>, which lands
// directly in parse_line's return value. Without optimisation each Node
// temporary would otherwise get its own slot in the frame.
#include <cstring>

#include "qev/parse/keywords.hpp"
#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

using MaybeNode = std::optional<Node>;

// Comparisons with literals of known length, which the compiler turns into
// a few loads instead of a library call (string_view's own compare passes
// a length it cannot see through).
template <std::size_t N>
bool starts_lit(std::string_view s, const char (&lit)[N]) {
    return s.size() >= N - 1 && std::memcmp(s.data(), lit, N - 1) == 0;
}
template <std::size_t N>
bool is_lit(std::string_view s, const char (&lit)[N]) {
    return s.size() == N - 1 && std::memcmp(s.data(), lit, N - 1) == 0;
}

// Construct parsers that read the line at ctx.pos themselves.
template <Node (ParseCtx::*Parse)()>
MaybeNode run(ParseCtx& ctx) {
    return (ctx.*Parse)();
}
template <Node (ParseCtx::*Parse)(unsigned)>
MaybeNode run_at(ParseCtx& ctx, unsigned depth) {
    return (ctx.*Parse)(depth);
}

// A node of the current line alone: the line is consumed.
template <class T>
MaybeNode take_line(ParseCtx& ctx, T payload) {
    ++ctx.pos;
    return MaybeNode(std::in_place, ctx.arena, std::move(payload));
}

// Length of the "## Entity:" / "## Metric:" style prefix of a code that
// starts with one (with or without a blank before the colon).
std::size_t heading_keyword(std::string_view code) {
    constexpr std::size_t word = 3 + 6;  // "## " and "Entity" or "Metric"
    return code[word] == ':' ? word + 1 : word + 2;
}

// The fenced block opened by the line at ctx.pos. The block ends at the next
// line whose trimmed text starts with three backquotes (consumed), or at the
// end of the text; the lines between are kept raw, indentation included.
MaybeNode code_block(ParseCtx& ctx, std::string_view trimmed) {
    CodeBlock block;
    std::size_t lang_at = trimmed.find_first_not_of('`');
    if (lang_at != std::string_view::npos) block.lang = ctx.text(trimmed.substr(lang_at));
    ++ctx.pos;
    // First find the closing fence and the content's length. Lines that
    // follow each other in the source with one '\n' between are the content
    // as it stands there: a slice. Otherwise ('\r\n' ends, expanded tabs)
    // the lines are copied once into a text of that size.
    const std::size_t from = ctx.pos;
    std::size_t to = from, bytes = 0;
    bool contiguous = true;
    for (; to < ctx.lines.size(); ++to) {
        const std::string_view l = ctx.lines[to];
        if (starts_lit(l.substr(indentation(l)), "```")) break;
        if (to > from) {
            const std::string_view prev = ctx.lines[to - 1];
            contiguous = contiguous && l.data() == prev.data() + prev.size() + 1;
        }
        bytes += l.size() + 1;
    }
    if (to > from) {
        const char* const first = ctx.lines[from].data();
        const std::string_view whole(first, bytes - 1);
        if (contiguous && ctx.owns(whole)) {
            block.content = Text::slice(whole);
        } else {
            char* const out = ctx.arena.allocate_array<char>(bytes - 1);
            char* o = out;
            for (std::size_t k = from; k < to; ++k) {
                if (k > from) *o++ = '\n';
                const std::string_view l = ctx.lines[k];
                std::memcpy(o, l.data(), l.size());
                o += l.size();
            }
            block.content = Text::slice(std::string_view(out, bytes - 1));
        }
    }
    ctx.pos = to < ctx.lines.size() ? to + 1 : to;  // the closing fence is consumed
    return MaybeNode(std::in_place, ctx.arena, std::move(block));
}

MaybeNode comment(ParseCtx& ctx, std::string_view trimmed) {
    return take_line(ctx, Comment{ctx.text(rest_after_keyword(trimmed, "//"))});
}

MaybeNode divider(ParseCtx& ctx) { return take_line(ctx, Divider{}); }

MaybeNode spawn(ParseCtx& ctx, Spawn s) { return take_line(ctx, s); }

// "## Entity: name" with its body of key lines and, after "fields:", field lines.
MaybeNode entity_def(ParseCtx& ctx, std::string_view name) {
    EntityDef def;
    def.name = ctx.text(name);
    bool in_fields = false;
    for (std::string_view l : read_body_lines(ctx)) {
        if (is_lit(l, "fields:")) {
            in_fields = true;
            continue;
        }
        if (in_fields) {
            std::size_t start = l.find_first_not_of('-');
            l = start == std::string_view::npos ? std::string_view{} : trim(l.substr(start));
            if (auto kv = split_key_value(l))
                def.fields.push_back(ctx.arena,
                                     EntityField{ctx.text(kv->first), ctx.text(kv->second)});
            continue;
        }
        auto kv = split_key_value(l);
        if (!kv) continue;
        if (is_lit(kv->first, "namespace")) def.namespace_ = ctx.text(kv->second);
        else if (is_lit(kv->first, "identity")) def.identity = ctx.text(kv->second);
        else if (is_lit(kv->first, "source")) def.source = ctx.text(kv->second);
    }
    return MaybeNode(std::in_place, ctx.arena, std::move(def));
}

MaybeNode metric(ParseCtx& ctx, std::string_view name) { return ctx.parse_metric_block(name); }

// "delete:@Entity:id", the entity possibly module- or workspace-scoped.
MaybeNode delete_entity(ParseCtx& ctx, std::string_view code) {
    constexpr std::string_view kw = "delete:";
    while (starts_lit(code, "delete:")) code.remove_prefix(kw.size());
    EntityScope scope = extract_entity_scope(code);
    std::string_view entity = scope.entity, id;
    if (std::size_t colon = entity.find(':'); colon != std::string_view::npos) {
        id = entity.substr(colon + 1);
        entity = entity.substr(0, colon);
    }
    return take_line(ctx, Delete{ctx.text(entity), ctx.text(id), ctx.opt_text(scope.mod_scope),
                                 ctx.opt_text(scope.workspace_scope)});
}

// "mod:method args": the args double as the name; without a blank the whole
// rest is the method and the name is empty.
MaybeNode mod_invoke(ParseCtx& ctx, std::string_view code) {
    std::string_view rest = code.substr(4);
    std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return take_line(ctx, ModInvoke{{}, ctx.text(rest), std::nullopt});
    const Text args = ctx.text(trim(rest.substr(blank + 1)));
    return take_line(ctx, ModInvoke{args, ctx.text(rest.substr(0, blank)), args});
}

// A '$' line: consumed here, then read from its code alone.
MaybeNode mod_invocation(ParseCtx& ctx, std::string_view code) {
    ++ctx.pos;
    return ctx.parse_mod_invocation(code);
}

MaybeNode snap(ParseCtx& ctx, std::string_view code) {
    return take_line(ctx, Snap{ctx.text(strip_quotes(rest_after_keyword(code, "snap:")))});
}

MaybeNode diff(ParseCtx& ctx, std::string_view code) {
    constexpr std::string_view sep = " from snap:";
    std::string_view rest = rest_after_keyword(code, "diff:");
    std::size_t at = rest.find(sep);
    if (at == std::string_view::npos) return take_line(ctx, Diff{ctx.text(rest), std::nullopt});
    return take_line(ctx, Diff{ctx.text(trim(rest.substr(0, at))),
                               ctx.text(trim(rest.substr(at + sep.size())))});
}

MaybeNode history(ParseCtx& ctx, std::string_view code) {
    constexpr std::string_view sep = "limit:";
    std::string_view rest = rest_after_keyword(code, "history:");
    std::size_t at = rest.find(sep);
    if (at == std::string_view::npos)
        return take_line(ctx, HistoryOp{ctx.text(rest), std::nullopt});
    return take_line(ctx, HistoryOp{ctx.text(trim(rest.substr(0, at))),
                                    numbers::read_u32(trim(rest.substr(at + sep.size())))});
}

MaybeNode status_def(ParseCtx& ctx, std::string_view code) {
    StatusDef def;
    for_each_quoted_item(rest_after_keyword(code, "status:"), '/',
                         [&](std::string_view o) { def.options.emplace_back(ctx.arena, ctx.text(o)); });
    return take_line(ctx, std::move(def));
}

MaybeNode bold(ParseCtx& ctx, std::string_view code) {
    return take_line(ctx, Bold{ctx.text(code.substr(2, code.size() - 4))});
}

MaybeNode remember(ParseCtx& ctx, std::string_view code) {
    return take_line(ctx,
                     Remember{ctx.text(strip_quotes(rest_after_keyword(code, "remember:")))});
}

MaybeNode recall(ParseCtx& ctx, std::string_view code) {
    return take_line(ctx, RecallOp{ctx.text(strip_quotes(rest_after_keyword(code, "recall:")))});
}

MaybeNode embed_marker(ParseCtx& ctx, std::string_view code) {
    return take_line(ctx, EmbedMarker{ctx.text(trim(code.substr(1)))});
}

MaybeNode escalate(ParseCtx& ctx, std::string_view code) {
    return take_line(ctx, Escalate{ctx.text(rest_after_keyword(code, "escalate:"))});
}

// "routine: trigger | expr |": the trigger is what stands before the first
// bar (colons directly before the bar dropped), the expression is between
// the first two bars.
MaybeNode routine(ParseCtx& ctx, std::string_view code) {
    std::string_view rest = rest_after_keyword(code, "routine:");
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return take_line(ctx, Routine{ctx.text(rest), {}});
    std::string_view trigger = rest.substr(0, bar);
    while (trigger.ends_with(':')) trigger.remove_suffix(1);
    return take_line(ctx, Routine{ctx.text(trim(trigger)),
                                  ctx.text(extract_pipe_expr(rest.substr(bar)))});
}

// False for most lines at the cost of their first word, true for every
// variable line. The name (what stands before the first '=', trimmed) holds
// no blank, so the code's first blank either follows an '=' or starts the
// white space right before the first '='; prose has a blank long before any
// '=', so its whole text need not be searched.
bool may_be_variable(std::string_view code) {
    const std::size_t blank = scan::find_byte(code, ' ');
    if (blank == code.size()) return true;
    if (scan::find_byte(code.substr(0, blank), '=') < blank) return true;
    const std::size_t after = blank + 1 + indentation(code.substr(blank + 1));
    return after < code.size() && code[after] == '=';
}

MaybeNode variable(ParseCtx& ctx, std::string_view code) {
    if (!may_be_variable(code)) return std::nullopt;
    MaybeNode var = try_parse_variable(ctx, code);
    if (var) ++ctx.pos;
    return var;
}

// The code is a prefix of the trimmed line: its pieces slice the line's text.
Prose prose_of(ParseCtx& ctx, std::string_view trimmed, std::string_view code) {
    const Text text = ctx.text(trimmed);
    return Prose{text, parse_inline(ctx, text.substr(0, code.size()))};
}

MaybeNode prose(ParseCtx& ctx, std::string_view trimmed, std::string_view code) {
    return take_line(ctx, prose_of(ctx, trimmed, code));
}

}  // namespace

Node make_prose(ParseCtx& ctx, std::string_view raw_line) {
    std::string_view trimmed = trim(raw_line);
    return Node(ctx.arena, prose_of(ctx, trimmed, strip_comment(trimmed)));
}

namespace {

using keywords::Construct;

// The node of a line whose code a keyword row fits.
MaybeNode keyword_line(ParseCtx& ctx, Construct construct, std::string_view trimmed,
                       std::string_view code, unsigned depth) {
    switch (construct) {
        case Construct::None: break;
        case Construct::CodeBlock: return code_block(ctx, trimmed);
        case Construct::Divider: return divider(ctx);
        case Construct::SpawnParallel: return spawn(ctx, Spawn::Parallel);
        case Construct::SpawnSequential: return spawn(ctx, Spawn::Sequential);
        case Construct::EntityDef: return entity_def(ctx, trim(code.substr(heading_keyword(code))));
        case Construct::Metric: return metric(ctx, trim(code.substr(heading_keyword(code))));
        case Construct::Group: return ctx.parse_group(depth);
        case Construct::Define: return run<&ParseCtx::parse_define>(ctx);
        case Construct::Mutate: return run<&ParseCtx::parse_mutate>(ctx);
        case Construct::Delete: return delete_entity(ctx, code);
        case Construct::QueryBlock: return ctx.parse_query_block();
        case Construct::InlineQuery: return run<&ParseCtx::parse_inline_query>(ctx);
        case Construct::States: return run<&ParseCtx::parse_states>(ctx);
        case Construct::Validate: return run_at<&ParseCtx::parse_validate>(ctx, depth);
        case Construct::Flow: return run<&ParseCtx::parse_flow>(ctx);
        case Construct::Check: return run<&ParseCtx::parse_check>(ctx);
        case Construct::Form: return run<&ParseCtx::parse_form>(ctx);
        case Construct::ModDef: return run<&ParseCtx::parse_mod_def>(ctx);
        case Construct::ModInvoke: return mod_invoke(ctx, code);
        case Construct::Project: return run<&ParseCtx::parse_project>(ctx);
        case Construct::Commands: return run<&ParseCtx::parse_commands>(ctx);
        case Construct::Serve: return run<&ParseCtx::parse_serve>(ctx);
        case Construct::Sync: return ctx.parse_sync();
        case Construct::Git: return run<&ParseCtx::parse_git>(ctx);
        case Construct::Snap: return snap(ctx, code);
        case Construct::Diff: return diff(ctx, code);
        case Construct::History: return history(ctx, code);
        case Construct::StatusDef: return status_def(ctx, code);
        case Construct::Conditional: return run_at<&ParseCtx::parse_conditional>(ctx, depth);
        case Construct::Bold: return bold(ctx, code);
        case Construct::Webhook: return run<&ParseCtx::parse_webhook>(ctx);
        case Construct::Remember: return remember(ctx, code);
        case Construct::Recall: return recall(ctx, code);
        case Construct::EmbedMarker: return embed_marker(ctx, code);
        case Construct::FilesDef: return run<&ParseCtx::parse_files_def>(ctx);
        case Construct::PolicyDef: return run<&ParseCtx::parse_policy_def>(ctx);
        case Construct::GateDef: return run_at<&ParseCtx::parse_gate_def>(ctx, depth);
        case Construct::Escalate: return escalate(ctx, code);
        case Construct::UseBlock: return run<&ParseCtx::parse_use_block>(ctx);
        case Construct::ProjectScope: return run_at<&ParseCtx::parse_project_scope>(ctx, depth);
        case Construct::ModInvocation: return mod_invocation(ctx, code);
        case Construct::Issue: return run_at<&ParseCtx::parse_issue>(ctx, depth);
        case Construct::ThreadComment: return run_at<&ParseCtx::parse_thread_comment>(ctx, depth);
        case Construct::Routine: return routine(ctx, code);
        case Construct::LatticeValidates: return run_at<&ParseCtx::parse_lattice_validates>(ctx, depth);
        case Construct::LatticeConstraint:
            return run_at<&ParseCtx::parse_lattice_constraint>(ctx, depth);
        case Construct::LatticeSchema: return run_at<&ParseCtx::parse_lattice_schema>(ctx, depth);
        case Construct::LatticeFrontier: return run_at<&ParseCtx::parse_lattice_frontier>(ctx, depth);
        case Construct::PressureEffect: return run_at<&ParseCtx::parse_pressure_effect>(ctx, depth);
        case Construct::UnitCell: return run_at<&ParseCtx::parse_unit_cell>(ctx, depth);
        case Construct::Symmetry: return run_at<&ParseCtx::parse_symmetry>(ctx, depth);
    }
    return prose(ctx, trimmed, code);
}

}  // namespace

// The tests run in the order of the keyword table and the first match wins:
// its first-phase rows, then the task and variable tests, then its
// second-phase rows; a line that fits none is prose. Only the rows of the
// code's first byte are tested at all.
std::optional<Node> ParseCtx::parse_line(unsigned depth) {
    if (at_end()) return std::nullopt;
    const std::string_view trimmed = trim_end(line().substr(line_indent()));
    if (trimmed.empty()) {
        ++pos;
        return std::nullopt;
    }
    // Tested on the trimmed line: a comment line's code is empty.
    if (starts_lit(trimmed, "//")) return comment(*this, trimmed);
    const std::string_view code = line_code(trimmed);

    if (const keywords::Row* row = keywords::classify<keywords::Phase::BeforeTask>(code))
        return keyword_line(*this, row->construct, trimmed, code, depth);
    if (is_task_line(code)) return parse_task(depth);
    if (std::optional<Node> var = variable(*this, code)) return var;
    if (const keywords::Row* row = keywords::classify<keywords::Phase::AfterVariable>(code))
        return keyword_line(*this, row->construct, trimmed, code, depth);
    return prose(*this, trimmed, code);
}

}  // namespace qev::parse

// Project blocks ("project:") with their nested commands and serve blocks,
// standalone commands and serve blocks, project scopes ('%' lines with the
// document lines below them) and git operations ("git:").
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qev/parse/canonicalize.hpp"
#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {


// Three or more '-' and nothing else.
bool is_dashes(std::string_view trimmed) {
    return trimmed.size() >= 3 && trimmed.find_first_not_of('-') == std::string_view::npos;
}

// Reads the fields of one command entry below its '/' line (already consumed).
void read_command_fields(ParseCtx& ctx, std::size_t entry_indent, CommandEntry& entry) {
    while (!ctx.at_end()) {
        std::string_view l = ctx.line();
        const std::size_t ind = indentation(l);
        if (ind == l.size() || ind <= entry_indent) break;
        ++ctx.pos;
        auto kv = split_key_value(strip_comment(trim(l)));
        if (!kv) continue;
        auto [key, value] = *kv;
        if (key == "description") {
            entry.description = ctx.text(value);
        } else if (key == "params") {
            entry.params = split_list_texts(ctx.arena, ctx.text(value), ',');
        } else if (key == "prompt") {
            if (value != "|") {
                entry.prompt = ctx.text(value);
                continue;
            }
            // "|": the following deeper, non-blank lines, trimmed, are the
            // prompt: found first, then joined once into the arena.
            const std::size_t from = ctx.pos;
            std::size_t bytes = 0;
            for (; !ctx.at_end(); ++ctx.pos) {
                std::string_view p = ctx.line();
                const std::size_t pind = indentation(p);
                if (pind == p.size() || pind <= ind) break;
                bytes += trim(p).size() + (ctx.pos > from);
            }
            if (ctx.pos - from == 1) {
                entry.prompt = ctx.text(trim(ctx.lines[from]));
            } else if (ctx.pos > from) {
                char* const out = ctx.arena.allocate_array<char>(bytes);
                char* o = out;
                for (std::size_t k = from; k < ctx.pos; ++k) {
                    if (k > from) *o++ = '\n';
                    const std::string_view p = trim(ctx.lines[k]);
                    std::memcpy(o, p.data(), p.size());
                    o += p.size();
                }
                entry.prompt = Text::slice({out, bytes});
            } else {
                entry.prompt = Text();
            }
        }
    }
}

}  // namespace

Node ParseCtx::parse_project() {
    const std::size_t head = line_indent();
    ProjectDef project;
    project.name = text(rest_after_keyword(line_code(), "project:"));
    ++pos;

    while (const auto ind = body_line(head)) {
        const std::string_view trimmed = trim_end(line().substr(*ind));
        if (trimmed.starts_with("commands:")) {
            project.rare.make(arena).commands = read_commands();
            continue;
        }
        if (trimmed.starts_with("serve:")) {
            project.rare.make(arena).serve = read_serve();
            continue;
        }
        ++pos;
        auto kv = split_key_value(strip_comment(trimmed));
        if (!kv) continue;
        auto [key, value] = *kv;
        // Every key line sets its field again: the last line of a key wins.
        auto rare = [&]() -> ProjectRare& { return project.rare.make(arena); };
        if (key == "brief") project.brief = text(value);
        else if (key == "heartbeat") rare().heartbeat = text(value);
        else if (key == "framework") rare().framework = text(value);
        else if (key == "status") project.status = text(value);
        else if (key == "fitness") project.fitness = numbers::read_f64(value);
        else if (key == "pressure") rare().pressure = numbers::read_f64(value);
        else if (key == "phase") rare().phase = text(value);
        else if (key == "inhibited_until") rare().inhibited_until = text(value);
        else if (key == "completion") rare().completion = text(value);
        else if (key == "kpi") rare().kpi = text(value);
        else if (key == "routine") rare().routine = text(value);
    }
    return Node(arena, std::move(project));
}

Node ParseCtx::parse_commands() { return Node(arena, read_commands()); }

Node ParseCtx::parse_serve() { return Node(arena, read_serve()); }

CommandsDef ParseCtx::read_commands() {
    // The text after "commands:" on the header line is not read.
    const std::size_t head = line_indent();
    ++pos;
    CommandsDef def;
    // A blank line after an entry ends the block.
    while (const auto ind = body_line(head, [&](std::string_view) { return def.commands.empty(); })) {
        const std::string_view trimmed = trim_end(line().substr(*ind));
        if (!trimmed.starts_with('/')) break;
        ++pos;
        // The entry line is not comment-stripped: "/a // b" is named "a // b".
        CommandEntry entry;
        std::string_view name = trimmed;
        while (name.starts_with('/')) name.remove_prefix(1);
        entry.name = text(trim(name));
        read_command_fields(*this, *ind, entry);
        def.commands.push_back(arena, std::move(entry));
    }
    return def;
}

ServeDef ParseCtx::read_serve() {
    const std::size_t head = line_indent();
    std::string_view rest = line_code();
    ++pos;
    while (rest.starts_with("serve:")) rest.remove_prefix(6);

    ServeDef serve;
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) {
        serve.target = text(trim(rest));
    } else {
        serve.target = text(trim(rest.substr(0, bar)));
        std::string_view after = rest.substr(bar + 1);
        serve.command = text(trim(after.substr(0, after.find('|'))));
    }

    while (auto l = next_body_line(head)) {
        auto kv = split_key_value(*l);
        if (!kv) continue;
        if (kv->first == "port") serve.port = text(kv->second);
        else if (kv->first == "open") serve.open = text(kv->second);
    }
    return serve;
}

Node ParseCtx::parse_project_scope(unsigned depth) {
    std::string_view header = line();
    ++pos;
    const std::size_t head = indentation(header);
    // Not comment-stripped: a trailing comment stays part of the name.
    std::string_view trimmed = trim(header);
    ProjectScope scope;
    scope.name = text(trim(trimmed.substr(trimmed.empty() ? 0 : 1)));

    // The scope reads its children through the classifier, bypassing the
    // block reader, so it keeps the nesting bound itself: beyond it the scope
    // reads nothing and its lines go to the enclosing reader.
    if (nesting >= kMaxNesting) return Node(arena, std::move(scope));
    ++nesting;
    const auto children = lend<Node>();  // gathered, then kept at their exact number
    for (;;) {
        bool after_blank = false;
        const auto ind = body_line(head, [&](std::string_view) { return after_blank = true; });
        // A dashes line closes the scope and is consumed: any line of the
        // body, or the line that would end it unless blank lines come first.
        if ((ind || !after_blank) && !at_end() && is_dashes(trim(line()))) {
            ++pos;
            break;
        }
        if (!ind) break;
        const std::size_t before = pos;
        if (auto n = parse_line(depth + 1)) {
            canonicalize_finished(*n);
            children->push_back(std::move(*n));
        }
        if (pos == before) break;  // never spin on a line nobody consumes
    }
    --nesting;
    scope.children = exact_list(arena, *children);
    return Node(arena, std::move(scope));
}

Node ParseCtx::parse_git() {
    std::string_view rest = rest_after_keyword(line_code(), "git:");
    GitOp op;
    // The verb ends at the first white space character; only that one
    // character is dropped before the arguments.
    const Text rest_text = text(rest);
    op.verb = rest_text;
    for (std::size_t i = 0; i < rest.size();) {
        const std::size_t start = i;
        if (unicode::is_white_space(unicode::decode(rest, i))) {
            op.verb = rest_text.substr(0, start);
            op.args = rest_text.substr(i);
            break;
        }
    }

    for (std::string_view body_line : read_body_lines(*this)) {
        if (auto kv = split_key_value(body_line))
            op.body.emplace_back(arena, text(kv->first), text(kv->second));
    }
    return Node(arena, std::move(op));
}

}  // namespace qev::parse

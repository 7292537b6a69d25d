// The read-back checks of readback.hpp.
#include "qev/parse/readback.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include "qev/describe.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

// Makes the scratch arena and parser context on the first check and keeps them for every later
// check of this ReadBack, so a writer whose plain spelling needs no check never builds one.
ReadBack::State& ReadBack::state() {
    if (!state_) state_ = std::make_unique<State>();
    return *state_;
}

// Reads the line as a body line is read (trimmed, comment stripped), then matches only when the
// counts agree and each edge equals the stored one at the same position.
bool ReadBack::edges(std::string_view line, std::span<const FlowEdge> edges) {
    const Vec<FlowEdge> read = parse_flow_edges(state().ctx, strip_comment(unicode::trim(line)));
    if (read.size() != edges.size()) return false;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (!equal(read[i], edges[i])) return false;
    return true;
}

// Each line is trimmed and comment-stripped before the query reader sees it; an empty span reads
// as no query, so it never matches.
bool ReadBack::query(std::span<const std::string_view> lines, const Query& query) {
    std::vector<std::string_view> code;
    code.reserve(lines.size());
    for (std::string_view l : lines) code.push_back(strip_comment(unicode::trim(l)));
    const std::optional<Query> read = parse_query_from_lines(state().ctx, code);
    return read && equal(*read, query);
}

std::optional<Node> ReadBack::node(std::span<const std::string_view> lines) {
    // Each line is copied into the arena, which never hands out the same
    // bytes twice: the parser's cache of a line's code is keyed by where the
    // line lies, and a caller's buffer may be reused for the next spelling.
    State& s = state();
    // The context reads only these lines from the first, with any error from an earlier check
    // cleared, so one failed reading cannot leak into the next.
    s.ctx.lines.clear();
    for (std::string_view l : lines) s.ctx.lines.push_back(std::string_view(Text::copy(s.arena, l)));
    s.ctx.pos = 0;
    s.ctx.error.reset();
    return s.ctx.parse_line(0);
}

std::optional<std::string> ReadBack::task_header(std::string_view marker, std::string_view text,
                                                std::string_view gates, std::string_view closes, const Task& stored,
                                                bool (*same)(const Task& read, const Task& stored)) {
    // The gates' places: first, last, then after each blank, quote or bar, at most 18 places in
    // all. For "fix a|b" the places are 0, 7, 4 and 6, tried in that order.
    std::vector<std::size_t> spots = {0, text.size()};
    for (std::size_t i = 1; i < text.size() && spots.size() < 18; ++i)
        if (text[i - 1] == ' ' || text[i - 1] == '"' || text[i - 1] == '|') spots.push_back(i);
    const bool mark_in_text = text.find("git:closes #") != std::string_view::npos;
    std::string line;
    // Both orders of closes are tried, with closes first tried first only when the text holds
    // "git:closes #" itself. With no closes the closes-first pass is skipped and the other appends
    // nothing.
    for (const bool closes_first : {mark_in_text, !mark_in_text}) {
        if (closes.empty() && closes_first) continue;
        for (const std::size_t at : spots) {
            line.assign(marker);
            if (closes_first) line.append(closes).push_back(' ');
            line += text.substr(0, at);
            // A blank keeps gates written last from joining the text; the blank at 445 does the
            // same when they come first.
            if (at == text.size() && !gates.empty()) line += ' ';
            line += gates;
            if (at == 0 && !gates.empty() && !text.empty()) line += ' ';
            line += text.substr(at);
            if (!closes_first && !closes.empty()) line.append(" ").append(closes);
            const std::string_view lines[] = {line};
            const std::optional<Node> n = node(lines);
            const Task* t = n ? n->get<Task>() : nullptr;
            // The marker was only prefixed for reading, so the header is returned without it.
            if (t && same(*t, stored)) return line.substr(marker.size());
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadBack::define_with_guard(std::string_view line, const Define& def) {
    // A bar atom is tried before a quote atom; each is inserted into a fresh copy of the line, so
    // the two tries never mix.
    for (std::string_view mark : {":|", ":\""}) {
        std::string other(line);
        const std::size_t from = other.find(" from ");
        if (from != std::string::npos) {
            other.insert(from + 6, std::string(mark) + ' ');
        } else if (other.starts_with("define:@from ")) {
            // "define:@from " (13 characters) becomes "define:@ from " with the mark after it; a
            // line with neither form has no place for a guard and gives none at once.
            other.replace(0, 13, "define:@ from " + std::string(mark) + ' ');
        } else {
            return std::nullopt;
        }
        const std::string_view lines[] = {other};
        const std::optional<Node> n = node(lines);
        const Define* d = n ? n->get<Define>() : nullptr;
        if (d && same_define_header(*d, def)) return other;
    }
    return std::nullopt;
}

bool same_task_header(const Task& a, const Task& b) {
    // The closes and label are compared through each task's rare part, alongside marker, gates and
    // text.
    return equal(a.marker, b.marker) && equal(a.gates, b.gates) &&
           std::string_view(a.text) == std::string_view(b.text) && a.rare->closes == b.rare->closes &&
           a.rare->label == b.rare->label;
}

bool same_define_header(const Define& a, const Define& b) {
    return std::string_view(a.entity) == std::string_view(b.entity) && equal(a.atoms, b.atoms) &&
           equal(a.from_scope, b.from_scope) && equal(a.mod_scope, b.mod_scope) &&
           equal(a.workspace_scope, b.workspace_scope);
}

std::optional<std::string> ReadBack::webhook_line(const Webhook& hook, bool plainest_first) {
    for (std::string& line : webhook_spellings(hook, plainest_first)) {
        const std::string_view lines[] = {line};
        const std::optional<Node> n = node(lines);
        const Webhook* w = n ? n->get<Webhook>() : nullptr;
        // The matching spelling is moved out of the list, which is dropped on return.
        if (w && equal(*w, hook)) return std::move(line);
    }
    return std::nullopt;
}

// Four quoting combinations (url quoted or not, payload quoted or not) with five lines each give
// 20 spellings, quoted ones first.
std::vector<std::string> webhook_spellings(const Webhook& hook, bool plainest_first) {
    const std::string_view trigger = hook.trigger, url = hook.url;
    const auto on = [&](bool bars) {
        std::string s = "on:";
        if (bars) s += '|';
        s += trigger;
        if (bars) s += '|';
        return s;
    };
    const auto keyed = [](std::string_view key, std::string_view value, bool quoted) {
        std::string s(key);
        s += quoted ? " \"" : " ";
        s += value;
        if (quoted) s += '"';
        return s;
    };
    // Empty parts are skipped with their blank, so a webhook without payload writes no "payload:"
    // key.
    const auto line = [](std::initializer_list<std::string_view> parts) {
        std::string s = "webhook:";
        for (std::string_view p : parts) {
            if (p.empty()) continue;
            s += ' ';
            s += p;
        }
        return s;
    };
    std::vector<std::string> lines;
    for (const bool quoted_url : {true, false}) {
        for (const bool quoted_payload : {true, false}) {
            const std::string u = keyed("url:", url, quoted_url);
            const std::string p = hook.payload ? keyed("payload:", *hook.payload, quoted_payload) : std::string();
            // The plainest leaves out "on:" and "url:" when their value is empty; every_key always
            // writes them, and the swap puts every_key first unless the plainest was asked for.
            std::string plainest = line({trigger.empty() ? "" : on(true), url.empty() ? "" : u, p});
            std::string every_key = line({on(true), u, p});
            if (!plainest_first) std::swap(plainest, every_key);
            lines.push_back(std::move(plainest));
            lines.push_back(std::move(every_key));
            lines.push_back(line({u, on(true), p}));
            lines.push_back(line({u, p, on(false)}));
            lines.push_back(line({p, u, on(false)}));
        }
    }
    return lines;
}

}  // namespace qev::parse

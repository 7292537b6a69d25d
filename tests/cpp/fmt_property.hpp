// The property that fmt must keep on every source that parses: formatting the
// formatted text changes nothing, and the formatted text parses back into the
// same tree. Shared by the unit tests and the parse fuzz target.
//
// The nodes that hold, judged from the parsed tree, a form that the fmt layout
// does not read back by design are left out (see fmt_property_prune), and the
// rest of the tree is checked. The forms:
// - flow and states edges (written with "->" / "||>"), field declarations
//   (plural "s", "timestamp(...)", "[:a | :b]", integral floats), queries,
//   policy rules with gates, versioned modules ("@versioned"), webhooks and
//   define lines with a from scope;
// - a stored value that holds a delimiter of its line template, which is
//   written unchanged:
//   - a line break in a one-line value; a "//" (the comment mark of key
//     lines) in a value other than running text, or in a task text where
//     gates or quotes before it kept it from being one;
//   - an opening brace (the gate mark of header lines) in a task text, in a
//     heading's name or atoms, or before the gate of a mutation (in its
//     entity, id or scopes);
//   - a mutation of the entity "workspace" whose id or gate holds ".@"
//     (together they spell a workspace scope, "@workspace:ws.@");
//   - "git:closes #" in a task text; a '|' in a routine expression;
//   - the word "from" in a defined entity (the mark of a from scope), the
//     words "from" and "as" in the entity or module of a use line (the
//     marks of its source and alias); a '.', '(' or ')' in the parts of a
//     module invocation;
//   - a double quote in a description or body written between double
//     quotes; a ']' at the end of the last item of a colon list ("[:a, :b]",
//     issue labels and comment reactions); a command name that starts with
//     the entry mark '/', a prompt that is the block mark '|';
//   - white space at the end of a code line or of a bare key value of an
//     issue, comment or command (no output line keeps trailing white
//     space), and a double quote or bar at an end of an issue id,
//     milestone, due date or comment date (the parser strips those marks
//     from both ends).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "qev/children.hpp"
#include "qev/describe.hpp"
#include "qev/format/formatter.hpp"
#include "qev/lib.hpp"
#include "qev/parse/parser.hpp"
#include "qev/text/each_line.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::testing {

namespace fmt_detail {

// Finds the first reason to skip, walking the tree by its descriptions.
struct SkipFinder {
    const char* reason = nullptr;
    // Look at one node's own values only, not at the nodes below it.
    bool shallow = false;

    static bool has_open_brace(std::string_view v) {
        return v.find('{') != std::string_view::npos;
    }

    // A value that fmt writes between double quotes (fewer than two lines)
    // and that holds a double quote itself.
    static bool quoted_one_line(std::string_view v) {
        std::size_t lines = 0;
        text::for_each_line(v, [&](std::string_view) { ++lines; });
        return lines < 2 && v.find('"') != std::string_view::npos;
    }

    // A colon list ("[:a, :b]") whose last item ends with its closing mark.
    static bool closing_bracket_last(const Vec<Text>& items) {
        return !items.empty() && std::string_view(items.back()).ends_with(']');
    }

    // A value that stands bare at the end of a key line: its trailing white
    // space goes with the line's.
    void bare_value(const Opt<Text>& v) {
        if (!reason && v && unicode::trimmed_end(*v) != v->size())
            reason = "white space at the end of a key line's value";
    }

    // A value that the parser takes out of the given marks, all of them at
    // either end: the value may not start or end with one.
    void wrapped_value(const Opt<Text>& v, std::string_view marks) {
        if (reason || !v || v->empty()) return;
        const std::string_view s = *v;
        if (marks.find(s.front()) != std::string_view::npos || marks.find(s.back()) != std::string_view::npos)
            reason = "a quote or bar (the marks around a key value) at an end of the value";
    }

    void commands(const CommandsDef& c) {
        for (const CommandEntry& e : c.commands) {
            if (std::string_view(e.name).starts_with('/')) reason = "a command name starting with '/'";
            bare_value(e.name);
            bare_value(e.description);
            bare_value(e.prompt);
            if (std::string_view(e.prompt) == "|") reason = "a prompt that is the block mark '|'";
        }
    }

    void text(std::string_view s) {
        if (reason) return;
        if (s.find('\n') != std::string_view::npos) reason = "a line break in a one-line value";
        else if (s.find("//") != std::string_view::npos) reason = "a comment mark in a value";
    }

    template <class T>
    void value(const T& v) {
        if (reason) return;
        if constexpr (is_text<T>) {
            text(v);
        } else if constexpr (is_optional<T>) {
            if (v) value(*v);
        } else if constexpr (is_list<T>) {
            for (const auto& e : v) value(e);
        } else if constexpr (requires { v.first; v.second; }) {
            value(v.first);
            value(v.second);
        } else if constexpr (std::is_same_v<T, Node>) {
            if (!shallow) v.visit([&](const auto& p) { payload(p); });
        } else if constexpr (std::is_same_v<T, Inline>) {
            // Inline pieces repeat the running text they were read from.
        } else if constexpr (NamedVariant<T>) {
            std::visit([&](const auto& alt) { value(alt); }, v.v);
        } else if constexpr (Described<T>) {
            for_each_field<T>([&](const auto& fd) { value(v.*(fd.ptr)); });
        }
    }

    template <class P>
    void payload(const P& p) {
        if (reason) return;
        if constexpr (std::is_same_v<P, Flow>) {
            if (!p.edges.empty()) reason = "flow edges";
        } else if constexpr (std::is_same_v<P, StatesDef>) {
            if (!p.transitions.empty()) reason = "states edges";
        } else if constexpr (std::is_same_v<P, Define>) {
            if (!p.fields.empty()) reason = "field declarations";
            else if (p.from_scope) reason = "a define from scope";
            else if ((" " + std::string(std::string_view(p.entity)) + " ").find(" from ") != std::string::npos)
                reason = "the from mark in a defined entity";
        } else if constexpr (std::is_same_v<P, UseBlock>) {
            auto marks = [](std::string_view t) {
                const std::string padded = " " + std::string(t) + " ";
                return padded.find(" from ") != std::string::npos || padded.find(" as ") != std::string::npos;
            };
            if (marks(p.mod_name) || (p.entity && marks(*p.entity)))
                reason = "the from or as mark in a use line's entity or module";
        } else if constexpr (std::is_same_v<P, FormDef>) {
            if (!p.fields.empty()) reason = "field declarations";
        } else if constexpr (std::is_same_v<P, Query>) {
            reason = "a query";
        } else if constexpr (std::is_same_v<P, PolicyDef>) {
            for (const PolicyRule& r : p.rules)
                if (!r.gates.empty()) reason = "a policy rule with gates";
        } else if constexpr (std::is_same_v<P, ModDef>) {
            if (p.versioned) reason = "a versioned module";
        } else if constexpr (std::is_same_v<P, Webhook>) {
            reason = "a webhook";
        } else if constexpr (std::is_same_v<P, Task>) {
            if (std::string_view(p.text).find('{') != std::string_view::npos)
                reason = "an opening brace in a task text";
            else if (std::string_view(p.text).find("git:closes #") != std::string_view::npos)
                reason = "the closes mark in a task text";
            else if (parse::strip_comment(p.text).size() != std::string_view(p.text).size())
                reason = "a comment mark in a task text";
        } else if constexpr (std::is_same_v<P, Group>) {
            bool brace = has_open_brace(p.name);
            for (const Atom& a : p.atoms)
                brace = brace || has_open_brace(a.name) || (a.value && has_open_brace(*a.value));
            if (brace) reason = "an opening brace in a heading name or atom";
        } else if constexpr (std::is_same_v<P, Mutate>) {
            auto holds = [](const Opt<Text>& t, std::string_view what) {
                return t && std::string_view(*t).find(what) != std::string_view::npos;
            };
            const bool scope_mark = std::string_view(p.entity) == "workspace" && p.id && !p.mod_scope &&
                                    !p.workspace_scope;
            if (p.gate && (holds(p.entity, "{") || holds(p.id, "{") || holds(p.mod_scope, "{") ||
                           holds(p.workspace_scope, "{")))
                reason = "an opening brace before the gate of a mutation";
            else if (scope_mark && (holds(p.id, ".@") || (p.gate && (holds(p.gate->name, ".@") ||
                                                                     holds(p.gate->body, ".@")))))
                reason = "the workspace scope mark spelt by a mutation's entity and id";
        } else if constexpr (std::is_same_v<P, IssueDef>) {
            if (p.description && quoted_one_line(*p.description)) reason = "a double quote in a quoted value";
            else if (closing_bracket_last(p.labels))
                reason = "a closing bracket at the end of a colon list";
        } else if constexpr (std::is_same_v<P, ThreadComment>) {
            if (quoted_one_line(p.body)) reason = "a double quote in a quoted value";
            else if (closing_bracket_last(p.reactions))
                reason = "a closing bracket at the end of a colon list";
        } else if constexpr (std::is_same_v<P, CommandsDef>) {
            commands(p);
        } else if constexpr (std::is_same_v<P, ProjectDef>) {
            if (p.commands) commands(*p.commands);
        } else if constexpr (std::is_same_v<P, ModInvoke>) {
            const std::string_view name = p.name;
            auto parens = [](const Opt<Text>& t) {
                return t && std::string_view(*t).find_first_of("()") != std::string_view::npos;
            };
            if (name.find_first_of(".()") != std::string_view::npos || name.starts_with('$') ||
                parens(p.method) || parens(p.args))
                reason = "a delimiter of the invocation template in its parts";
        } else if constexpr (std::is_same_v<P, Routine>) {
            if (std::string_view(p.expr).find('|') != std::string_view::npos)
                reason = "a bar in a routine expression";
        } else if constexpr (std::is_same_v<P, CodeBlock>) {
            // The content is many lines; only white space at a line's end is lost.
            const std::string_view c = p.content;
            std::size_t start = 0;
            while (start <= c.size() && !reason) {
                std::size_t nl = c.find('\n', start);
                if (nl == std::string_view::npos) nl = c.size();
                const std::string_view l = c.substr(start, nl - start);
                if (unicode::trimmed_end(l) != l.size()) reason = "white space at the end of a code line";
                start = nl + 1;
            }
            if (p.lang) text(*p.lang);
            return;
        }
        if (reason) return;
        if constexpr (std::is_same_v<P, Prose> || std::is_same_v<P, Comment>) {
            return;  // running text: one line, comments kept
        } else if constexpr (std::is_same_v<P, Task>) {
            for_each_field<Task>([&](const auto& fd) {
                if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(p.*(fd.ptr))>, Text>)
                    value(p.*(fd.ptr));
            });
        } else if constexpr (std::is_same_v<P, IssueDef>) {
            for_each_field<IssueDef>([&](const auto& fd) {
                if (fd.key != "description") value(p.*(fd.ptr));
            });
            for (const Opt<Text>* v : {&p.on, &p.status, &p.priority, &p.assignee}) bare_value(*v);
            wrapped_value(p.id, "\"|");
            wrapped_value(p.milestone, "\"");
            wrapped_value(p.due_date, "|");
        } else if constexpr (std::is_same_v<P, ThreadComment>) {
            for_each_field<ThreadComment>([&](const auto& fd) {
                if (fd.key != "body") value(p.*(fd.ptr));
            });
            bare_value(p.on);
            bare_value(p.author);
            wrapped_value(p.created_at, "|");
        } else if constexpr (Described<P>) {
            value(p);
        }
    }
};

}  // namespace fmt_detail

// Why the property does not apply to a whole parsed tree, or null when it
// does.
inline const char* fmt_property_skip(const Document& doc) {
    fmt_detail::SkipFinder f;
    for (const Node& n : doc.nodes) f.value(n);
    return f.reason;
}

namespace fmt_detail {

inline bool must_go(Node& n);

// Cuts a list of nodes at its first node that must go, dropping the nodes
// after it too: how a node reads can hang on the nodes before it (a line
// below an issue is its child only after a comment), so no gap is left.
inline void cut_list(Nodes& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (must_go(list[i])) {
            list.truncate(i);
            return;
        }
    }
}

// True when a node holds a skipped form itself, or when a list of its nodes
// is cut empty (the parser gives no such list empty: an "on_pass:" line with
// nothing below reads as no list at all). Cuts its lists as it goes.
inline bool must_go(Node& n) {
    SkipFinder f;
    f.shallow = true;
    n.visit([&](const auto& p) { f.payload(p); });
    if (f.reason) return true;
    bool emptied = false;
    for_each_child_list(n, [&](std::string_view, Nodes& children) {
        const bool had = !children.empty();
        cut_list(children);
        emptied = emptied || (had && children.empty());
    });
    return emptied;
}

}  // namespace fmt_detail

// Leaves out of a document's nodes what holds a skipped form: the top-level
// nodes that must go, one by one, and below them each list of nodes from its
// first node that must go.
inline void fmt_property_prune(Nodes& top) {
    erase_if(top, [](Node& n) { return fmt_detail::must_go(n); });
}

// Checks the property on a source; returns an empty string when it holds, else
// what went wrong. The nodes that hold a skipped form are pruned first, and
// the rest of the tree is written out: that text must parse into the pruned
// tree and be kept by a second pass (with nothing pruned, it is fmt(source)).
inline std::string fmt_property_failure(std::string_view source) {
    auto parsed = qev_core::parse_source(source);
    if (!parsed) return {};
    Document& doc = parsed.value();
    fmt_property_prune(doc.nodes);
    const std::string once = qev::format::format(doc, source.size());
    auto again = qev_core::parse_source(once);
    if (!again) return "the formatted text does not parse: " + again.error().display();
    const std::string twice = qev::format::format(again.value(), once.size());
    if (twice != once) return "fmt of fmt differs:\n" + once + "--- then\n" + twice;
    if (!(again.value() == doc)) return "the formatted text parses into another tree:\n" + once;
    return {};
}

}  // namespace qev::testing

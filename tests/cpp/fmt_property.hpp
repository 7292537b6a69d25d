// The properties that fmt must keep on every source that parses:
// - the formatted text always parses;
// - formatting the formatted text changes nothing, and the formatted text
//   parses back into the same tree,
// for every node outside the rows of kSkipRows. A row names a node kind, the
// form of such a node that does not read back, and why: either a form that
// the fmt layout writes by design (its templates) or a stored value that
// holds a mark of its own line where no spelling of the line keeps it. The
// nodes that match a row are pruned (fmt_property_prune) and the rest of the
// tree is checked. Shared by the unit tests, the generator and the parse
// fuzz target.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qev/children.hpp"
#include "qev/describe.hpp"
#include "qev/format/formatter.hpp"
#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"
#include "qev/lib.hpp"
#include "qev/parse/parser.hpp"
#include "qev/text/each_line.hpp"
#include "qev/unicode/unicode.hpp"
#include "property_prune.hpp"

namespace qev::testing {

namespace fmt_detail {

inline bool holds(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}
inline bool holds(const Text& t, std::string_view what) { return holds(std::string_view(t), what); }
inline bool holds(const std::string& s, std::string_view what) { return holds(std::string_view(s), what); }
inline bool holds(const Opt<Text>& t, std::string_view what) {
    return t && holds(std::string_view(*t), what);
}

// The values of a node that fmt writes on one line, as stored: every text
// of its payload but running text (prose, comments, the task text, which the
// kind rows judge), values written as blocks (descriptions, bodies, code,
// formulas, module body values) and the nodes below it.
struct OneLineValues {
    bool (*bad)(std::string_view);
    bool found = false;

    void text(std::string_view s) { found = found || bad(s); }

    template <class T>
    void value(const T& v) {
        if (found) return;
        if constexpr (is_text<T>) {
            text(v);
        } else if constexpr (is_optional<T>) {
            if (v) value(*v);
        } else if constexpr (is_list<T>) {
            for (const auto& e : v) value(e);
        } else if constexpr (requires { v.first; v.second; }) {
            value(v.first);
            value(v.second);
        } else if constexpr (std::is_same_v<T, Node> || std::is_same_v<T, Inline>) {
            // Nodes are judged on their own; inline pieces repeat running text.
        } else if constexpr (NamedVariant<T>) {
            std::visit([&](const auto& alt) { value(alt); }, v.v);
        } else if constexpr (std::is_same_v<T, CommandEntry>) {
            value(v.name);  // the prompt is written as a block where needed
            value(v.description);
            value(v.params);
        } else if constexpr (Described<T>) {
            for_each_field<T>([&](const auto& fd) { value(fd.get(v)); });
        }
    }

    template <class P>
    void payload(const P& p) {
        if constexpr (std::is_same_v<P, Prose> || std::is_same_v<P, Comment> || std::is_same_v<P, ModDef>) {
            // Running text, and a module's body pairs (blocks where needed).
            if constexpr (std::is_same_v<P, ModDef>) value(p.name);
        } else if constexpr (std::is_same_v<P, CodeBlock>) {
            value(p.lang);
        } else if constexpr (std::is_same_v<P, Task>) {
            for_each_field<Task>([&](const auto& fd) {
                if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(fd.get(p))>, Text>)
                    value(fd.get(p));
            });
        } else if constexpr (std::is_same_v<P, IssueDef>) {
            for_each_field<IssueDef>([&](const auto& fd) {
                if (fd.key != "description") value(fd.get(p));
            });
        } else if constexpr (std::is_same_v<P, ThreadComment>) {
            for_each_field<ThreadComment>([&](const auto& fd) {
                if (fd.key != "body") value(fd.get(p));
            });
        } else if constexpr (std::is_same_v<P, MetricDef>) {
            for_each_field<MetricDef>([&](const auto& fd) {
                if (fd.key != "formula") value(fd.get(p));
            });
        } else if constexpr (Described<P>) {
            value(p);
        }
    }
};

inline bool one_line_values(const Node& n, bool (*bad)(std::string_view)) {
    OneLineValues v{bad};
    n.visit([&](const auto& p) { v.payload(p); });
    return v.found;
}

// The fields of a define or form block.
inline const Vec<FieldDef>* fields_of(const Node& n) {
    if (const Define* d = n.get<Define>()) return &d->fields;
    if (const FormDef* f = n.get<FormDef>()) return &f->fields;
    return nullptr;
}

inline bool any_field(const Node& n, bool (*pred)(const FieldDef&)) {
    const Vec<FieldDef>* fields = fields_of(n);
    if (!fields) return false;
    for (const FieldDef& f : *fields)
        if (pred(f)) return true;
    return false;
}

// A value that the parser takes out of the given marks at either end.
inline bool marked_end(const Opt<Text>& v, std::string_view marks) {
    if (!v || v->empty()) return false;
    const std::string_view s = *v;
    return holds(marks, s.substr(0, 1)) || holds(marks, s.substr(s.size() - 1));
}

// A colon list ("[:a, :b]") whose last item ends with its closing mark.
inline bool closing_bracket_last(const Vec<Text>& items) {
    return !items.empty() && std::string_view(items.back()).ends_with(']');
}

inline bool command_entries(const CommandsDef& c, bool (*pred)(const CommandEntry&)) {
    for (const CommandEntry& e : c.commands)
        if (pred(e)) return true;
    return false;
}

inline bool commands(const Node& n, bool (*pred)(const CommandEntry&)) {
    if (const CommandsDef* c = n.get<CommandsDef>()) return command_entries(*c, pred);
    if (const ProjectDef* p = n.get<ProjectDef>(); p && p->rare->commands)
        return command_entries(*p->rare->commands, pred);
    return false;
}

// Whether a node, written alone at the top level, reads back (its lines read
// as one node) into what `same` accepts: the node kinds whose writers try
// several spellings and write the first one when none reads back.
inline bool written_alone_reads_back(const Node& n, bool (*same)(const Node& read, const Node& stored)) {
    text::OutText out;
    {
        format::Formatter f(out);
        f.node(n);
    }
    return text_reads_back(out.view(), n, same);
}

}  // namespace fmt_detail

// One exception to the property: the node kinds it concerns ("A, B"), when
// a node holds the form, and why that form does not read back.
struct SkipRow {
    std::string_view kind;
    bool (*holds)(const Node&);
    std::string_view reason;
};

// clang-format off
inline constexpr std::array kSkipRows = {
    SkipRow{"Webhook", [](const Node& n) { return !format::webhook_line(*n.get<Webhook>()).has_value(); },
            "a webhook value that holds the key of another value (\"on:\", \"url:\", \"payload:\", also inside a "
            "word) in every order of the keys, or a trigger holding a bar with a payload: the parser reads each key "
            "at its first occurrence and the payload to the end of the line"},

    // Stored values that hold a mark of their line, where no spelling of the
    // line keeps them.
    SkipRow{"Define, Form, Mutate, ModInvoke, Group, Conditional", [](const Node& n) {
                using fmt_detail::one_line_values;
                return one_line_values(n, [](std::string_view s) { return fmt_detail::holds(s, "//"); }) &&
                       one_line_values(n, [](std::string_view s) {
                           return s.find_first_of("\"|") != std::string_view::npos;
                       }) &&
                       !fmt_detail::written_alone_reads_back(n, same_node);
            },
            "a comment mark in a value written on one line, kept on the source line by a quote or bar that no "
            "spelling of the line puts before it"},
    SkipRow{"Mutate", [](const Node& n) {
                const Mutate& m = *n.get<Mutate>();
                return fmt_detail::holds(m.entity, "//") || fmt_detail::holds(m.id, "//");
            },
            "a comment mark in a mutation's entity or id, formed where a gate was cut out of it"},
    SkipRow{"Issue", [](const Node& n) {
                const IssueDef& i = *n.get<IssueDef>();
                using fmt_detail::holds;
                bool key_value = false;
                for (const Opt<Text>* v : {&i.id, &i.rare->on, &i.status, &i.priority, &i.rare->assignee,
                                           &i.rare->milestone, &i.rare->due_date})
                    key_value = key_value || holds(*v, "//");
                for (const Text& label : i.labels) key_value = key_value || holds(label, "//");
                if (key_value && !fmt_detail::written_alone_reads_back(n, same_node)) return true;
                // A gate holding "//" reads back only where it goes on from
                // the end of the title, which the "//" cut off there: the
                // line "issue: <title><rest of the gate> <gates after it>"
                // gives back the title and the gates.
                const std::string_view title = i.title;
                const std::size_t open = title.rfind('{');
                for (std::size_t k = 0; k < i.gates.size(); ++k) {
                    if (!holds(i.gates[k].name, "//") && !holds(i.gates[k].body, "//")) continue;
                    text::OutText gate;
                    format::append_gate(gate, i.gates[k]);
                    if (open == std::string_view::npos || !gate.view().starts_with(title.substr(open)))
                        return true;
                    text::OutText line;
                    line += "issue: ";
                    line += title;
                    line += gate.view().substr(title.size() - open);
                    for (std::size_t j = k + 1; j < i.gates.size(); ++j) {
                        line += ' ';
                        format::append_gate(line, i.gates[j]);
                    }
                    return !format::gates_read_back(line, i.gates) ||
                           parse::rest_after_keyword(parse::strip_comment(line), "issue:") != title;
                }
                return false;
            },
            "a comment mark in an issue's key value that no spelling of its line keeps, or in a gate that does not go "
            "on from the end of the title"},
    SkipRow{"Group", [](const Node& n) {
                const Group& g = *n.get<Group>();
                text::OutText after, before;
                after.append(std::string_view(g.name));
                format::append_atoms(after, g.atoms);
                format::append_gates(after, g.gates);
                format::append_gates(before, g.gates);
                format::append_atoms(before, g.atoms);
                before += ' ';
                before.append(std::string_view(g.name));
                return !format::gates_read_back(after, g.gates) && !format::gates_read_back(before, g.gates);
            },
            "an opening brace in a heading's name or atoms pairs with a closing brace, in either order"},
    SkipRow{"Mutate", [](const Node& n) {
                const Mutate& m = *n.get<Mutate>();
                using fmt_detail::holds;
                return m.gate && (holds(m.entity, "{") || holds(m.id, "{") || holds(m.mod_scope, "{") ||
                                  holds(m.workspace_scope, "{"));
            },
            "an opening brace before the gate of a mutation"},
    SkipRow{"Mutate", [](const Node& n) {
                const Mutate& m = *n.get<Mutate>();
                using fmt_detail::holds;
                const bool gate_mark = m.gate && (holds(m.gate->name, ".@") || holds(m.gate->body, ".@"));
                return std::string_view(m.entity) == "workspace" && m.id && !m.mod_scope &&
                       !m.workspace_scope && (holds(m.id, ".@") || gate_mark);
            },
            "a mutation of the entity \"workspace\" whose id or gate holds \".@\" spells a workspace scope"},
    SkipRow{"Issue",
            [](const Node& n) { return fmt_detail::closing_bracket_last(n.get<IssueDef>()->labels); },
            "a closing bracket at the end of the last label (\"[:a, :b]\")"},
    SkipRow{"ThreadComment",
            [](const Node& n) { return fmt_detail::closing_bracket_last(n.get<ThreadComment>()->reactions); },
            "a closing bracket at the end of the last reaction (\"[:a, :b]\")"},
    SkipRow{"Issue", [](const Node& n) {
                const IssueDef& i = *n.get<IssueDef>();
                return fmt_detail::marked_end(i.id, "\"|") || fmt_detail::marked_end(i.rare->milestone, "\"") ||
                       fmt_detail::marked_end(i.rare->due_date, "|");
            },
            "a double quote or bar at an end of an issue id, milestone or due date (the parser strips them)"},
    SkipRow{"Commands, Project", [](const Node& n) {
                return fmt_detail::commands(n, [](const CommandEntry& e) {
                    return std::string_view(e.name).starts_with('/');
                });
            },
            "a command name that starts with the entry mark '/'"},
    SkipRow{"CodeBlock", [](const Node& n) {
                const std::string_view c = n.get<CodeBlock>()->content;
                std::size_t start = 0;
                while (start <= c.size()) {
                    std::size_t nl = c.find('\n', start);
                    if (nl == std::string_view::npos) nl = c.size();
                    const std::string_view l = c.substr(start, nl - start);
                    if (unicode::trimmed_end(l) != l.size()) return true;
                    start = nl + 1;
                }
                return false;
            },
            "white space at the end of a code line (no output line keeps any)"},

    // Values that hold the marks of their line in ways no spelling that fmt
    // tries keeps: each writer tries the spellings named in docs/fmt.md and
    // writes the first when none reads back.
    SkipRow{"Flow, States", [](const Node& n) { return !fmt_detail::written_alone_reads_back(n, same_node); },
            "an edge whose names or annotation hold arrow, \"--\" or comment marks in a way no spelling of the "
            "parser's arrows keeps (a comment mark kept only by a quote of a name written after it)"},
    SkipRow{"Task", [](const Node& n) { return !fmt_detail::written_alone_reads_back(n, same_task_header); },
            "a task header whose text and gates hold quotes, bars and comment marks in a way that no order of text, "
            "gates and closes mark keeps (a comment mark between two gates that a quote of each protects)"},
    SkipRow{"Query", [](const Node& n) { return !fmt_detail::written_alone_reads_back(n, same_node); },
            "a query whose entity or scope holds the marks of its head line (\" where \" with \"(s)\" inside, \" from "
            "snap:\", \".@\") in a way the head line does not keep"},
    SkipRow{"Define", [](const Node& n) { return !fmt_detail::written_alone_reads_back(n, same_node); },
            "a define line whose entity holds a comment mark that a dropped atom protected, where no atom after "
            "\" from \" keeps it"},
};
// clang-format on

// The row whose form a node holds itself (not below it), or null.
inline const SkipRow* fmt_skip_row(const Node& n) { return row_holding(kSkipRows, n); }

namespace fmt_detail {

inline const SkipRow* first_row(const Nodes& list) {
    for (const Node& n : list) {
        if (const SkipRow* row = fmt_skip_row(n)) return row;
        const SkipRow* below = nullptr;
        for_each_child_list(const_cast<Node&>(n), [&](std::string_view, Nodes& children) {
            if (!below) below = first_row(children);
        });
        if (below) return below;
    }
    return nullptr;
}

}  // namespace fmt_detail

// Why the property does not apply to a whole parsed tree (the reason of the
// first row that some node matches), or null when it does.
inline const char* fmt_property_skip(const Document& doc) {
    const SkipRow* row = fmt_detail::first_row(doc.nodes());
    return row ? row->reason.data() : nullptr;
}

// Leaves out of a document's nodes what holds a skipped form: the top-level
// nodes that must go, one by one, and below them each list of nodes from its
// first node that must go.
inline void fmt_property_prune(Nodes& top) {
    erase_if(top, [](Node& n) { return must_go(n, fmt_skip_row); });
}

// Formats a parsed tree and checks that the text reads back: it parses, into
// the same tree, and a second pass keeps it. Returns what went wrong, or an
// empty string.
inline std::string fmt_readback_failure(const Document& doc, std::size_t size_hint) {
    const std::string once = qev::format::format(doc, size_hint);
    auto again = qev_core::parse_source(once);
    if (!again) return "the formatted text does not parse: " + again.error().display() + "\n" + once;
    const std::string twice = qev::format::format(again.value(), once.size());
    if (twice != once) return "fmt of fmt differs:\n" + once + "--- then\n" + twice;
    if (!(again.value() == doc)) return "the formatted text parses into another tree:\n" + once;
    return {};
}

// Checks the properties on a source; returns an empty string when they hold,
// else what went wrong. fmt's own output must parse whatever the tree holds;
// then the nodes that hold a skipped form are pruned, and the rest of the
// tree must read back (with nothing pruned, that text is fmt(source)).
inline std::string fmt_property_failure(std::string_view source) {
    auto parsed = qev_core::parse_source(source);
    if (!parsed) return {};
    Document& doc = parsed.value();
    const std::string whole = qev::format::format(doc, source.size());
    if (auto again = qev_core::parse_source(whole); !again)
        return "fmt's output does not parse: " + again.error().display() + "\n" + whole;
    fmt_property_prune(doc.nodes());
    return fmt_readback_failure(doc, source.size());
}

}  // namespace qev::testing

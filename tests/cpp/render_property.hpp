// The properties that render must keep on every source that parses:
// - the render text of the parsed tree always parses;
// - it parses back into the same tree, outside the fields of kUnwritable,
//   which the render dialect has no place for (they are cleared in both
//   trees before they are compared), and outside the nodes that hold a form
//   of kNotYet, which the renderer does not write so that it reads back yet;
// - the JSON syntax tree that parse writes reads back into a tree that
//   renders to the same text, unless the reader refuses it for one of its
//   stated reasons; and so do the other layouts that the reader accepts (every
//   record as an array of its fields; objects without the members that take
//   their default).
// Shared by the unit tests, the generator and the parse fuzz target.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "qev/children.hpp"
#include "qev/describe.hpp"
#include "qev/json/emit.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"
#include "qev/parse/readback.hpp"
#include "qev/render/renderer.hpp"
#include "qev/text/each_line.hpp"
#include "qev/unicode/unicode.hpp"
#include "property_prune.hpp"
#include "json_text.hpp"

namespace qev::testing {

// A field that no spelling of the render dialect holds, and why. A parsed
// tree sets these from the body pairs, which are written; only a tree built
// from JSON can hold other values.
struct UnwritableField {
    std::string_view field;
    std::string_view reason;
};

inline constexpr UnwritableField kUnwritable[] = {
    {"ModDef.kind", "read from the first \"kind\" body pair; a module has no line of its own for it"},
    {"ModDef.description", "read from the first \"description\" body pair"},
    {"ModDef.trigger", "read from the first \"trigger\" body pair"},
};

namespace render_detail {

// Clears the fields of kUnwritable in a list of nodes and everything below.
inline void forget_unwritable(Nodes& nodes) {
    for (Node& n : nodes) {
        if (ModDef* m = n.get<ModDef>()) {
            m->kind.reset();
            m->description.reset();
            m->trigger.reset();
        }
        for_each_child_list(n, [](std::string_view, Nodes& children) { forget_unwritable(children); });
    }
}

// The JSON syntax tree in a layout that parse does not write: every record,
// node and inline piece as an array (kArrays), or as objects without the
// members that the reader fills in (kSparse). A non-finite double, which
// has no JSON number, is written as a number out of range, which the reader
// refuses as it refuses the null that parse writes for it.
enum class Layout { kArrays, kSparse };

template <class W>
struct AltEmitter {
    W& w;
    Layout layout;

    template <class T>
    void value(const T& v) {
        if constexpr (std::is_same_v<T, double>) {
            if (std::isfinite(v)) w.number(v);
            else w.raw_value("1e999");
        } else if constexpr (is_text<T> || std::is_same_v<T, bool> || std::is_integral_v<T> || NamedEnum<T> ||
                             is_pair_list<T>) {
            // Written as parse writes them.
            json::emit(v, w);
        } else if constexpr (is_optional<T>) {
            if (v) value(*v);
            else w.null();
        } else if constexpr (is_list<T>) {
            w.start_array();
            for (const auto& e : v) value(e);
            w.end_array();
        } else if constexpr (std::is_same_v<T, Node>) {
            v.visit([&](const auto& p) {
                using P = std::remove_cvref_t<decltype(p)>;
                if constexpr (std::is_same_v<P, Spawn>) {
                    // A Spawn node has no array form.
                    w.start_object();
                    w.key(json::kTagKey);
                    w.string(v.kind_name());
                    w.key(kSpawnNames[static_cast<std::size_t>(p)]);
                    w.null();
                    w.end_object();
                } else if constexpr (std::is_same_v<P, Divider>) {
                    tagged(v.kind_name(), [] {});
                } else {
                    tagged(v.kind_name(), [&] { fields(p); });
                }
            });
        } else if constexpr (std::is_same_v<T, Inline>) {
            v.visit([&](const auto& p) { tagged(Inline::names[v.v.index()], [&] { fields(p); }); });
        } else if constexpr (NamedVariant<T>) {
            std::visit(
                [&](const auto& payload) {
                    using P = std::remove_cvref_t<decltype(payload)>;
                    const std::string_view name = T::names[v.v.index()];
                    if constexpr (std::is_same_v<P, std::monostate>) {
                        w.string(name);
                    } else {
                        w.start_object();
                        w.key(name);
                        value(payload);
                        w.end_object();
                    }
                },
                v.v);
        } else {
            static_assert(Described<T>);
            open();
            fields(v);
            close();
        }
    }

    void open() {
        if (layout == Layout::kArrays) w.start_array();
        else w.start_object();
    }
    void close() {
        if (layout == Layout::kArrays) w.end_array();
        else w.end_object();
    }

    template <class F>
    void tagged(std::string_view tag, F&& rest) {
        open();
        if (layout == Layout::kSparse) w.key(json::kTagKey);
        w.string(tag);
        rest();
        close();
    }

    template <class T>
    void fields(const T& rec) {
        for_each_field<T>([&](const auto& fd) {
            const auto& m = fd.get(rec);
            using M = std::remove_cvref_t<decltype(m)>;
            if (layout == Layout::kSparse) {
                if constexpr (is_optional<M>) {
                    if (!m) return;
                } else if constexpr (is_list<M>) {
                    if (fd.defaulted() && m.empty()) return;
                }
                w.key(fd.key);
            }
            value(m);
        });
    }
};

inline std::string alt_json(const Document& doc, Layout layout) {
    std::string out;
    json::Writer<json::Compact> w(out);
    AltEmitter<json::Writer<json::Compact>> e{w, layout};
    if (layout == Layout::kArrays) {
        w.start_array();
        e.value(doc.nodes());
        w.end_array();
    } else {
        w.start_object();
        w.key("nodes");
        e.value(doc.nodes());
        w.end_object();
    }
    return out;
}

// The refusals of the JSON reader that a parsed tree may meet: a
// non-finite double, which JSON has no number for, and blocks nested deeper
// than its depth limit.
inline bool stated_refusal(std::string_view message) {
    return message.starts_with("invalid type: null, expected f64") ||
           message.starts_with("number out of range") || message.starts_with("recursion limit exceeded");
}

// The JSON texts of two trees around their first difference.
inline std::string first_difference(std::string_view want, std::string_view got) {
    std::size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    const std::size_t from = want.rfind("\"kind\"", at);
    const std::size_t start = from == std::string_view::npos ? 0 : from;
    return std::string(want.substr(start, at - start + 80)) + "\n--- read back as:\n" +
           std::string(got.substr(start, at - start + 80));
}

}  // namespace render_detail

// A form that the renderer does not yet write so that it reads back: the
// node kinds it concerns, when a node holds it, and what goes wrong. The
// nodes that hold one are left out of the read-back check
// (render_property_prune); the whole text must parse all the same.
struct NotYetRow {
    std::string_view kind;
    bool (*holds)(const Node&);
    std::string_view reason;
};

namespace render_detail {

inline bool holds(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

// Whether `pred` holds for a text of a node's payload, outside its child
// nodes and inline pieces (running text is judged by the kinds' rows).
struct AnyText {
    bool (*pred)(std::string_view);
    bool found = false;

    template <class T>
    void value(const T& v) {
        if (found) return;
        if constexpr (is_text<T>) {
            found = pred(v);
        } else if constexpr (is_optional<T>) {
            if (v) value(*v);
        } else if constexpr (is_list<T>) {
            for (const auto& e : v) value(e);
        } else if constexpr (requires { v.first; v.second; }) {
            value(v.first);
            value(v.second);
        } else if constexpr (std::is_same_v<T, Node> || std::is_same_v<T, Inline>) {
        } else if constexpr (NamedVariant<T>) {
            std::visit([&](const auto& alt) { value(alt); }, v.v);
        } else if constexpr (Described<T>) {
            for_each_field<T>([&](const auto& fd) { value(fd.get(v)); });
        }
    }
};

inline bool any_text(const Node& n, bool (*pred)(std::string_view)) {
    AnyText e{pred};
    n.visit([&](const auto& p) { e.value(p); });
    return e.found;
}

// Whether a node, rendered alone at the top level, reads back (its lines
// read as one node) into what `same` accepts: the kinds whose templates try
// several spellings, and write the template's when none reads back.
inline bool written_alone_reads_back(const Node& n, bool (*same)(const Node& read, const Node& stored)) {
    text::OutText out;
    {
        render::Output o(out);
        render::render_node(n, o);
        o.finish();
    }
    return text_reads_back(out.view(), n, same);
}

// The line of a heading: its level, name, atoms and gates.
inline bool same_heading(const Node& read, const Node& stored) {
    const Group* a = read.get<Group>();
    const Group& b = *stored.get<Group>();
    return a && a->depth == b.depth && std::string_view(a->name) == std::string_view(b.name) &&
           equal(a->atoms, b.atoms) && equal(a->gates, b.gates);
}

}  // namespace render_detail

// clang-format off
inline constexpr NotYetRow kNotYet[] = {
    NotYetRow{"Define, Form, Snap, PolicyDef, Commands, Project, Mutate, Remember, Recall", [](const Node& n) {
                  using render_detail::any_text;
                  return any_text(n, [](std::string_view s) { return render_detail::holds(s, "//"); }) &&
                         any_text(n, [](std::string_view s) { return s.find_first_of("\"|") != s.npos; });
              },
              "a comment mark in a value written on one line, kept where a quote or bar stood before it"},
    NotYetRow{"Define, Form", [](const Node& n) {
                  const Define* d = n.get<Define>();
                  const FormDef* f = n.get<FormDef>();
                  for (const FieldDef& field : d ? d->fields : f->fields) {
                      const std::string_view name = field.name;
                      if (unicode::trim(name).size() != name.size() || render_detail::holds(name, "(s)")) return true;
                  }
                  return false;
              },
              "white space at an end of a field's name, which its line trims, or the plural mark in it"},
    NotYetRow{"Issue, ThreadComment", [](const Node& n) {
                  const IssueDef* i = n.get<IssueDef>();
                  for (const Text& l : i ? i->labels : n.get<ThreadComment>()->reactions)
                      if (std::string_view(l).find_first_of("[]") != std::string_view::npos) return true;
                  return false;
              },
              "a bracket in a label or reaction, which the list's own brackets take"},
    NotYetRow{"Issue, PolicyDef", [](const Node& n) {
                  const auto comment_mark = [](const Vec<Gate>& gates) {
                      for (const Gate& g : gates)
                          if (render_detail::holds(g.name, "//") || (g.body && render_detail::holds(*g.body, "//")))
                              return true;
                      return false;
                  };
                  if (const IssueDef* i = n.get<IssueDef>()) return comment_mark(i->gates);
                  for (const PolicyRule& r : n.get<PolicyDef>()->rules)
                      if (comment_mark(r.gates)) return true;
                  return false;
              },
              "a comment mark in a gate, kept where its line held a quote or brace before it"},
    NotYetRow{"Conditional", [](const Node& n) { return render_detail::holds(n.get<Conditional>()->condition.expr, "|"); },
              "a bar in a condition, which its own bars take"},
    NotYetRow{"Mutate", [](const Node& n) {
                  const Mutate& m = *n.get<Mutate>();
                  const auto brace = [](const Opt<Text>& t) { return t && render_detail::holds(*t, "{"); };
                  const bool workspace_mark = std::string_view(m.entity) == "workspace" && m.id &&
                                              render_detail::holds(*m.id, ".@");
                  const bool comment_mark = render_detail::holds(m.entity, "//") || (m.id && render_detail::holds(*m.id, "//"));
                  return workspace_mark || comment_mark ||
                         (m.gate && (render_detail::holds(m.entity, "{") || render_detail::holds(m.entity, "}") ||
                                     brace(m.id) || m.mod_scope || m.workspace_scope));
              },
              "a mutation of the entity \"workspace\" whose id holds \".@\" (a workspace scope), a comment mark "
              "in the entity or id (formed where a gate was cut out), or a gate with a brace in the entity or id, "
              "or cut from before a scope mark"},
    NotYetRow{"LatticeConstraint", [](const Node& n) {
                  const LatticeConstraintDef& c = *n.get<LatticeConstraintDef>();
                  return std::string_view(c.rule).starts_with('=') ||
                         (!c.applies_to.empty() && std::string_view(c.applies_to.front()).starts_with('='));
              },
              "a rule or target that begins with '=' makes its key line a variable line"},
    NotYetRow{"Commands, Project", [](const Node& n) {
                  const CommandsDef* c = n.get<CommandsDef>();
                  if (const ProjectDef* p = n.get<ProjectDef>()) c = p->rare->commands ? &*p->rare->commands : nullptr;
                  if (!c) return false;
                  for (const CommandEntry& e : c->commands)
                      if (std::string_view(e.name).starts_with('/') || render_detail::holds(e.name, "//")) return true;
                  return false;
              },
              "a command name that begins with the entry mark '/' or holds a comment mark"},
    NotYetRow{"MetricDef", [](const Node& n) {
                  for (const Text& d : n.get<MetricDef>()->dimensions)
                      if (std::string_view(d).find_first_of("[]") != std::string_view::npos) return true;
                  return false;
              },
              "a bracket in a dimension, which the list's own brackets take"},
    NotYetRow{"Issue", [](const Node& n) {
                  const IssueDef& i = *n.get<IssueDef>();
                  const Opt<Text>& due = i.rare->due_date;
                  const bool id_bar = i.id && render_detail::holds(*i.id, "|") && render_detail::holds(*i.id, "//");
                  return id_bar || (due && std::string_view(*due).find('|') != std::string_view::npos);
              },
              "a bar in a due date, which its own bars take, or in an id with a comment mark"},
    NotYetRow{"Issue", [](const Node& n) {
                  const IssueDef& i = *n.get<IssueDef>();
                  for (const Opt<Text>* v : {&i.rare->on, &i.status, &i.priority, &i.rare->assignee, &i.rare->milestone})
                      if (*v && render_detail::holds(**v, "//") && (*v)->find_first_of("\"|") != std::string_view::npos)
                          return true;
                  return false;
              },
              "a comment mark in an issue's key value, kept where a quote or bar stood before it"},

    // The kinds whose templates try other spellings where a value holds the
    // marks of its line: a node none of whose spellings reads back.
    NotYetRow{"Group", [](const Node& n) { return !render_detail::written_alone_reads_back(n, render_detail::same_heading); },
              "a heading whose name and atoms hold braces or a comment mark that no order of name, atoms and "
              "gates keeps"},
    NotYetRow{"Flow, States", [](const Node& n) { return !render_detail::written_alone_reads_back(n, same_node); },
              "an edge whose names or annotation hold arrow, \"--\" or comment marks in a way no left side of "
              "its arrow keeps (a comment mark kept only by a quote of a name written after it)"},
    NotYetRow{"Task", [](const Node& n) { return !render_detail::written_alone_reads_back(n, same_task_header); },
              "a task header whose text and gates hold quotes, bars and comment marks in a way that no order of "
              "text, gates and closes mark keeps (a comment mark between two gates that a quote of each protects)"},
    NotYetRow{"Query", [](const Node& n) { return !render_detail::written_alone_reads_back(n, same_node); },
              "a query whose entity or scope holds the marks of its head line (\" from snap:\", \" where \", "
              "\".@\") in a way no order of the head keeps"},
    NotYetRow{"Define", [](const Node& n) { return !render_detail::written_alone_reads_back(n, same_define_line); },
              "a define line whose entity holds a comment mark that a quote or bar of another value protected, "
              "where no atom after \" from \" keeps it"},
    NotYetRow{"Webhook", [](const Node& n) { return !render_detail::written_alone_reads_back(n, same_node); },
              "a webhook value that holds the key of another value (\"on:\", \"url:\", \"payload:\", also inside a "
              "word) in every order of the keys: the parser reads each key at its first occurrence"},
};
// clang-format on

// The row whose form a node holds itself (not below it), or null.
inline const NotYetRow* not_yet_row(const Node& n) { return row_holding(kNotYet, n); }

// Leaves out of a document's nodes what holds a form of kNotYet.
inline void render_property_prune(Nodes& top) {
    erase_if(top, [](Node& n) { return must_go(n, not_yet_row); });
}

// Renders a tree and checks that the text parses back into the same tree,
// outside kUnwritable (cleared in `doc` on the way). Returns what went
// wrong, or an empty string.
inline std::string render_readback_failure(Document& doc) {
    const std::string text = qev_core::render_doc(doc);
    auto again = qev_core::parse_source(text);
    if (!again) return "the render text does not parse: " + again.error().display() + "\n" + text;
    render_detail::forget_unwritable(again.value().nodes());
    render_detail::forget_unwritable(doc.nodes());
    if (!(again.value() == doc))
        return "the render text parses into another tree:\n" + text + "\n--- where the trees differ:\n" +
               render_detail::first_difference(json::document_to_json(doc), json::document_to_json(again.value()));
    return {};
}

// Checks the properties on a source; returns an empty string when they
// hold, else what went wrong.
inline std::string render_property_failure(std::string_view source) {
    auto parsed = qev_core::parse_source(source);
    if (!parsed) return {};
    const Document& doc = parsed.value();
    {
        // The whole render text must parse; the rest of the tree, outside
        // kNotYet, must read back.
        const std::string whole = qev_core::render_doc(doc);
        if (auto again = qev_core::parse_source(whole); !again)
            return "the render text does not parse: " + again.error().display() + "\n" + whole;
        auto pruned = qev_core::parse_source(source);
        render_property_prune(pruned.value().nodes());
        if (std::string failure = render_readback_failure(pruned.value()); !failure.empty()) return failure;
    }

    const std::string text = qev_core::render_doc(doc);
    const std::string json = json::document_to_json(doc);
    auto read = json::read_document(json);
    if (!read) {
        if (render_detail::stated_refusal(read.error().message)) return {};
        return "the JSON syntax tree does not read: " + read.error().display();
    }
    if (qev_core::render_doc(read.value()) != text) return "the JSON syntax tree renders otherwise:\n" + json;
    for (const render_detail::Layout layout : {render_detail::Layout::kArrays, render_detail::Layout::kSparse}) {
        const std::string alt = render_detail::alt_json(doc, layout);
        auto other = json::read_document(alt);
        if (!other) return "another layout of the syntax tree does not read: " + other.error().display() + "\n" + alt;
        if (!(other.value() == read.value())) return "another layout of the syntax tree reads otherwise:\n" + alt;
    }
    return {};
}

}  // namespace qev::testing

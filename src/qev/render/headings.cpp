// Templates of heading groups, variable lines and conditional blocks.
#include <initializer_list>
#include <string>
#include <vector>

#include "qev/parse/text_rules.hpp"
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

// The text after a heading's marks in other orders, for a line that does
// not read back as the template writes it (a comment mark of the name or an
// atom that a quote or bar of a word after it protected, or a brace that
// pairs with another): the atoms after each of the first words of the name,
// the gates and atoms first, or the gates inside the text after a '/', a
// blank, a quote or a bar. The first that reads back as the heading's name,
// atoms and gates; none when no order does.
std::optional<std::string> other_heading(std::string_view marks, const Group& g) {
    const std::string atoms = atoms_text(g.atoms), gates = gates_text(g.gates);
    const std::string_view name = g.name;
    // Parts joined by one blank, the empty ones left out (atoms and gates
    // hold a blank before each of theirs).
    const auto join = [](std::initializer_list<std::string_view> parts) {
        std::string t;
        for (std::string_view p : parts) {
            while (p.starts_with(' ')) p.remove_prefix(1);
            if (p.empty()) continue;
            if (!t.empty()) t += ' ';
            t += p;
        }
        return t;
    };
    std::vector<std::string> texts;
    // The atoms at the start of the name and after each of its first words.
    std::vector<std::size_t> cuts = {0};
    for (std::size_t at = name.find(' '); at != std::string_view::npos && cuts.size() < 8; at = name.find(' ', at + 1))
        cuts.push_back(at);
    if (!name.empty()) cuts.push_back(name.size());
    for (const std::size_t c : cuts) {
        const std::string_view tail = c == 0 ? name : c < name.size() ? name.substr(c + 1) : std::string_view();
        texts.push_back(join({name.substr(0, c), atoms, tail, gates}));
    }
    texts.push_back(join({gates, atoms, name}));
    // The gates inside the name and atoms.
    const std::string named = std::string(name) + atoms;
    for (std::size_t at = 1, tried = 0; at < named.size() && tried < 16; ++at) {
        const char c = named[at - 1];
        if (c != '/' && c != ' ' && c != '"' && c != '|') continue;
        ++tried;
        texts.push_back(named.substr(0, at) + join({gates}) + named.substr(at));
    }
    parse::ReadBack read;
    for (const std::string& t : texts) {
        const std::string line = std::string(marks) + t;
        const std::string_view lines[] = {line};
        if (reads_back(read, lines, g, [](const Group& a, const Group& b) {
                return a.depth == b.depth && std::string_view(a.name) == std::string_view(b.name) &&
                       equal(a.atoms, b.atoms) && equal(a.gates, b.gates);
            }))
            return t;
    }
    return std::nullopt;
}

void put_compute(const Compute& c, Output& out) {
    const std::string_view bars = c.live ? "||" : "|";
    out.put(bars, c.expr, bars);
}

}  // namespace

// "#" repeated by the group's own level (not the rendering depth), the name,
// atoms and gates, then an empty line before the children.
void NodeTemplates::operator()(const Group& g) const {
    out.begin_line();
    out.put_char('#', g.depth);
    // "## Entity:" and "## Metric:" open declarations: a heading of that
    // name goes without the blank after its marks.
    const std::string_view name = g.name;
    const bool declaration_like =
        g.depth == 2 && (name.starts_with("Entity:") || name.starts_with("Entity :") || name.starts_with("Metric:") ||
                         name.starts_with("Metric :") ||
                         ((name == "Entity" || name == "Metric") && !g.atoms.empty()));  // " :atom" follows
    if (!declaration_like) out.put(" ");
    text::OutText& line = out.text();
    const std::size_t text_start = line.size();
    out.put(name);
    for (const Atom& a : g.atoms) render_atom(a, out);
    const std::size_t gates_at = line.size();
    render_gates(g.gates, out);
    const std::string_view written = std::string_view(line).substr(text_start);
    // Only a line with a brace before its gates, or with a comment mark, may
    // read otherwise.
    const std::string_view named = std::string_view(line).substr(text_start, gates_at - text_start);
    if (named.find_first_of("{}") != std::string_view::npos ||
        (written.find("//") != std::string_view::npos && parse::strip_comment(written).size() != written.size())) {
        const std::string marks = std::string(g.depth, '#') + (declaration_like ? "" : " ");
        const std::string whole = marks + std::string(written);
        const std::string_view lines[] = {whole};
        parse::ReadBack read;
        if (!reads_back(read, lines, g, [](const Group& a, const Group& b) {
                return std::string_view(a.name) == std::string_view(b.name) && equal(a.atoms, b.atoms) &&
                       equal(a.gates, b.gates);
            })) {
            if (std::optional<std::string> other = other_heading(marks, g)) {
                line.resize(text_start);
                out.put(*other);
            }
        }
    }
    out.end_line();
    out.empty_line();
    Indent children(out);
    render_nodes(g.children, out, std::string_view(g.name) == "Sync" ? g.depth : 0);
}

// A reference value is "@", its workspace scope, its path joined by ':'
// and its plural mark.
void NodeTemplates::operator()(const Variable& v) const {
    out.begin_line();
    // "? = x", "if = x" and "use = x" begin like a query, a condition and a
    // use line, which are no variable lines: those names go without the
    // blank.
    const std::string_view name = v.name;
    out.put(name, name == "?" || name == "if" || name == "use" ? "= " : " = ");
    switch (static_cast<VarValue::Index>(v.value.v.index())) {
        case VarValue::Literal:
            out.put(std::get<VarValue::Literal>(v.value.v));
            break;
        case VarValue::Compute:
            put_compute(std::get<VarValue::Compute>(v.value.v), out);
            break;
        case VarValue::Ref: {
            const Ref& r = std::get<VarValue::Ref>(v.value.v);
            out.put("@");
            if (r.workspace_scope) out.put("workspace:", *r.workspace_scope, ".@");
            render_list(r.path, ":", "", "", out);
            if (r.plural) out.put("(s)");
            break;
        }
    }
    out.end_line();
}

void NodeTemplates::operator()(const Conditional& c) const {
    out.begin_line();
    out.put("if ");
    put_compute(c.condition, out);
    out.put(":");
    out.end_line();
    render_children(c.children, out);
}

}  // namespace qev::render

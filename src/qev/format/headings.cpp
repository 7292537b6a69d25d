// Headings with the block below them, variable lines and conditional blocks.
#include <optional>
#include <string>

#include "qev/describe.hpp"
#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"
#include "qev/parse/parser.hpp"

namespace qev::format {

namespace {

// The heading line with its gates inside its name text (after a '/', a
// blank, a quote or a bar of it; a few places), the first that reads back as
// the group's name, atoms and gates; none when no place does.
std::optional<std::string> heading_with_gates_inside(std::string_view marks, const Group& group) {
    text::OutText named;
    named.append(std::string_view(group.name));
    append_atoms(named, group.atoms);
    const std::string_view text = named.view();
    text::OutText gates;
    for (const Gate& gate : group.gates) append_gate(gates, gate);
    ReadBack read;
    std::size_t tried = 0;
    for (std::size_t at = 1; at < text.size() && tried < 16; ++at) {
        const char c = text[at - 1];
        if (c != '/' && c != ' ' && c != '"' && c != '|') continue;
        ++tried;
        std::string line(marks);
        line.append(text.substr(0, at));
        line.append(gates.view());
        line.append(text.substr(at));
        const std::string_view lines[] = {line};
        const std::optional<Node> n = read.node(lines);
        const Group* g = n ? n->get<Group>() : nullptr;
        if (g && std::string_view(g->name) == std::string_view(group.name) && equal(g->atoms, group.atoms) &&
            equal(g->gates, group.gates))
            return line;
    }
    return std::nullopt;
}

}  // namespace

void NodeWriters::operator()(const Group& group) const {
    // The children sit one indentation level below the heading line,
    // whatever its level.
    f.heading_line(group);
    f.children(group.children);
}

void Formatter::heading_line(const Group& group) {
    // The heading's own level gives the '#'s.
    text::OutText& out = begin_line();
    const std::size_t start = out.size();
    out.append(group.depth, '#');
    out += ' ';
    out.append(std::string_view(group.name));
    append_atoms(out, group.atoms);
    const std::size_t gates_start = out.size();
    append_gates(out, group.gates);
    // An opening brace in the name or an atom would pair with a closing
    // brace after it; then the gates, the atoms and the name go in that
    // order, which the parser reads the same (the name is the words that
    // are not atoms).
    const std::size_t text_start = start + group.depth + 1;
    const std::string_view named = std::string_view(out).substr(text_start, gates_start - text_start);
    if (named.find('{') != std::string_view::npos &&
        !gates_read_back(std::string_view(out).substr(text_start), group.gates)) {
        text::OutText reordered;
        for (const Gate& gate : group.gates) {
            append_gate(reordered, gate);
            reordered += ' ';
        }
        for (const Atom& atom : group.atoms) {
            append_atom(reordered, atom);
            reordered += ' ';
        }
        reordered.append(std::string_view(group.name));
        if (gates_read_back(reordered, group.gates)) {
            out.resize(text_start);
            out += reordered;
        }
    }
    // A comment mark in the name that the parser formed where it cut a gate
    // out ("/{g}/"), or that a quote or bar of a gate protected: the gates go
    // into the name where they keep it from reading as a comment.
    {
        const std::string_view line = std::string_view(out).substr(start);
        if (!group.gates.empty() && line.find("//") != std::string_view::npos &&
            parse::strip_comment(line).size() != line.size()) {
            if (std::optional<std::string> other = heading_with_gates_inside(line.substr(0, group.depth + 1), group))
                out.resize(start), out += *other;
        }
    }
    // "## Entity:" and "## Metric:" (also with a blank before the colon) open
    // other blocks; without the blank after "##" the line is still a heading
    // of the same name.
    const std::string_view header = std::string_view(out).substr(start);
    for (std::string_view word : {"## Entity", "## Metric"}) {
        if (!header.starts_with(word)) continue;
        const std::string_view rest = header.substr(word.size());
        if (rest.starts_with(':') || rest.starts_with(" :")) out.erase(start + 2, 1);
        break;
    }
    end_line();
}

void NodeWriters::operator()(const Variable& var) const {
    text::OutText& out = f.begin_line();
    const std::string_view name = var.name;
    out.append(name);
    // "if ", "use " and "? " open other lines, never a variable: after those
    // names the '=' follows at once.
    out += name == "if" || name == "use" || name == "?" ? "= " : " = ";
    switch (var.value.v.index()) {
        case VarValue::Literal:
            out.append(std::string_view(std::get<VarValue::Literal>(var.value.v)));
            break;
        case VarValue::Compute:
            append_compute(out, std::get<VarValue::Compute>(var.value.v));
            break;
        case VarValue::Ref: {
            // Both scopes may stand together here, the workspace first. The
            // parser reads a workspace scope up to the ".@" before the path,
            // splits the path at ':' and marks a plural by "(s)".
            const Ref& ref = std::get<VarValue::Ref>(var.value.v);
            if (ref.workspace_scope) {
                out += "@workspace:";
                out.append(std::string_view(*ref.workspace_scope));
                out += ref.mod_scope ? '/' : '.';
            }
            if (ref.mod_scope) {
                out += '$';
                out.append(std::string_view(*ref.mod_scope));
                out += '.';
            }
            out += '@';
            append_joined(out, ref.path, ":");
            if (ref.plural) out += "(s)";
            break;
        }
    }
    f.end_line();
}

void NodeWriters::operator()(const Conditional& cond) const {
    text::OutText& out = f.begin_line();
    out += "if ";
    append_compute(out, cond.condition);
    out += ':';
    f.end_line();
    f.children(cond.children);
}

}  // namespace qev::format

// Headings with the block below them, variable lines and conditional blocks.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_group(const Group& group, unsigned depth) {
    // The heading's own level gives the '#'s; the children sit one
    // indentation level below the heading line, whatever that level.
    std::string& out = begin_line(depth);
    const std::size_t start = out.size();
    out.append(group.depth, '#');
    out += ' ';
    out.append(std::string_view(group.name));
    append_atoms(out, group.atoms);
    append_gates(out, group.gates);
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
    emit_nodes(group.children, depth + 1);
}

void Formatter::emit_variable(const Variable& var, unsigned depth) {
    std::string& out = begin_line(depth);
    out.append(std::string_view(var.name));
    out += " = ";
    switch (var.value.v.index()) {
        case VarValue::Literal:
            out.append(std::string_view(std::get<VarValue::Literal>(var.value.v)));
            break;
        case VarValue::Compute:
            append_compute(out, std::get<VarValue::Compute>(var.value.v));
            break;
        case VarValue::Ref: {
            // Both scopes may stand together here, the workspace first. The
            // parser reads a workspace scope up to the ".@" before the path.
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
            // The parser splits a path at ':' and marks a plural by "(s)".
            out += '@';
            append_joined(out, ref.path, ":");
            if (ref.plural) out += "(s)";
            break;
        }
    }
    end_line();
}

void Formatter::emit_conditional(const Conditional& cond, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "if ";
    append_compute(out, cond.condition);
    out += ':';
    end_line();
    emit_nodes(cond.children, depth + 1);
}

}  // namespace qev::format

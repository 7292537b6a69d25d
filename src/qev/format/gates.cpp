// Gate and atom text, as they stand in the header lines of headings, tasks,
// issues, comments, policy rules, define and mutate lines.
#include "qev/format/formatter.hpp"

namespace qev::format {

void append_gate(std::string& out, const Gate& gate) {
    out += '{';
    out.append(std::string_view(gate.name));
    if (gate.body) {
        out += ' ';
        out.append(std::string_view(*gate.body));
    }
    out += '}';
}

void append_gates(std::string& out, const Vec<Gate>& gates) {
    for (const Gate& gate : gates) {
        out += ' ';
        append_gate(out, gate);
    }
}

void append_atom(std::string& out, const Atom& atom) {
    out += ':';
    out.append(std::string_view(atom.name));
    if (atom.value) {
        out += ':';
        out.append(std::string_view(*atom.value));
    }
}

void append_atoms(std::string& out, const Vec<Atom>& atoms) {
    for (const Atom& atom : atoms) {
        out += ' ';
        append_atom(out, atom);
    }
}

}  // namespace qev::format

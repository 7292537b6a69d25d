// Gate and atom text, as they stand in the header lines of headings, tasks,
// issues, comments, policy rules, define and mutate lines.
#include "qev/format/writers.hpp"

#include "qev/arena.hpp"
#include "qev/describe.hpp"
#include "qev/parse/text_rules.hpp"

namespace qev::format {

// Writes "{name}" when the gate has no body, else "{name body}" with one blank between the two.
void append_gate(text::OutText& out, const Gate& gate) {
    out += '{';
    out.append(std::string_view(gate.name));
    if (gate.body) {
        out += ' ';
        out.append(std::string_view(*gate.body));
    }
    out += '}';
}

// A blank goes before each gate, so the text can follow a name or keyword at once; an empty list
// appends nothing.
void append_gates(text::OutText& out, const Vec<Gate>& gates) {
    for (const Gate& gate : gates) {
        out += ' ';
        append_gate(out, gate);
    }
}

// True when the parser extracts from `header` exactly these gates, equal one by one and in the
// same order; a header without '{' reads back only an empty list.
bool gates_read_back(std::string_view header, const Vec<Gate>& gates) {
    if (header.find('{') == std::string_view::npos) return gates.empty();
    // The extracted gates live in this arena only for the comparison below.
    Arena scratch;
    const Vec<Gate> read = parse::extract_gates(scratch, Text::slice(header));
    if (read.size() != gates.size()) return false;
    for (std::size_t i = 0; i < read.size(); ++i)
        if (!equal(read[i], gates[i])) return false;
    return true;
}

// Writes ":name", or ":name:value" when the atom has a value.
void append_atom(text::OutText& out, const Atom& atom) {
    out += ':';
    out.append(std::string_view(atom.name));
    if (atom.value) {
        out += ':';
        out.append(std::string_view(*atom.value));
    }
}

void append_atoms(text::OutText& out, const Vec<Atom>& atoms) {
    for (const Atom& atom : atoms) {
        out += ' ';
        append_atom(out, atom);
    }
}

}  // namespace qev::format

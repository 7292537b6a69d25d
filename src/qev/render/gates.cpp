// Pieces of headings, define lines and keyword lines: atoms and gates.
#include "qev/render/templates.hpp"

#include <string>

namespace qev::render {

// Each atom brings its own leading blank: " :name", or " :name:value" when a value is present.
void render_atom(const Atom& atom, Output& out) {
    out.put(" :", atom.name);
    if (atom.value) out.put(":", *atom.value);
}

void render_gates(const Vec<Gate>& gates, Output& out) {
    for (const Gate& g : gates) {
        out.put(" {", g.name);
        if (g.body) out.put(" ", *g.body);
        out.put("}");
    }
}

// The text render_gates would write, from gates[from] on; a from at or past the end gives an empty
// string.
std::string gates_text(const Vec<Gate>& gates, std::size_t from) {
    std::string s;
    for (std::size_t k = from; k < gates.size(); ++k) {
        s += " {";
        s += std::string_view(gates[k].name);
        if (gates[k].body) {
            s += ' ';
            s += std::string_view(*gates[k].body);
        }
        s += '}';
    }
    return s;
}

// The string form of render_atom over every atom, for lines that are tried in several orders.
std::string atoms_text(const Vec<Atom>& atoms) {
    std::string s;
    for (const Atom& a : atoms) {
        s += " :";
        s += std::string_view(a.name);
        if (a.value) {
            s += ':';
            s += std::string_view(*a.value);
        }
    }
    return s;
}

}  // namespace qev::render

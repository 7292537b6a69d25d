// Pieces of headings, define lines and keyword lines: atoms and gates.
#include "qev/render/templates.hpp"

namespace qev::render {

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

}  // namespace qev::render

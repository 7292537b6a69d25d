// Pieces of headings, define lines and keyword lines: atoms and gate names.
#include "qev/render/templates.hpp"

namespace qev::render {

void render_atom(const Atom& atom, Output& out) {
    out.put(" :", atom.name);
    if (atom.value) out.put(":", *atom.value);
}

void render_gate_names(const Vec<Gate>& gates, Output& out) {
    for (const Gate& g : gates) out.put(" {", g.name, "}");
}

}  // namespace qev::render

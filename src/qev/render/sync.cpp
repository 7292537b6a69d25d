// Template of sync declarations.
#include "qev/render/templates.hpp"

namespace qev::render {

// Class, source and identity only when non-empty; mode, target, schedule
// and scope are not written.
void NodeTemplates::operator()(const SyncDef& s) const {
    out.line("sync:", s.name);
    Indent body(out);
    if (!s.class_.empty()) out.line("class: ", s.class_);
    if (!s.source.empty()) out.line("source: ", s.source);
    if (!s.identity.empty()) out.line("identity: ", s.identity);
}

}  // namespace qev::render

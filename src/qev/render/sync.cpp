// Template of sync declarations.
#include "qev/render/templates.hpp"

namespace qev::render {

// Class, source and identity only when non-empty; mode, target, schedule
// and scope are not written.
void NodeTemplates::operator()(const SyncDef& s) const {
    out.line(depth, 0, "sync:", s.name);
    if (!s.class_.empty()) out.line(depth, 4, "class: ", s.class_);
    if (!s.source.empty()) out.line(depth, 4, "source: ", s.source);
    if (!s.identity.empty()) out.line(depth, 4, "identity: ", s.identity);
}

}  // namespace qev::render

// Template of sync declarations.
#include "qev/describe.hpp"
#include "qev/render/templates.hpp"

namespace qev::render {

// The first three keys after the name (class, source and identity) only
// when non-empty; mode, target, schedule and scope are not written.
void NodeTemplates::operator()(const SyncDef& s) const {
    out.line("sync:", s.name);
    Indent body(out);
    for_each_field_index<SyncDef>([&]<std::size_t I>() {
        if constexpr (I >= 1 && I <= 3)
            if (const Text& v = field_at<SyncDef, I>.get(s); !v.empty())
                out.line(field_at<SyncDef, I>.key, ": ", v);
    });
}

}  // namespace qev::render

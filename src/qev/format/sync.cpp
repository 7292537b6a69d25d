// Sync declarations, always in the keyword form with all seven keys.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_sync_def(const SyncDef& sync, unsigned depth) {
    // The keyword form needs a name; a nameless declaration comes only from a
    // nameless sub-heading of a "Sync" heading, and is written as one.
    if (sync.name.empty()) {
        line(depth, "##");
    } else {
        pair_line(depth, "sync", sync.name);
    }
    const unsigned d = depth + 1;
    pair_line(d, "class", sync.class_);
    pair_line(d, "source", sync.source);
    pair_line(d, "identity", sync.identity);
    pair_line(d, "mode", sync.mode);
    pair_line(d, "target", sync.target);
    pair_line(d, "schedule", sync.schedule);
    pair_line(d, "scope", sync.scope);
}

}  // namespace qev::format

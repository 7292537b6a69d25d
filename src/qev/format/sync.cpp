// Sync declarations, always in the keyword form with all seven keys.
#include "qev/format/writers.hpp"

namespace qev::format {

void NodeWriters::operator()(const SyncDef& sync) const {
    // The keyword form needs a name; a nameless declaration comes only from a
    // nameless sub-heading of a "Sync" heading, and is written as one.
    if (sync.name.empty()) {
        f.line("##");
    } else {
        f.pair_line("sync", sync.name);
    }
    Indent sub(f);
    f.pair_line("class", sync.class_);
    f.pair_line("source", sync.source);
    f.pair_line("identity", sync.identity);
    f.pair_line("mode", sync.mode);
    f.pair_line("target", sync.target);
    f.pair_line("schedule", sync.schedule);
    f.pair_line("scope", sync.scope);
}

}  // namespace qev::format

// Sync declarations, always in the keyword form with all seven keys.
#include "qev/describe.hpp"
#include "qev/format/writers.hpp"

namespace qev::format {

void NodeWriters::operator()(const SyncDef& sync) const {
    // The keyword form needs a name; a nameless declaration comes only from a
    // nameless sub-heading of a "Sync" heading, and is written as one. Its key
    // lines are running text there: "key : value" where "key: value" would
    // read as a variable.
    const bool heading = sync.name.empty();
    if (heading) {
        f.line("##");
    } else {
        f.pair_line("sync", sync.name);
    }
    Indent sub(f);
    auto key = [&](std::string_view k, std::string_view v) {
        heading ? f.prose_pair_line(k, v) : f.pair_line(k, v);
    };
    // Every field after the name, under its key.
    for_each_field_index<SyncDef>([&]<std::size_t I>() {
        if constexpr (I > 0) key(field_at<SyncDef, I>.key, field_at<SyncDef, I>.get(sync));
    });
}

}  // namespace qev::format

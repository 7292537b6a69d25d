// Sync declarations, always in the keyword form with all seven keys.
#include <string>
#include <vector>

#include "qev/describe.hpp"
#include "qev/format/readback.hpp"
#include "qev/format/writers.hpp"

namespace qev::format {

namespace {

// A sub-heading line that reads back as a group of the given name, not
// taken for a lattice heading; the first of the spellings when none does.
// The group's gates and atoms do not reach the declaration, so a gate or an
// atom may open the quote or bar pair that keeps a comment mark of the name,
// and an atom's unpaired brace keeps a brace pair of the name from being
// read as a gate.
std::string sync_heading(std::string_view name) {
    std::vector<std::string> spellings;
    for (std::string_view level : {"## ", "### "})
        for (std::string_view guard : {"", "{\"} ", "{|} ", ":{\" ", ":{| "})
            spellings.push_back(std::string(level) + std::string(guard) + std::string(name));
    ReadBack read;
    for (const std::string& s : spellings) {
        const std::string_view lines[] = {s};
        const std::optional<Node> n = read.node(lines);
        const Group* g = n ? n->get<Group>() : nullptr;
        if (g && std::string_view(g->name) == name) return s;
    }
    return spellings.front();
}

}  // namespace

void NodeWriters::operator()(const SyncDef& sync) const {
    // The keyword form needs a name; a nameless declaration comes only from a
    // nameless sub-heading of a "Sync" heading, and is written as one. Its key
    // lines are running text there: "key : value" where "key: value" would
    // read as a variable.
    //
    // A name that the keyword line does not keep (a comment mark that a
    // quote of the heading's gate protected) comes only from a sub-heading
    // too: it goes back into one, behind a gate that opens a quote or a bar
    // pair (the gate does not reach the declaration).
    //
    // So does a value that holds a comment mark (the keyword form strips
    // comments from its key lines, the heading form keeps them): the heading
    // form holds it.
    const std::string_view values[] = {sync.class_, sync.source, sync.identity, sync.mode,
                                       sync.target, sync.schedule, sync.scope};
    bool comment_in_value = false;
    for (std::string_view v : values)
        comment_in_value = comment_in_value || (v.find("//") != std::string_view::npos && comment_cuts("k", v));
    const bool heading = sync.name.empty() || comment_in_value || comment_cuts("sync", sync.name);
    if (sync.name.empty()) {
        f.line("##");
    } else if (!heading) {
        f.pair_line("sync", sync.name);
    } else {
        f.line(sync_heading(sync.name));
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

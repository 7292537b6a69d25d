// The document index written as pretty JSON text.
#include "qev/index/doc_index_json.hpp"

namespace qev::index {

std::string to_json(const DocIndex& ix) {
    // Room for a typical entry each, so that the text is rarely moved while
    // it grows.
    const std::size_t entries = ix.groups.size() + ix.tasks.size() + ix.refs.size() +
                                ix.mods.size() + ix.flows.size() + ix.variables.entries.size() +
                                ix.file_scopes.size() + ix.policies.size();
    std::string out;
    out.reserve(256 + 160 * entries);
    json::PrettyWriter w(out);
    emit_index(ix, w);
    return out;
}

}  // namespace qev::index

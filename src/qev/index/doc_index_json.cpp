// The document index written as pretty JSON text.
#include "qev/index/doc_index_json.hpp"

namespace qev::index {

void to_json(const DocIndex& ix, OutputBuffer& out) {
    // Room for a typical entry each, so that the text is rarely moved while
    // it grows.
    const std::size_t entries = ix.groups.size() + ix.tasks.size() + ix.refs.size() +
                                ix.mods.size() + ix.flows.size() + ix.variables.entries.size() +
                                ix.file_scopes.size() + ix.policies.size();
    out.reserve(out.size() + 256 + 160 * entries);
    IndexJson(ix, out).value(ix);
}

std::string to_json(const DocIndex& ix) {
    OutputBuffer out;
    to_json(ix, out);
    return std::string(out.view());
}

}  // namespace qev::index

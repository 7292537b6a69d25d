#include "qev/parse/parser.hpp"

namespace qev::parse {

// Placeholder until this construct's parser is built.
std::optional<Node> ParseCtx::parse_sync() {
    return placeholder_prose(*this);
}

// Placeholder until this construct's parser is built.
Result<SyncDef, ParseError> parse_sync_def(Group group) {
    return SyncDef{group.name, {}, {}, {}, {}, {}, {}, {}};
}

}  // namespace qev::parse

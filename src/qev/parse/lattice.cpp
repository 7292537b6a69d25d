// Lattice blocks: the seven keyword parsers, the key-line rules that build a
// lattice node from a list of body nodes, and the reader of key lines.
#include "qev/parse/lattice_rules.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

// The value of a key line: `node` is Prose whose text starts with `key`. The
// value slices the prose text.
std::optional<Text> key_value(const Node& node, std::string_view key) {
    const Prose* p = node.get<Prose>();
    if (!p || !p->text.starts_with(key)) return std::nullopt;
    return Text::slice(trim(p->text.substr(key.size())));
}

// Consumes the keyword line and parses its body: the lines indented at least
// four columns deeper, at `body_depth`.
Nodes read_lattice_body(ParseCtx& ctx, unsigned body_depth) {
    const std::size_t indent = indentation(ctx.line());
    ++ctx.pos;
    return ctx.parse_block(indent + 4, body_depth);
}

}  // namespace

namespace lattice {

LatticeSchemaDef build_schema(Arena& arena, Nodes body) {
    LatticeSchemaDef def;
    Opt<Text> name;
    Text type;  // empty when not given
    bool required = false;
    // A pending field is complete once the next one starts; a type or flag
    // given before the first name applies to the first field.
    auto flush = [&] {
        if (!name) return;
        def.fields.push_back(arena, LatticeSchemaField{*name, type, required});
        type = Text();
        required = false;
    };
    std::size_t kept = 0;
    for (Node& n : body) {
        if (auto v = key_value(n, "name:")) {
            flush();
            name = *v;
        } else if (auto v = key_value(n, "type:")) {
            type = *v;
        } else if (auto v = key_value(n, "required:")) {
            required = *v == "true";
        } else {
            keep_node(body, kept, n);
        }
    }
    flush();
    def.children = kept_nodes(body, kept);
    return def;
}

LatticeFrontierDef build_frontier(Arena& arena, Nodes body) {
    LatticeFrontierDef def;
    std::size_t kept = 0;
    for (Node& n : body) {
        if (auto v = key_value(n, "expected_schema:")) {
            def.expected_schema = *v;
        } else if (auto v = key_value(n, "missing_field:")) {
            def.missing_fields.emplace_back(arena, *v);
        } else if (auto v = key_value(n, "strategy:")) {
            def.exploration_strategy.emplace_back(arena, *v);
        } else {
            keep_node(body, kept, n);
        }
    }
    def.children = kept_nodes(body, kept);
    return def;
}

LatticeValidatesDef build_validates(Arena& arena, Nodes body) {
    LatticeValidatesDef def;
    std::size_t kept = 0;
    for (Node& n : body) {
        std::optional<Text> artifact = key_value(n, "- artifact:");
        if (!artifact) artifact = key_value(n, "artifact:");
        if (artifact) {
            def.artifacts.push_back(arena, LatticeArtifactRef{*artifact, std::nullopt, {}});
            continue;
        }
        // "schema:" belongs to the latest artifact; before the first one it is
        // an ordinary line.
        if (!def.artifacts.empty()) {
            if (auto v = key_value(n, "schema:")) {
                def.artifacts.back().schema = *v;
                continue;
            }
        }
        keep_node(body, kept, n);
    }
    def.children = kept_nodes(body, kept);
    return def;
}

}  // namespace lattice

Node ParseCtx::parse_lattice_schema(unsigned) {
    return Node(arena, lattice::build_schema(arena, read_lattice_body(*this, 0)));
}

Node ParseCtx::parse_lattice_frontier(unsigned) {
    return Node(arena, lattice::build_frontier(arena, read_lattice_body(*this, 0)));
}

Node ParseCtx::parse_lattice_validates(unsigned) {
    return Node(arena, lattice::build_validates(arena, read_lattice_body(*this, 0)));
}

Node ParseCtx::parse_lattice_constraint(unsigned) {
    LatticeConstraintDef def;
    // The header text is the constraint type, its "//" comment included.
    std::string_view type = rest_after_keyword(trim(line()), "lattice_constraint:");
    if (!type.empty()) def.constraint_type = text(type);

    Nodes body = read_lattice_body(*this, 0);
    std::size_t kept = 0;
    for (Node& n : body) {
        if (auto v = key_value(n, "rule:")) {
            def.rule = *v;
        } else if (auto v = key_value(n, "applies_to:")) {
            def.applies_to = split_list_texts(arena, *v, ',');
        } else {
            keep_node(body, kept, n);
        }
    }
    def.children = kept_nodes(body, kept);
    return Node(arena, std::move(def));
}

Node ParseCtx::parse_pressure_effect(unsigned) {
    PressureEffectDef def;
    for (const Node& n : read_lattice_body(*this, 0)) {
        if (auto v = key_value(n, "dynamic:")) {
            def.dynamic = *v;
        } else if (auto v = key_value(n, "target:")) {
            def.target = *v;
        }
        // A pressure effect keeps no children.
    }
    return Node(arena, std::move(def));
}

Node ParseCtx::parse_unit_cell(unsigned depth) {
    return Node(arena, UnitCellDef{read_lattice_body(*this, depth + 1)});
}

Node ParseCtx::parse_symmetry(unsigned depth) {
    return Node(arena, SymmetryDef{read_lattice_body(*this, depth + 1)});
}

void read_key_lines(const Nodes& nodes, std::span<const std::string_view> keys,
                    std::optional<std::string_view>* values) {
    for (const Node& n : nodes) {
        const Prose* p = n.get<Prose>();
        if (!p) continue;
        auto kv = split_key_value(trim(p->text));
        if (!kv) continue;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (kv->first == keys[k]) values[k] = kv->second;  // the last line wins
    }
}
}  // namespace qev::parse

// Lattice blocks: the seven keyword parsers, the key-line rules that build a
// lattice node from a list of body nodes, and the field map of key lines.
#include "qev/parse/lattice_rules.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

// The value of a key line: `node` is Prose whose text starts with `key`.
std::optional<std::string_view> key_value(const Node& node, std::string_view key) {
    const Prose* p = node.get<Prose>();
    if (!p || !std::string_view(p->text).starts_with(key)) return std::nullopt;
    return trim(std::string_view(p->text).substr(key.size()));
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

LatticeSchemaDef build_schema(Nodes body) {
    LatticeSchemaDef def;
    Opt<Text> name;
    Opt<Text> type;
    bool required = false;
    // A pending field is complete once the next one starts; a type or flag
    // given before the first name applies to the first field.
    auto flush = [&] {
        if (!name) return;
        def.fields.push_back(LatticeSchemaField{std::move(*name), type.value_or(Text()), required});
        type.reset();
        required = false;
    };
    std::size_t kept = 0;
    for (Node& n : body) {
        if (auto v = key_value(n, "name:")) {
            flush();
            name = Text(*v);
        } else if (auto v = key_value(n, "type:")) {
            type = Text(*v);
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

LatticeFrontierDef build_frontier(Nodes body) {
    LatticeFrontierDef def;
    std::size_t kept = 0;
    for (Node& n : body) {
        if (auto v = key_value(n, "expected_schema:")) {
            def.expected_schema = Text(*v);
        } else if (auto v = key_value(n, "missing_field:")) {
            def.missing_fields.emplace_back(*v);
        } else if (auto v = key_value(n, "strategy:")) {
            def.exploration_strategy.emplace_back(*v);
        } else {
            keep_node(body, kept, n);
        }
    }
    def.children = kept_nodes(body, kept);
    return def;
}

LatticeValidatesDef build_validates(Nodes body) {
    LatticeValidatesDef def;
    std::size_t kept = 0;
    for (Node& n : body) {
        std::optional<std::string_view> artifact = key_value(n, "- artifact:");
        if (!artifact) artifact = key_value(n, "artifact:");
        if (artifact) {
            def.artifacts.push_back(LatticeArtifactRef{Text(*artifact), std::nullopt, {}});
            continue;
        }
        // "schema:" belongs to the latest artifact; before the first one it is
        // an ordinary line.
        if (!def.artifacts.empty()) {
            if (auto v = key_value(n, "schema:")) {
                def.artifacts.back().schema = Text(*v);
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
    return Node(lattice::build_schema(read_lattice_body(*this, 0)));
}

Node ParseCtx::parse_lattice_frontier(unsigned) {
    return Node(lattice::build_frontier(read_lattice_body(*this, 0)));
}

Node ParseCtx::parse_lattice_validates(unsigned) {
    return Node(lattice::build_validates(read_lattice_body(*this, 0)));
}

Node ParseCtx::parse_lattice_constraint(unsigned) {
    LatticeConstraintDef def;
    // The header text is the constraint type, its "//" comment included.
    std::string_view type = rest_after_keyword(trim(line()), "lattice_constraint:");
    if (!type.empty()) def.constraint_type = Text(type);

    Nodes body = read_lattice_body(*this, 0);
    std::size_t kept = 0;
    for (Node& n : body) {
        if (auto v = key_value(n, "rule:")) {
            def.rule = Text(*v);
        } else if (auto v = key_value(n, "applies_to:")) {
            def.applies_to = split_list_texts(*v, ',');
        } else {
            keep_node(body, kept, n);
        }
    }
    def.children = kept_nodes(body, kept);
    return Node(std::move(def));
}

Node ParseCtx::parse_pressure_effect(unsigned) {
    PressureEffectDef def;
    for (const Node& n : read_lattice_body(*this, 0)) {
        if (auto v = key_value(n, "dynamic:")) {
            def.dynamic = Text(*v);
        } else if (auto v = key_value(n, "target:")) {
            def.target = Text(*v);
        }
        // A pressure effect keeps no children.
    }
    return Node(std::move(def));
}

Node ParseCtx::parse_unit_cell(unsigned depth) {
    return Node(UnitCellDef{read_lattice_body(*this, depth + 1)});
}

Node ParseCtx::parse_symmetry(unsigned depth) {
    return Node(SymmetryDef{read_lattice_body(*this, depth + 1)});
}

std::unordered_map<std::string, std::string> extract_lattice_fields(const Nodes& nodes) {
    std::unordered_map<std::string, std::string> fields;
    for (const Node& n : nodes) {
        const Prose* p = n.get<Prose>();
        if (!p) continue;
        if (auto kv = split_key_value(trim(p->text)))
            fields.insert_or_assign(std::string(kv->first), std::string(kv->second));  // last wins
    }
    return fields;
}

}  // namespace qev::parse

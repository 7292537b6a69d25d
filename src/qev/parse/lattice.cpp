// Lattice blocks: the seven keyword parsers, the key-line rules that build a
// lattice node from a list of body nodes, and the reader of key lines.
#include "qev/parse/canonicalize.hpp"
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
    const std::size_t indent = ctx.line_indent();
    ++ctx.pos;
    return ctx.parse_block(indent + 4, body_depth);
}

// Readers of the key lines of a lattice body, handed its nodes in order (by
// the block reader, or over a heading's children): each key line is dropped,
// every other node kept as a child. The records' lists gather here and move
// once into lists of their exact size.
class SchemaReader {
public:
    Route operator()(Node& n) {
        if (auto v = key_value(n, "name:")) {
            flush();
            name_ = *v;
        } else if (auto v = key_value(n, "type:")) {
            type_ = *v;
        } else if (auto v = key_value(n, "required:")) {
            required_ = *v == "true";
        } else {
            return Route::Keep;
        }
        return Route::Dropped;
    }
    LatticeSchemaDef finish(Arena& arena, Nodes children) {
        flush();
        return LatticeSchemaDef{exact_list(arena, fields_), std::move(children)};
    }

private:
    // A pending field is complete once the next one starts; a type or flag
    // given before the first name applies to the first field.
    void flush() {
        if (!name_) return;
        fields_.push_back(LatticeSchemaField{*name_, type_, required_});
        type_ = Text();
        required_ = false;
    }
    Scratch<LatticeSchemaField> fields_;
    Opt<Text> name_;
    Text type_;  // empty when not given
    bool required_ = false;
};

class FrontierReader {
public:
    Route operator()(Node& n) {
        if (auto v = key_value(n, "expected_schema:")) {
            expected_ = *v;
        } else if (auto v = key_value(n, "missing_field:")) {
            missing_.push_back(*v);
        } else if (auto v = key_value(n, "strategy:")) {
            strategy_.push_back(*v);
        } else {
            return Route::Keep;
        }
        return Route::Dropped;
    }
    LatticeFrontierDef finish(Arena& arena, Nodes children) {
        return LatticeFrontierDef{expected_, exact_list(arena, missing_), exact_list(arena, strategy_),
                                  std::move(children)};
    }

private:
    Opt<Text> expected_;
    Scratch<Text> missing_, strategy_;
};

class ValidatesReader {
public:
    Route operator()(Node& n) {
        std::optional<Text> artifact = key_value(n, "- artifact:");
        if (!artifact) artifact = key_value(n, "artifact:");
        if (artifact) {
            artifacts_.push_back(LatticeArtifactRef{*artifact, std::nullopt, {}});
            return Route::Dropped;
        }
        // "schema:" belongs to the latest artifact; before the first one it is
        // an ordinary line.
        if (!artifacts_.empty()) {
            if (auto v = key_value(n, "schema:")) {
                artifacts_.back().schema = *v;
                return Route::Dropped;
            }
        }
        return Route::Keep;
    }
    LatticeValidatesDef finish(Arena& arena, Nodes children) {
        return LatticeValidatesDef{exact_list(arena, artifacts_), std::move(children)};
    }

private:
    Scratch<LatticeArtifactRef> artifacts_;
};

// Runs `reader` over a finished node list, keeping its kept nodes in place.
template <class Reader>
auto read_list(Arena& arena, Reader reader, Nodes body) {
    std::size_t kept = 0;
    for (Node& n : body)
        if (reader(n) == Route::Keep) keep_node(body, kept, n);
    return reader.finish(arena, kept_nodes(body, kept));
}

// Reads the keyword line's body (see read_lattice_body) through `reader`.
template <class Reader>
auto read_body(ParseCtx& ctx, Reader reader) {
    const std::size_t indent = ctx.line_indent();
    ++ctx.pos;
    Nodes children = ctx.parse_block(indent + 4, 0, reader);
    return reader.finish(ctx.arena, std::move(children));
}

}  // namespace

namespace lattice {

LatticeSchemaDef build_schema(Arena& arena, Nodes body) {
    return read_list(arena, SchemaReader(), std::move(body));
}

LatticeFrontierDef build_frontier(Arena& arena, Nodes body) {
    return read_list(arena, FrontierReader(), std::move(body));
}

LatticeValidatesDef build_validates(Arena& arena, Nodes body) {
    return read_list(arena, ValidatesReader(), std::move(body));
}

}  // namespace lattice

Node ParseCtx::parse_lattice_schema(unsigned) {
    return Node(arena, read_body(*this, SchemaReader()));
}

Node ParseCtx::parse_lattice_frontier(unsigned) {
    return Node(arena, read_body(*this, FrontierReader()));
}

Node ParseCtx::parse_lattice_validates(unsigned) {
    return Node(arena, read_body(*this, ValidatesReader()));
}

Node ParseCtx::parse_lattice_constraint(unsigned) {
    LatticeConstraintDef def;
    // The header text is the constraint type, its "//" comment included.
    std::string_view type = rest_after_keyword(trim(line()), "lattice_constraint:");
    if (!type.empty()) def.constraint_type = text(type);

    auto key_line = [&](Node& n) {
        if (auto v = key_value(n, "rule:")) {
            def.rule = *v;
        } else if (auto v = key_value(n, "applies_to:")) {
            def.applies_to = split_list_texts(arena, *v, ',');
        } else {
            return Route::Keep;
        }
        return Route::Dropped;
    };
    const std::size_t indent = line_indent();
    ++pos;
    def.children = parse_block(indent + 4, 0, key_line);
    return Node(arena, std::move(def));
}

Node ParseCtx::parse_pressure_effect(unsigned) {
    PressureEffectDef def;
    // A pressure effect keeps no children.
    auto key_line = [&](Node& n) {
        if (auto v = key_value(n, "dynamic:")) {
            def.dynamic = *v;
        } else if (auto v = key_value(n, "target:")) {
            def.target = *v;
        }
        return Route::Dropped;
    };
    const std::size_t indent = line_indent();
    ++pos;
    parse_block(indent + 4, 0, key_line);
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

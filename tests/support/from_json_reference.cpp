// The reference mapping of the JSON import over a held value. It recurses
// into nested arrays only (an object under a key is mapped in one step, its
// members becoming fields); the reader bounds the nesting to 127 levels, so
// the recursion is bounded too.
#include "from_json_reference.hpp"

#include <cstdint>
#include <limits>
#include <utility>

#include "qev/json/writer.hpp"
#include "json_text.hpp"

namespace qev::convert {

namespace {

using json::Value;
using Kind = json::Value::Kind;

// Appends `v` as compact JSON text (members in the order the value holds
// them, which is key order).
void append_compact(std::string& out, const Value& v) {
    json::CompactWriter w(out);
    json::emit(v, w);
}

void append_primitive(std::string& out, const Value& v) {
    switch (v.kind()) {
        case Kind::kNull: out.append("nil"); return;
        case Kind::kBool: out.append(v.boolean() ? "true" : "false"); return;
        case Kind::kUint: json::write_uint(out, v.uint64()); return;
        case Kind::kInt: json::write_int(out, v.int64()); return;
        case Kind::kDouble: json::write_double(out, v.number()); return;
        case Kind::kString: out.append(v.string()); return;
        case Kind::kArray:
        case Kind::kObject: append_compact(out, v); return;
    }
}

// Builds the nodes in one arena, every text copied there.
class NodeMaker {
public:
    explicit NodeMaker(Arena& arena) : arena_(arena) {}

    void append_nodes(const Value& v, Nodes& out);
    Node make_define(std::string_view key, const Value::Object& members);

private:
    Text text(std::string_view s) { return Text::copy(arena_, s); }

    // The default of a field holding `v`.
    FieldDefault field_default(const Value& v) {
        FieldDefault d;
        switch (v.kind()) {
            case Kind::kNull: d.v.emplace<FieldDefault::Nil>(); break;
            case Kind::kBool: d.v.emplace<FieldDefault::Bool>(v.boolean()); break;
            case Kind::kUint:
                // Integers beyond the signed range become the nearest double.
                if (v.uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    d.v.emplace<FieldDefault::Int>(static_cast<std::int64_t>(v.uint64()));
                else
                    d.v.emplace<FieldDefault::Float>(static_cast<double>(v.uint64()));
                break;
            case Kind::kInt: d.v.emplace<FieldDefault::Int>(v.int64()); break;
            case Kind::kDouble: d.v.emplace<FieldDefault::Float>(v.number()); break;
            case Kind::kString: d.v.emplace<FieldDefault::Str>(text(v.string())); break;
            // The elements of an array are dropped.
            case Kind::kArray: d.v.emplace<FieldDefault::List>(); break;
            case Kind::kObject:
                scratch_.clear();
                append_compact(scratch_, v);
                d.v.emplace<FieldDefault::Str>(Text::copy(arena_, scratch_));
                break;
        }
        return d;
    }

    // A Prose node of "{key}: {text}", the text appended by `value_text`.
    template <class F>
    Node make_member_prose(std::string_view key, F&& value_text) {
        scratch_.assign(key);
        scratch_.append(": ");
        value_text(scratch_);
        Prose p;
        p.text = Text::copy(arena_, scratch_);
        return Node(arena_, std::move(p));
    }

    Arena& arena_;
    std::string scratch_;  // the text of the node being made
};

Node NodeMaker::make_define(std::string_view key, const Value::Object& members) {
    Define def;
    def.entity = text(key);
    def.fields.reserve(arena_, members.size());
    for (const json::Member& m : members) {
        FieldDef& f = def.fields.emplace_back(arena_);
        f.name = text(m.key);
        f.default_ = field_default(m.value);
    }
    return Node(arena_, std::move(def));
}

void NodeMaker::append_nodes(const Value& v, Nodes& out) {
    switch (v.kind()) {
        case Kind::kArray:
            for (const Value& e : v.array()) append_nodes(e, out);
            return;
        case Kind::kObject:
            for (const json::Member& m : v.object()) {
                const std::string_view k = m.key;
                const Value& x = m.value;
                if (x.kind() == Kind::kObject) {
                    out.push_back(arena_, make_define(k, x.object()));
                } else if (x.kind() == Kind::kArray) {
                    // Elements in JSON form: a string keeps its quotes here.
                    for (const Value& e : x.array()) {
                        if (e.kind() == Kind::kObject)
                            out.push_back(arena_, make_define(k, e.object()));
                        else
                            out.push_back(arena_, make_member_prose(k, [&](std::string& s) { append_compact(s, e); }));
                    }
                } else {
                    out.push_back(arena_, make_member_prose(k, [&](std::string& s) { append_primitive(s, x); }));
                }
            }
            return;
        case Kind::kString: {
            Prose p;
            p.text = text(v.string());
            out.emplace_back(arena_, arena_, std::move(p));
            return;
        }
        case Kind::kNull:
        case Kind::kBool:
        case Kind::kUint:
        case Kind::kInt:
        case Kind::kDouble: {
            scratch_.clear();
            append_primitive(scratch_, v);
            Prose p;
            p.text = Text::copy(arena_, scratch_);
            out.emplace_back(arena_, arena_, std::move(p));
            return;
        }
    }
}

}  // namespace

Result<Nodes, ConvertError> json_value_to_nodes(Arena& arena, const Value& value) {
    Nodes nodes;
    NodeMaker(arena).append_nodes(value, nodes);
    return nodes;
}

Result<Node, ConvertError> json_object_to_define(Arena& arena, std::string_view key, const Value& value) {
    if (value.kind() != Kind::kObject)
        return Err{ConvertError::json("expected object for entity " + std::string(key))};
    return NodeMaker(arena).make_define(key, value.object());
}

std::string json_primitive_to_string(const Value& value) {
    std::string out;
    append_primitive(out, value);
    return out;
}

}  // namespace qev::convert

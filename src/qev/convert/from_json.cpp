// JSON import: the read through the JSON syntax layer into a json::Value,
// then the mapping of that value to Define and Prose nodes.
//
// The mapping recurses into nested arrays only (an object under a key is
// mapped in one step, its members becoming fields); the reader bounds the
// nesting to 127 levels, so the recursion is bounded too.
#include "qev/convert/from_json.hpp"

#include <cstdint>
#include <limits>
#include <memory_resource>
#include <utility>

#include "qev/json/reader.hpp"
#include "qev/json/writer.hpp"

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

// The default of a field holding `v`. `scratch` is a reused buffer.
FieldDefault field_default(const Value& v, std::string& scratch) {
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
        case Kind::kString: d.v.emplace<FieldDefault::Str>(v.string()); break;
        // The elements of an array are dropped.
        case Kind::kArray: d.v.emplace<FieldDefault::List>(); break;
        case Kind::kObject:
            scratch.clear();
            append_compact(scratch, v);
            d.v.emplace<FieldDefault::Str>(std::string_view(scratch));
            break;
    }
    return d;
}

Node make_define(std::string_view key, const Value::Object& members, std::string& scratch) {
    Define def;
    def.entity = key;
    def.fields.reserve(members.size());
    for (const json::Member& m : members) {
        FieldDef& f = def.fields.emplace_back();
        f.name = m.key.view();
        f.default_ = field_default(m.value, scratch);
    }
    return Node(std::move(def));
}

// A Prose node of "{key}: {text}", the text appended by `value_text`.
template <class F>
Node make_member_prose(std::string_view key, std::string& scratch, F&& value_text) {
    scratch.assign(key);
    scratch.append(": ");
    value_text(scratch);
    Prose p;
    p.text = std::string_view(scratch);
    return Node(std::move(p));
}

void append_nodes(const Value& v, Nodes& out, std::string& scratch) {
    switch (v.kind()) {
        case Kind::kArray:
            for (const Value& e : v.array()) append_nodes(e, out, scratch);
            return;
        case Kind::kObject:
            for (const json::Member& m : v.object()) {
                const std::string_view k = m.key.view();
                const Value& x = m.value;
                if (x.kind() == Kind::kObject) {
                    out.push_back(make_define(k, x.object(), scratch));
                } else if (x.kind() == Kind::kArray) {
                    // Elements in JSON form: a string keeps its quotes here.
                    for (const Value& e : x.array()) {
                        if (e.kind() == Kind::kObject)
                            out.push_back(make_define(k, e.object(), scratch));
                        else
                            out.push_back(make_member_prose(
                                k, scratch, [&](std::string& s) { append_compact(s, e); }));
                    }
                } else {
                    out.push_back(make_member_prose(
                        k, scratch, [&](std::string& s) { append_primitive(s, x); }));
                }
            }
            return;
        case Kind::kNull:
        case Kind::kBool:
        case Kind::kUint:
        case Kind::kInt:
        case Kind::kDouble:
        case Kind::kString: {
            scratch.clear();
            append_primitive(scratch, v);
            Prose p;
            p.text = std::string_view(scratch);
            out.emplace_back(std::move(p));
            return;
        }
    }
}

}  // namespace

Result<Document, ConvertError> from_json(std::string_view json) {
    // The value lives only for this call: its containers and its escaped
    // strings go to one arena released at the end, the other strings borrow
    // from `json`.
    std::pmr::monotonic_buffer_resource arena;
    json::ValueBuilder builder(json::ValueBuilder::Keys::kSorted, json::ValueBuilder::Strings::kBorrow,
                               &arena);
    json::Reader reader(json);
    const json::Status status = reader.parse(builder);
    if (!status.ok()) return Err{ConvertError::json(json::read_error(json, status).display())};
    const Value value = builder.take();

    Document doc;
    DocScope scope(doc);
    std::string scratch;
    append_nodes(value, doc.nodes, scratch);
    return doc;
}

Result<Nodes, ConvertError> json_value_to_nodes(const Value& value) {
    Nodes nodes;
    std::string scratch;
    append_nodes(value, nodes, scratch);
    return nodes;
}

Result<Node, ConvertError> json_object_to_define(std::string_view key, const Value& value) {
    if (value.kind() != Kind::kObject)
        return Err{ConvertError::json("expected object for entity " + std::string(key))};
    std::string scratch;
    return make_define(key, value.object(), scratch);
}

std::string json_primitive_to_string(const Value& value) {
    std::string out;
    append_primitive(out, value);
    return out;
}

}  // namespace qev::convert

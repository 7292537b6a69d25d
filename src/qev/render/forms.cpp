// Field declarations (the body lines of define and form blocks) and the
// template of form blocks.
#include "qev/render/templates.hpp"

#include <cmath>

namespace qev::render {

// Puts "name: default" (or "name(s): ..." for a plural field) into a line already begun; the
// define and form templates wrap each call in begin_line and end_line.
void render_field_def(const FieldDef& field, Output& out) {
    out.put(field.name);
    if (field.plural) out.put("(s)");
    out.put(": ");
    const auto& v = field.default_.v;
    // The variant index is cast to FieldDefault::Index and each case reads with std::get at that
    // index, so the enum must follow the order of the variant's alternatives.
    switch (static_cast<FieldDefault::Index>(v.index())) {
        case FieldDefault::Str:
            out.put("\"", std::get<FieldDefault::Str>(v), "\"");
            break;
        case FieldDefault::Int:
            out.put_signed(std::get<FieldDefault::Int>(v));
            break;
        case FieldDefault::Float: {
            const double d = std::get<FieldDefault::Float>(v);
            // For 2.5, d differs from trunc(d), so nothing follows the digits; for 1e19, which is
            // past 2^63, no ".0" is added either.
            out.put_double(d);
            // Integral digits inside the range of 64 bits read back as an
            // integer: a fraction keeps the value a float.
            if (d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63) out.put(".0");
            break;
        }
        case FieldDefault::Bool:
            out.put(std::get<FieldDefault::Bool>(v) ? "true" : "false");
            break;
        case FieldDefault::Atom:
            out.put(":", std::get<FieldDefault::Atom>(v));
            break;
        case FieldDefault::Enum:
            render_colon_list(std::get<FieldDefault::Enum>(v), "/", out);
            break;
        case FieldDefault::Ref:
            out.put("@", std::get<FieldDefault::Ref>(v));
            break;
        // Whatever the List alternative holds, the line shows only "[]".
        case FieldDefault::List:
            out.put("[]");
            break;
        case FieldDefault::Timestamp:
            out.put("|", std::get<FieldDefault::Timestamp>(v), "|");
            break;
        case FieldDefault::Nil:
            out.put("nil");
            break;
        // The sign comes from put_signed, so -1 goes out as "~-1".
        case FieldDefault::Trit:
            out.put("~");
            out.put_signed(std::get<FieldDefault::Trit>(v));
            break;
    }
}

// Body lines stand one step in, in a fixed order: schema version, layout, pages, the three storage
// keys, projections, then fields. An absent optional key writes no line, and an empty line follows
// the body.
void NodeTemplates::operator()(const FormDef& f) const {
    out.begin_line();
    put_keyword("form:", f.name, out, "install");
    out.end_line();
    {
        Indent body(out);
        if (f.schema_version) out.unsigned_line("schema_version: ", *f.schema_version);
        if (f.ui_layout) out.line("ui_layout: \"", *f.ui_layout, "\"");
        for (const Text& page : f.ui_pages) out.line("ui_page: \"", page, "\"");
        if (f.storage.canonical) out.line("storage_canonical: \"", *f.storage.canonical, "\"");
        if (f.storage.entity) out.line("storage_entity: \"", *f.storage.entity, "\"");
        if (f.storage.duckdb) out.line("storage_duckdb: \"", *f.storage.duckdb, "\"");
        // The key joins "projection_" and the target: a target "search" gives projection_search:
        // followed by the quoted mapping.
        for (const FormProjectionDef& p : f.projections)
            out.line("projection_", p.target, ": \"", p.mapping, "\"");
        for (const FieldDef& field : f.fields) {
            out.begin_line();
            render_field_def(field, out);
            out.end_line();
        }
    }
    out.empty_line();
}

}  // namespace qev::render

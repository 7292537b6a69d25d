// Field declarations (the body lines of define and form blocks) and form
// blocks.
#include "qev/format/writers.hpp"
#include "qev/text/number.hpp"

namespace qev::format {

void append_field_def(std::string& out, const FieldDef& field) {
    out.append(std::string_view(field.name));
    if (field.plural) out += 's';
    out += ": ";
    const auto& v = field.default_.v;
    switch (v.index()) {
        case FieldDefault::Str:
            out += '"';
            out.append(std::string_view(std::get<FieldDefault::Str>(v)));
            out += '"';
            break;
        case FieldDefault::Int:
            append_int(out, std::get<FieldDefault::Int>(v));
            break;
        case FieldDefault::Float:
            text::append_double(out, std::get<FieldDefault::Float>(v));
            break;
        case FieldDefault::Bool:
            out += std::get<FieldDefault::Bool>(v) ? "true" : "false";
            break;
        case FieldDefault::Atom:
            out += ':';
            out.append(std::string_view(std::get<FieldDefault::Atom>(v)));
            break;
        case FieldDefault::Enum: {
            out += '[';
            bool first = true;
            for (const Text& item : std::get<FieldDefault::Enum>(v)) {
                if (!first) out += " | ";
                out += ':';
                out.append(std::string_view(item));
                first = false;
            }
            out += ']';
            break;
        }
        case FieldDefault::Ref:
            out += '@';
            out.append(std::string_view(std::get<FieldDefault::Ref>(v)));
            break;
        case FieldDefault::List:
            out += "[]";
            break;
        case FieldDefault::Timestamp:
            out += "timestamp(";
            out.append(std::string_view(std::get<FieldDefault::Timestamp>(v)));
            out += ')';
            break;
        case FieldDefault::Nil:
            out += "nil";
            break;
        case FieldDefault::Trit:
            out += '~';
            append_int(out, std::get<FieldDefault::Trit>(v));
            break;
    }
}

std::string format_field_def(const FieldDef& field) {
    std::string out;
    append_field_def(out, field);
    return out;
}

void NodeWriters::operator()(const FormDef& form) const {
    f.pair_line("form", form.name);
    Indent sub(f);
    if (form.schema_version) {
        std::string& out = f.begin_line();
        out += "schema_version: ";
        append_uint(out, *form.schema_version);
        f.end_line();
    }
    f.opt_pair_line("ui_layout", form.ui_layout);
    for (const Text& page : form.ui_pages) f.pair_line("ui_page", page);
    f.opt_pair_line("storage_canonical", form.storage.canonical);
    f.opt_pair_line("storage_entity", form.storage.entity);
    f.opt_pair_line("storage_duckdb", form.storage.duckdb);
    for (const FormProjectionDef& p : form.projections) {
        std::string& out = f.begin_line();
        out += "projection_";
        out.append(std::string_view(p.target));
        out += ": ";
        out.append(std::string_view(p.mapping));
        f.end_line();
    }
    for (const FieldDef& field : form.fields) {
        append_field_def(f.begin_line(), field);
        f.end_line();
    }
}

}  // namespace qev::format

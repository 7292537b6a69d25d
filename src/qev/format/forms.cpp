// Field declarations (the body lines of define and form blocks) and form
// blocks.
#include "qev/format/writers.hpp"
#include "qev/text/number.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

void append_field_def(text::OutText& out, const FieldDef& field) {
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

namespace {

// "key: value". The parser trims a form value and then takes one pair of
// enclosing double quotes off it: a value with white space at either end, or
// enclosed in double quotes itself, goes back between double quotes.
void form_value_line(Formatter& f, std::string_view key, std::string_view value) {
    const bool quote = unicode::trim(value).size() != value.size() ||
                       (value.size() >= 2 && value.front() == '"' && value.back() == '"');
    text::OutText& out = f.begin_line();
    out.append(key);
    out += ": ";
    if (quote) out += '"';
    out.append(value);
    if (quote) out += '"';
    f.end_line();
}

void opt_form_value_line(Formatter& f, std::string_view key, const Opt<Text>& value) {
    if (value) form_value_line(f, key, *value);
}

}  // namespace

void NodeWriters::operator()(const FormDef& form) const {
    f.pair_line("form", form.name);
    Indent sub(f);
    if (form.schema_version) {
        text::OutText& out = f.begin_line();
        out += "schema_version: ";
        append_uint(out, *form.schema_version);
        f.end_line();
    }
    opt_form_value_line(f, "ui_layout", form.ui_layout);
    for (const Text& page : form.ui_pages) form_value_line(f, "ui_page", page);
    opt_form_value_line(f, "storage_canonical", form.storage.canonical);
    opt_form_value_line(f, "storage_entity", form.storage.entity);
    opt_form_value_line(f, "storage_duckdb", form.storage.duckdb);
    for (const FormProjectionDef& p : form.projections)
        form_value_line(f, "projection_" + std::string(std::string_view(p.target)), p.mapping);
    for (const FieldDef& field : form.fields) {
        append_field_def(f.begin_line(), field);
        f.end_line();
    }
}

}  // namespace qev::format

// Field declarations (the body lines of define and form blocks) and form
// blocks.
#include <cmath>

#include "qev/format/writers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/text/number.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

void append_field_def(text::OutText& out, const FieldDef& field) {
    // The parser marks a plural by "(s)" anywhere in the name, and trims the
    // name before it takes the mark out: a name that starts with white space
    // keeps it behind a mark in front.
    const std::string_view name = field.name;
    const bool mark_first = field.plural && unicode::leading_white_space(name) > 0;
    if (mark_first) out += "(s)";
    out.append(name);
    if (field.plural && (!mark_first || unicode::trimmed_end(name) != name.size())) out += "(s)";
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
        case FieldDefault::Float: {
            // An integral value inside the range of 64-bit integers would
            // read back as an integer: it keeps a fraction of zero.
            const double d = std::get<FieldDefault::Float>(v);
            text::append_double(out, d);
            if (d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63) out += ".0";
            break;
        }
        case FieldDefault::Bool:
            out += std::get<FieldDefault::Bool>(v) ? "true" : "false";
            break;
        case FieldDefault::Atom:
            out += ':';
            out.append(std::string_view(std::get<FieldDefault::Atom>(v)));
            break;
        case FieldDefault::Enum: {
            // ":a/:b", the parser's form; an empty item is ":" alone. Fewer
            // than two items have no such form (one item reads as an atom).
            const Vec<Text>& items = std::get<FieldDefault::Enum>(v);
            const bool slashed = items.size() >= 2;
            if (!slashed) out += '[';
            bool first = true;
            for (const Text& item : items) {
                if (!first) out += slashed ? "/" : " | ";
                out += ':';
                out.append(std::string_view(item));
                first = false;
            }
            if (!slashed) out += ']';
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
            out += '|';
            out.append(std::string_view(std::get<FieldDefault::Timestamp>(v)));
            out += '|';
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
//
// A comment mark in the value is kept by the quotes, or else by a quote or
// bar of the value itself: the value goes bare or quoted, whichever the
// parser reads back whole.
void form_value_line(Formatter& f, std::string_view key, std::string_view value) {
    bool quote = unicode::trim(value).size() != value.size() ||
                 (value.size() >= 2 && value.front() == '"' && value.back() == '"');
    if (value.find("//") != std::string_view::npos) {
        std::string quoted = "\"";
        quoted += value;
        quoted += '"';
        auto reads_back = [&](std::string_view written) {
            return !comment_cuts(key, written) && parse::parse_form_text(written) == value;
        };
        if (!reads_back(quote ? std::string_view(quoted) : value) && reads_back(quote ? value : std::string_view(quoted)))
            quote = !quote;
    }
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

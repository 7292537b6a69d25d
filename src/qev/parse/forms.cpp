// Field declarations (the body lines of define and form blocks) and form
// blocks.
#include <cstring>
#include <utility>

#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {


namespace {

// Requires at least two bytes, so a lone quote or bar is not read as an empty enclosed value and
// falls through to the later forms.
bool enclosed_in(std::string_view v, char mark) {
    return v.size() >= 2 && v.front() == mark && v.back() == mark;
}

// The default of a field value; the first matching form wins. Its texts
// slice `v`.
FieldDefault read_default(Arena& arena, Text v) {
    FieldDefault d;
    // The order of the tests decides overlapping cases: ":a/:b" must reach the enum test before
    // the plain-atom test, which would otherwise take it as the atom "a/:b".
    if (v == "[]") {
        d.v.emplace<FieldDefault::List>();
    } else if (v == "nil") {
        d.v.emplace<FieldDefault::Nil>();
    } else if (v == "true" || v == "false") {
        d.v.emplace<FieldDefault::Bool>(v == "true");
    } else if (enclosed_in(v, '"')) {
        d.v.emplace<FieldDefault::Str>(v.substr(1, v.size() - 2));
    } else if (v.starts_with('@')) {
        d.v.emplace<FieldDefault::Ref>(v.substr(1));
    } else if (enclosed_in(v, '|')) {
        d.v.emplace<FieldDefault::Timestamp>(v.substr(1, v.size() - 2));
    } else if (v.starts_with(':') && v.find('/') != std::string_view::npos) {
        // Empty items stay; quotes are not touched.
        Vec<Text> items;
        // Splits at every '/', then trims each item and strips its leading colons. For example,
        // ":low/ :high" gives "low" and "high", and ":a//b" gives "a", "" and "b".
        std::size_t start = 0;
        while (true) {
            std::size_t at = v.find('/', start);
            // When no '/' remains, the length is npos, so the last item runs to the end of `v`.
            std::string_view item =
                trim(v.substr(start, at == std::string_view::npos ? at : at - start));
            while (item.starts_with(':')) item.remove_prefix(1);
            items.emplace_back(arena, Text::slice(item));
            if (at == std::string_view::npos) break;
            start = at + 1;
        }
        d.v.emplace<FieldDefault::Enum>(std::move(items));
    } else if (v.starts_with(':')) {
        d.v.emplace<FieldDefault::Atom>(v.substr(1));
    } else if (auto i = numbers::read_i64(v)) {
        d.v.emplace<FieldDefault::Int>(*i);
    } else if (auto f = numbers::read_f64(v)) {
        d.v.emplace<FieldDefault::Float>(*f);
    } else {
        d.v.emplace<FieldDefault::Str>(v);
    }
    return d;
}

}  // namespace

namespace {

// The field declaration of a line that the document owns: its texts slice
// the line, but for a name with "(s)" cut out, written once into the arena.
std::optional<FieldDef> read_field_def(Arena& arena, Text line) {
    constexpr std::string_view kPlural = "(s)";
    // Only the first colon splits the line, so a value that holds colons stays whole: "at: 12:30"
    // gives the name "at" and the default text "12:30".
    const std::size_t colon = scan::find_byte(line, ':');
    if (colon == line.size()) return std::nullopt;
    const Text name = Text::slice(trim(line.substr(0, colon)));
    FieldDef def;
    // The byte search for '(' is the cheap test; the substring search for "(s)" only runs when a
    // parenthesis is present.
    def.plural = scan::find_byte(name, '(') < name.size() && name.find(kPlural) != std::string_view::npos;
    def.name = name;
    if (def.plural) {
        // Cut in one left-to-right pass: first the size, then the copy.
        std::size_t bytes = name.size();
        for (std::size_t at = 0; (at = name.find(kPlural, at)) != std::string_view::npos;
             at += kPlural.size())
            bytes -= kPlural.size();
        char* const out = arena.allocate_array<char>(bytes);
        char* o = out;
        std::size_t start = 0;
        for (std::size_t at; (at = name.find(kPlural, start)) != std::string_view::npos;
             start = at + kPlural.size()) {
            std::memcpy(o, name.data() + start, at - start);
            o += at - start;
        }
        // Copies the tail that follows the last "(s)", or the whole name when it ends with one.
        std::memcpy(o, name.data() + start, name.size() - start);
        def.name = Text::slice({out, bytes});
    }
    def.default_ = read_default(arena, Text::slice(trim(line.substr(colon + 1))));
    return def;
}

}  // namespace

std::optional<FieldDef> parse_field_def(ParseCtx& ctx, std::string_view line) {
    return read_field_def(ctx.arena, ctx.text(line));
}

std::string_view parse_form_text(std::string_view value) {
    std::string_view v = trim(value);
    if (enclosed_in(v, '"')) v = v.substr(1, v.size() - 2);
    return v;
}

// At the end of input this returns an empty form without reading anything. Otherwise the name
// comes from the header line, and body lines are read until the block ends.
Node ParseCtx::parse_form() {
    FormDef form;
    if (at_end()) return Node(arena, std::move(form));
    form.name = text(rest_after_keyword(line_code(), "form:"));
    const auto fields = lend<FieldDef>();  // gathered, then kept at their exact number
    for (std::string_view l : read_body_lines(*this)) {
        // Lines without a colon are skipped, and the key is cut at the first colon, the same split
        // read_field_def uses.
        std::size_t colon = l.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = trim(l.substr(0, colon));
        // Evaluated only inside the branch that matched, so lines that become fields never go
        // through the quote stripping.
        auto value = [&] { return text(parse_form_text(l.substr(colon + 1))); };
        if (key == "schema_version") {
            form.schema_version = numbers::read_u32(value());
        } else if (key == "ui_layout") {
            form.ui_layout = value();
        } else if (key == "ui_page") {
            // Repeated ui_page and projection keys append, while a repeated scalar key such as
            // ui_layout keeps its last value.
            form.ui_pages.push_back(arena, value());
        } else if (key == "storage_canonical") {
            form.storage.canonical = value();
        } else if (key == "storage_entity") {
            form.storage.entity = value();
        } else if (key == "storage_duckdb") {
            form.storage.duckdb = value();
        } else if (key == "projection_entity") {
            form.projections.push_back(arena, FormProjectionDef{"entity", value()});
        } else if (key == "projection_duckdb") {
            form.projections.push_back(arena, FormProjectionDef{"duckdb", value()});
        } else if (auto field = parse_field_def(*this, l)) {
            fields->push_back(std::move(*field));
        }
    }
    form.fields = exact_list(arena, *fields);
    return Node(arena, std::move(form));
}

}  // namespace qev::parse

// Templates of module definitions, invocations and use blocks.
#include "qev/render/templates.hpp"

#include <optional>
#include <string>

#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::render {

namespace {

constexpr std::string_view kTripleQuote = "\"\"\"";

// True when "key: value" does not read back as the pair: the value holds a
// line feed or a comment mark that the line would lose, or opens a block.
bool needs_block(std::string_view key, std::string_view value) {
    if (value.find_first_of("\n/") == std::string_view::npos && value != kTripleQuote) return false;
    if (value.find('\n') != std::string_view::npos || value == kTripleQuote) return true;
    std::string line(key);
    line += ": ";
    line += value;
    return parse::strip_comment(line).size() != line.size();
}

}  // namespace

// A body pair keyed "_" is a bare line of its value; a value that does not
// read back on its line goes into a `"""` block, whose lines the parser
// takes as they stand. The kind, description and trigger are read from the
// body pairs; the version mark is written " :v" after the name.
void NodeTemplates::operator()(const ModDef& m) const {
    out.begin_line();
    put_keyword("mod:$", m.name, out);
    if (m.versioned) out.put(" :v");
    out.end_line();
    {
        Indent body(out);
        for (const auto& [key, value] : m.body) {
            if (std::string_view(key) == "_") {
                // An empty line is no body line; a lone comment mark is.
                if (value.empty()) out.line("//");
                else out.line(value);
            } else if (needs_block(key, value)) {
                out.line(key, ": ", kTripleQuote);
                {
                    // Every line as it stands, a last empty one included.
                    Indent block(out);
                    for (std::size_t start = 0;;) {
                        const std::size_t nl = value.find('\n', start);
                        out.line(value.substr(start, nl - start));
                        if (nl == std::string_view::npos) break;
                        start = nl + 1;
                    }
                }
                out.line(kTripleQuote);
            } else {
                out.line(key, ": ", value);
            }
        }
    }
    out.empty_line();
}

namespace {

bool same(const Opt<Text>& stored, std::optional<std::string_view> read) {
    return stored ? read && std::string_view(*stored) == *read : !read;
}

// Whether the parser reads `line`, "$name.method(args)", back into the
// invocation: the '$' marks dropped, the args from the first '(' to the end
// without the parens at their ends, the name and method split at the first
// '.' before it.
bool invocation_reads_back(std::string_view line, const ModInvoke& m) {
    if (parse::strip_comment(line).size() != line.size()) return false;
    while (line.starts_with('$')) line.remove_prefix(1);
    std::string_view head = line;
    std::optional<std::string_view> args;
    if (const std::size_t paren = line.find('('); paren != std::string_view::npos) {
        head = line.substr(0, paren);
        std::string_view a = line.substr(paren);
        while (!a.empty() && (a.front() == '(' || a.front() == ')')) a.remove_prefix(1);
        while (!a.empty() && (a.back() == '(' || a.back() == ')')) a.remove_suffix(1);
        args = a;
    }
    std::optional<std::string_view> method;
    if (const std::size_t dot = head.find('.'); dot != std::string_view::npos) {
        method = head.substr(dot + 1);
        head = head.substr(0, dot);
    }
    return head == std::string_view(m.name) && same(m.method, method) && same(m.args, args);
}

}  // namespace

// "$name.method(args)"; where that does not read back, the form
// "mod:method args", whose args are also the name, when the invocation
// has that shape.
void NodeTemplates::operator()(const ModInvoke& m) const {
    text::OutText& text = out.begin_line();
    const std::size_t start = text.size();
    out.put("$", m.name);
    if (m.method) out.put(".", *m.method);
    if (m.args) out.put("(", *m.args, ")");
    if (m.method && !invocation_reads_back(std::string_view(text).substr(start), m)) {
        const std::string_view method = *m.method;
        const bool args_as_name = m.args && !m.args->empty() && std::string_view(*m.args) == m.name;
        const bool method_alone = !m.args && m.name.empty();
        std::string mod_form = "mod:";
        mod_form += method;
        if (args_as_name) {
            mod_form += ' ';
            mod_form += std::string_view(*m.args);
        }
        if ((args_as_name || method_alone) && !method.starts_with('$') &&
            method.find(' ') == std::string_view::npos &&
            parse::strip_comment(mod_form).size() == mod_form.size() &&
            unicode::trim(mod_form).size() == mod_form.size()) {
            text.resize(start);
            out.put(mod_form);
        }
    }
    out.end_line();
}

namespace {

// True when the module name, read as the whole entity form, gives the
// entity: "@Order" for the entity Order.
bool entity_is_module_name(const UseBlock& u) {
    std::string_view m = u.mod_name;
    if (!m.starts_with('@') || unicode::trim(m).size() != m.size()) return false;
    while (m.starts_with('@')) m.remove_prefix(1);
    return m == std::string_view(*u.entity) && m.find(" from ") == std::string_view::npos;
}

}  // namespace

// The module form "use $module config:"; the entity form "use @Entity", or
// "use @Entity from <module>" with " as @alias" when there is one. The
// parser takes the module form's name up to its first blank and the entity
// form's whole line, so " config:" goes only with the first.
void NodeTemplates::operator()(const UseBlock& u) const {
    if (!u.entity) {
        out.line("use ", u.mod_name, " config:");
    } else if (!u.from_mod && !u.from_workspace && !u.alias && entity_is_module_name(u)) {
        out.line("use ", u.mod_name);
    } else {
        out.begin_line();
        out.put("use @", *u.entity, " from ", u.mod_name);
        if (u.alias) out.put(" as @", *u.alias);
        out.end_line();
    }
    Indent config(out);
    render_pairs(u.config, out);
}

}  // namespace qev::render

// Templates of module definitions, invocations and use blocks.
#include "qev/render/templates.hpp"

#include <string>

#include "qev/parse/parser.hpp"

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
    if (m.versioned) out.line("mod:$", m.name, " :v");
    else out.line("mod:$", m.name);
    {
        Indent body(out);
        for (const auto& [key, value] : m.body) {
            if (std::string_view(key) == "_") {
                out.line(value);
            } else if (needs_block(key, value)) {
                out.line(key, ": ", kTripleQuote);
                render_block_lines(value, kLevel, out);
                out.line(kTripleQuote);
            } else {
                out.line(key, ": ", value);
            }
        }
    }
    out.empty_line();
}

void NodeTemplates::operator()(const ModInvoke& m) const {
    out.begin_line();
    out.put("$", m.name);
    if (m.method) out.put(".", *m.method);
    if (m.args) out.put("(", *m.args, ")");
    out.end_line();
}

// The module form "use $module config:"; the entity form "use @Entity", or
// "use @Entity from <module>" with " as @alias" when there is one. The
// parser takes the module form's name up to its first blank and the entity
// form's whole line, so " config:" goes only with the first.
void NodeTemplates::operator()(const UseBlock& u) const {
    if (!u.entity) {
        out.line("use ", u.mod_name, " config:");
    } else if (!u.from_mod && !u.from_workspace && !u.alias &&
               std::string_view(u.mod_name).starts_with('@')) {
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

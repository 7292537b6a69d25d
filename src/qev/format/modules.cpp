// Module definitions, module invocations and use blocks.
#include <optional>
#include <string>

#include "qev/format/writers.hpp"
#include "qev/parse/text_rules.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::format {

namespace {

constexpr std::string_view kTripleQuote = "\"\"\"";

// One body pair as "key: value". A value read from a `"""` block (one that
// holds a line break or a comment mark) goes back into one, closed, so that
// the lines after it stay out of it. A line without ':' is kept as the pair
// ("_", line): `_: """` would open a block, so that line goes out bare.
void body_pair_line(Formatter& f, std::string_view key, std::string_view value) {
    if (value == kTripleQuote && key == "_") return f.line(value);
    if (value.find_first_of("\n/") == std::string_view::npos) return f.pair_line(key, value);
    if (value.find('\n') == std::string_view::npos && !comment_cuts(key, value)) return f.pair_line(key, value);
    f.block_lines(key, kTripleQuote, value);
    f.line(kTripleQuote);
}

// A stored optional value against the one the parser would read.
bool same_as_read(const Opt<Text>& stored, std::optional<std::string_view> read) {
    return stored ? read && std::string_view(*stored) == *read : !read;
}

// The parts of "use @entity from module as @alias" as the parser reads
// them back; false where the entity, module or alias holds one of the marks
// (or a comment mark), or the module's scope would come out other than
// stored.
bool use_reads_back(const UseBlock& use) {
    const std::string_view entity = *use.entity, mod = use.mod_name;
    std::string line = "@";
    line.append(entity);
    line += " from ";
    const std::size_t source_at = line.size();
    line.append(mod);
    if (use.alias) {
        line += " as @";
        line.append(std::string_view(*use.alias));
    }
    if (line.find(" from ") + 6 != source_at) return false;
    const std::string whole = "use " + line;
    if (parse::strip_comment(whole).size() != whole.size()) return false;
    const std::size_t as = std::string_view(line).substr(source_at).find(" as @");
    if (as != (use.alias ? mod.size() : std::string_view::npos)) return false;
    if (unicode::trim(mod).size() != mod.size()) return false;
    std::optional<std::string_view> from_mod, from_workspace;
    if (mod.starts_with('$')) {
        std::string_view m = mod;
        while (m.starts_with('$')) m.remove_prefix(1);
        from_mod = m;
    } else if (mod.starts_with("@workspace:")) {
        from_workspace = mod.substr(11);
    }
    return same_as_read(use.from_mod, from_mod) && same_as_read(use.from_workspace, from_workspace);
}

// Whether the parser reads `line` ("$name.method(args)") back into the
// invocation: the name and method split at the first '.' before the first
// '(', the args between it and the end, without the parens at their ends.
bool invocation_reads_back(std::string_view line, const ModInvoke& inv) {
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
    std::string_view name = head;
    std::optional<std::string_view> method;
    if (const std::size_t dot = head.find('.'); dot != std::string_view::npos) {
        name = head.substr(0, dot);
        method = head.substr(dot + 1);
    }
    return name == std::string_view(inv.name) && same_as_read(inv.method, method) &&
           same_as_read(inv.args, args);
}

}  // namespace

void NodeWriters::operator()(const ModDef& def) const {
    text::OutText& out = f.begin_line();
    // The parser marks a versioned module by ":v" anywhere in its line and
    // takes every ":v" out of the name in one pass: a ":v" of the name goes
    // out as "::vv", which that pass turns back into ":v".
    const std::string_view name = def.name;
    if (name.find(":v") == std::string_view::npos) {
        append_after_keyword(out, "mod:$", name);
    } else {
        std::string spelled;
        for (std::size_t start = 0;;) {
            const std::size_t at = name.find(":v", start);
            spelled.append(name.substr(start, at - start));
            if (at == std::string_view::npos) break;
            spelled += "::vv";
            start = at + 2;
        }
        append_after_keyword(out, "mod:$", spelled);
    }
    if (def.versioned) out += ":v";
    f.end_line();
    Indent sub(f);
    // The parser takes kind, description and trigger from the body pairs and
    // keeps the pairs too: a key that the body holds is written once, there.
    auto in_body = [&](std::string_view key) {
        for (const auto& pair : def.body)
            if (std::string_view(pair.first) == key) return true;
        return false;
    };
    if (!in_body("kind")) f.opt_pair_line("kind", def.kind);
    if (!in_body("description")) f.opt_pair_line("description", def.description);
    if (def.trigger && !in_body("trigger")) {  // written whenever present, also when empty
        text::OutText& l = f.begin_line();
        l += "trigger: ";
        append_joined(l, *def.trigger, ", ");
        f.end_line();
    }
    for (const auto& [key, value] : def.body) body_pair_line(f, key, value);
}

void NodeWriters::operator()(const ModInvoke& inv) const {
    text::OutText& out = f.begin_line();
    const std::size_t start = out.size();
    out += '$';
    out.append(std::string_view(inv.name));
    if (inv.method) {
        out += '.';
        out.append(std::string_view(*inv.method));
    }
    if (inv.args) {
        out += '(';
        out.append(std::string_view(*inv.args));
        out += ')';
    }
    // The "mod:method args" form, whose args double as the name ("mod:method"
    // without name and args), reads back where the parts hold the marks of
    // the line above ('.', '(').
    const std::string_view method = inv.method ? std::string_view(*inv.method) : std::string_view();
    const bool args_as_name = inv.args && !inv.args->empty() && std::string_view(*inv.args) == inv.name;
    const bool method_alone = !inv.args && inv.name.empty();
    if ((args_as_name || method_alone) && inv.method && !method.starts_with('$') &&
        method.find(' ') == std::string_view::npos &&
        !invocation_reads_back(std::string_view(out).substr(start), inv)) {
        std::string mod_form = "mod:";
        mod_form.append(method);
        if (args_as_name) {
            mod_form += ' ';
            mod_form.append(std::string_view(*inv.args));
        }
        if (parse::strip_comment(mod_form).size() == mod_form.size()) {
            out.resize(start);
            out += mod_form;
        }
    }
    f.end_line();
}

void NodeWriters::operator()(const UseBlock& use) const {
    // The alias is written only together with an entity. A line without
    // " from " names the entity and the module at once ("use @Order"); where
    // "use @Order from @Order" would give the entity another source
    // ("@workspace:w" read as a workspace), the line goes out as it stood.
    const std::string_view mod_name = use.mod_name;
    const bool as_written = use.entity && !use.alias && !use.from_mod && !use.from_workspace &&
                            mod_name.starts_with('@') && !use_reads_back(use);
    text::OutText& out = f.begin_line();
    out += "use ";
    if (use.entity && !as_written) {
        out += '@';
        out.append(std::string_view(*use.entity));
        out += " from ";
        out.append(mod_name);
        if (use.alias) {
            out += " as @";
            out.append(std::string_view(*use.alias));
        }
    } else {
        out.append(mod_name);
    }
    f.end_line();
    Indent sub(f);
    f.pair_lines(use.config);
}

}  // namespace qev::format

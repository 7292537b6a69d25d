// Project blocks with their commands and serve blocks, standalone commands
// and serve blocks, project scopes, git operations, and the bound, build,
// run and directive kinds that only a JSON tree holds.
#include "qev/format/writers.hpp"
#include "qev/text/number.hpp"

namespace qev::format {

namespace {

// Writes nothing when the value is absent; otherwise "key: " followed by the number as
// text::append_double spells it.
void number_line(Formatter& f, std::string_view key, const Opt<double>& value) {
    if (!value) return;
    text::OutText& out = f.begin_line();
    out.append(key);
    out += ": ";
    text::append_double(out, *value);
    f.end_line();
}

}  // namespace

// Keyword and name are joined with no separator, so the keyword brings its own mark, as in "%" or
// "bound:".
void named_line(Formatter& f, std::string_view keyword, std::string_view name) {
    text::OutText& out = f.begin_line();
    out.append(keyword);
    out.append(name);
    f.end_line();
}

// The keyword line first, then the children through f.children.
void named_block(Formatter& f, std::string_view keyword, std::string_view name, const Nodes& children) {
    named_line(f, keyword, name);
    f.children(children);
}

// The verb follows "git:", then one blank and the args, even when the args are empty; the body
// pairs go one level deeper, because the Indent holds until the method returns.
void NodeWriters::operator()(const GitOp& op) const {
    text::OutText& out = f.begin_line();
    append_after_keyword(out, "git:", op.verb);
    out += ' ';
    out.append(std::string_view(op.args));
    f.end_line();
    Indent sub(f);
    f.pair_lines(op.body);
}

// "serve:target | command"; port and open get a line only when present.
void NodeWriters::operator()(const ServeDef& serve) const {
    text::OutText& out = f.begin_line();
    append_after_keyword(out, "serve:", serve.target);
    out += " | ";
    out.append(std::string_view(serve.command));
    f.end_line();
    Indent sub(f);
    f.opt_pair_line("port", serve.port);
    f.opt_pair_line("open", serve.open);
}

void NodeWriters::operator()(const CommandsDef& commands) const {
    f.line("commands:");
    Indent entries(f);
    // Each entry is a "/name" line with its keys one level below it; the Indent for the keys lasts
    // one loop pass.
    for (const CommandEntry& entry : commands.commands) {
        text::OutText& out = f.begin_line();
        out += '/';
        out.append(std::string_view(entry.name));
        f.end_line();
        Indent keys(f);
        f.pair_line("description", entry.description);
        f.list_line("params", entry.params);
        // A prompt read from a "prompt: |" block (several lines, the bar
        // alone, a comment mark kept) goes back into one, its lines one
        // level deeper.
        const std::string_view prompt = entry.prompt;
        // A prompt that is exactly "|" would open a block, and one with a line break or a cut
        // comment would not read back from one line; for example "a // b", if comment_cuts reports
        // it, goes into the block.
        const bool one_line = prompt != "|" && prompt.find('\n') == std::string_view::npos &&
                              !comment_cuts("prompt", prompt);
        if (one_line) {
            f.pair_line("prompt", prompt);
            continue;
        }
        f.block_lines("prompt", "|", prompt);
    }
}

void NodeWriters::operator()(const ProjectDef& project) const {
    // Brief is always written; the other keys only when present, in this fixed order.
    f.pair_line("project", project.name);
    Indent sub(f);
    f.pair_line("brief", project.brief);
    f.opt_pair_line("heartbeat", project.rare->heartbeat);
    f.opt_pair_line("framework", project.rare->framework);
    f.opt_pair_line("status", project.status);
    number_line(f, "fitness", project.fitness);
    number_line(f, "pressure", project.rare->pressure);
    f.opt_pair_line("phase", project.rare->phase);
    f.opt_pair_line("inhibited_until", project.rare->inhibited_until);
    f.opt_pair_line("completion", project.rare->completion);
    f.opt_pair_line("kpi", project.rare->kpi);
    f.opt_pair_line("routine", project.rare->routine);
    // Commands and serve reuse their own writers while the project's Indent is active, so they
    // nest under the project.
    if (project.rare->commands) (*this)(*project.rare->commands);
    if (project.rare->serve) (*this)(*project.rare->serve);
}

void NodeWriters::operator()(const ProjectScope& scope) const {
    // The "%name" line, then the scope body, then end_scope to close it.
    named_line(f, "%", scope.name);
    f.scope_body(scope.children);
    f.end_scope();
}

void NodeWriters::operator()(const BoundDef& v) const { named_block(f, "bound:", v.name, v.children); }
void NodeWriters::operator()(const BuildDef& v) const { named_block(f, "build:", v.name, v.children); }
void NodeWriters::operator()(const RunDef& v) const { named_block(f, "run:", v.name, v.children); }

// "@kind value" with one blank between them, written even when the value is empty.
void NodeWriters::operator()(const DirectiveDef& v) const {
    text::OutText& out = f.begin_line();
    out += '@';
    out.append(std::string_view(v.kind));
    out += ' ';
    out.append(std::string_view(v.value));
    f.end_line();
}

}  // namespace qev::format

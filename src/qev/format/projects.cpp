// Project blocks with their commands and serve blocks, standalone commands
// and serve blocks, project scopes and git operations.
#include "qev/format/formatter.hpp"
#include "qev/text/number.hpp"

namespace qev::format {

namespace {

void number_line(Formatter& f, unsigned depth, std::string_view key, const Opt<double>& value) {
    if (!value) return;
    std::string& out = f.begin_line(depth);
    out.append(key);
    out += ": ";
    text::append_double(out, *value);
    f.end_line();
}

}  // namespace

void Formatter::emit_git(const GitOp& op, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "git:";
    out.append(std::string_view(op.verb));
    out += ' ';
    out.append(std::string_view(op.args));
    end_line();
    pair_lines(depth + 1, op.body);
}

void Formatter::emit_serve_def(const ServeDef& serve, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "serve:";
    out.append(std::string_view(serve.target));
    out += " | ";
    out.append(std::string_view(serve.command));
    end_line();
    opt_pair_line(depth + 1, "port", serve.port);
    opt_pair_line(depth + 1, "open", serve.open);
}

void Formatter::emit_commands_def(const CommandsDef& commands, unsigned depth) {
    line(depth, "commands:");
    for (const CommandEntry& entry : commands.commands) {
        std::string& out = begin_line(depth + 1);
        out += '/';
        out.append(std::string_view(entry.name));
        end_line();
        pair_line(depth + 2, "description", entry.description);
        list_line(depth + 2, "params", entry.params);
        pair_line(depth + 2, "prompt", entry.prompt);
    }
}

void Formatter::emit_project_def(const ProjectDef& project, unsigned depth) {
    pair_line(depth, "project", project.name);
    const unsigned d = depth + 1;
    pair_line(d, "brief", project.brief);
    opt_pair_line(d, "heartbeat", project.heartbeat);
    opt_pair_line(d, "framework", project.framework);
    opt_pair_line(d, "status", project.status);
    number_line(*this, d, "fitness", project.fitness);
    number_line(*this, d, "pressure", project.pressure);
    opt_pair_line(d, "phase", project.phase);
    opt_pair_line(d, "inhibited_until", project.inhibited_until);
    opt_pair_line(d, "completion", project.completion);
    opt_pair_line(d, "kpi", project.kpi);
    opt_pair_line(d, "routine", project.routine);
    if (project.commands) emit_commands_def(*project.commands, d);
    if (project.serve) emit_serve_def(*project.serve, d);
}

void Formatter::emit_project_scope(const ProjectScope& scope, unsigned depth) {
    std::string& out = begin_line(depth);
    out += '%';
    out.append(std::string_view(scope.name));
    end_line();
    emit_nodes(scope.children, depth + 1);
    in_scope_ = true;
}

}  // namespace qev::format

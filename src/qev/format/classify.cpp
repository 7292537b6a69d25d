// The one-line constructs that the parser's line classifier reads itself
// (diff, history, status, routine lines) and fenced code blocks. The simplest
// one-line kinds (prose, comments, snapshots, ...) are written by the
// dispatch in formatter.cpp.
#include "qev/format/formatter.hpp"

namespace qev::format {

void Formatter::emit_diff(const Diff& diff, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "diff:";
    out.append(std::string_view(diff.target));
    if (diff.from_snapshot) {
        out += " from snap:";
        out.append(std::string_view(*diff.from_snapshot));
    }
    end_line();
}

void Formatter::emit_history(const HistoryOp& history, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "history:";
    out.append(std::string_view(history.target));
    if (history.limit) {
        out += " limit:";
        append_uint(out, *history.limit);
    }
    end_line();
}

void Formatter::emit_status_def(const StatusDef& status, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "status: ";
    append_joined(out, status.options, " / ");
    end_line();
}

void Formatter::emit_routine(const Routine& routine, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "routine: ";
    out.append(std::string_view(routine.trigger));
    if (!routine.expr.empty()) {
        out += " | ";
        out.append(std::string_view(routine.expr));
    }
    end_line();
}

void Formatter::emit_code_block(const CodeBlock& block, unsigned depth) {
    std::string& out = begin_line(depth);
    out += "```";
    if (block.lang) out.append(std::string_view(*block.lang));
    end_line();
    // The parser keeps content lines raw, with the indentation they had in
    // the source, and joins them with "\n": each line goes out as stored,
    // without indentation of its own (else every pass would indent it once
    // more), and every "\n" separates two lines, so empty lines at the end
    // of the content survive.
    const std::string_view content = block.content;
    std::size_t start = 0;
    while (!content.empty()) {
        const std::size_t nl = content.find('\n', start);
        line(0, content.substr(start, nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    line(depth, "```");
}

}  // namespace qev::format

// Templates of issue blocks and thread comments.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

// A value with a line feed as a "key: |" block whose lines stand one level
// deeper, else the one-line form with the value between double quotes.
void quoted_or_block(std::string_view key, std::string_view value, Output& out) {
    if (is_multi_line(value)) {
        out.line(key, ": |");
        render_block_lines(value, kLevel, out);
    } else {
        out.line(key, ": \"", value, "\"");
    }
}

void colon_list_line(std::string_view key, const Vec<Text>& items, Output& out) {
    out.begin_line();
    out.put(key, ": [");
    render_colon_list(items, ", ", out);
    out.put("]");
    out.end_line();
}

}  // namespace

// Gate bodies are not written. Status and priority take a ':' before the
// stored text.
void NodeTemplates::operator()(const IssueDef& i) const {
    out.begin_line();
    out.put("issue: ", i.title);
    render_gate_names(i.gates, out);
    out.end_line();
    {
        Indent body(out);
        if (i.id) out.line("id: ", *i.id);
        if (i.rare->on) out.line("on: ", *i.rare->on);
        if (i.status) out.line("status: :", *i.status);
        if (i.priority) out.line("priority: :", *i.priority);
        if (i.rare->assignee) out.line("assignee: ", *i.rare->assignee);
        if (!i.labels.empty()) colon_list_line("labels", i.labels, out);
        if (i.rare->estimate) out.double_line("estimate: ", *i.rare->estimate);
        if (i.rare->milestone) out.line("milestone: \"", *i.rare->milestone, "\"");
        if (i.rare->due_date) out.line("due_date: |", *i.rare->due_date, "|");
        if (i.description) quoted_or_block("description", *i.description, out);
        render_nodes(i.children, out);
    }
    out.empty_line();
}

// The body is always written, an empty one as two double quotes.
void NodeTemplates::operator()(const ThreadComment& c) const {
    out.begin_line();
    out.put("comment:");
    render_gate_names(c.gates, out);
    out.end_line();
    {
        Indent body(out);
        if (c.on) out.line("on: ", *c.on);
        if (c.author) out.line("author: ", *c.author);
        quoted_or_block("body", c.body, out);
        if (!c.reactions.empty()) colon_list_line("reactions", c.reactions, out);
        if (c.created_at) out.line("created_at: |", *c.created_at, "|");
        render_nodes(c.children, out);
    }
    out.empty_line();
}

}  // namespace qev::render

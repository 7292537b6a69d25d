// Templates of issue blocks and thread comments.
#include "qev/render/templates.hpp"

namespace qev::render {

namespace {

// A value with a line feed as a "key: |" block whose lines stand at eight
// blanks, else the one-line form with the value between double quotes.
void quoted_or_block(std::string_view key, std::string_view value, unsigned depth, Output& out) {
    if (is_multi_line(value)) {
        out.line(depth, 4, key, ": |");
        render_block_lines(value, depth, 8, out);
    } else {
        out.line(depth, 4, key, ": \"", value, "\"");
    }
}

void colon_list_line(std::string_view key, const Vec<Text>& items, unsigned depth, Output& out) {
    out.start_line(depth, 4);
    out.put(key, ": [");
    render_colon_list(items, ", ", out);
    out.put("]");
    out.end_line();
}

}  // namespace

// Gate bodies are not written. Status and priority take a ':' before the
// stored text.
void NodeTemplates::operator()(const IssueDef& i) const {
    out.start_line(depth);
    out.put("issue: ", i.title);
    render_gate_names(i.gates, out);
    out.end_line();
    if (i.id) out.line(depth, 4, "id: ", *i.id);
    if (i.on) out.line(depth, 4, "on: ", *i.on);
    if (i.status) out.line(depth, 4, "status: :", *i.status);
    if (i.priority) out.line(depth, 4, "priority: :", *i.priority);
    if (i.assignee) out.line(depth, 4, "assignee: ", *i.assignee);
    if (!i.labels.empty()) colon_list_line("labels", i.labels, depth, out);
    if (i.estimate) {
        out.start_line(depth, 4);
        out.put("estimate: ");
        out.put_double(*i.estimate);
        out.end_line();
    }
    if (i.milestone) out.line(depth, 4, "milestone: \"", *i.milestone, "\"");
    if (i.due_date) out.line(depth, 4, "due_date: |", *i.due_date, "|");
    if (i.description) quoted_or_block("description", *i.description, depth, out);
    render_children(i.children, depth + 1, out);
    out.empty_line();
}

// The body is always written, an empty one as two double quotes.
void NodeTemplates::operator()(const ThreadComment& c) const {
    out.start_line(depth);
    out.put("comment:");
    render_gate_names(c.gates, out);
    out.end_line();
    if (c.on) out.line(depth, 4, "on: ", *c.on);
    if (c.author) out.line(depth, 4, "author: ", *c.author);
    quoted_or_block("body", c.body, depth, out);
    if (!c.reactions.empty()) colon_list_line("reactions", c.reactions, depth, out);
    if (c.created_at) out.line(depth, 4, "created_at: |", *c.created_at, "|");
    render_children(c.children, depth + 1, out);
    out.empty_line();
}

}  // namespace qev::render

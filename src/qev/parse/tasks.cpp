// Task lines: the task-line test, the bracket marker, gates and the closes
// reference on the line, and the body with its key lines and sections.
#include <cstdint>

#include "qev/parse/numbers.hpp"
#include "qev/parse/parser.hpp"
#include "qev/unicode/unicode.hpp"

namespace qev::parse {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Byte offset where the last UTF-8 character of a non-empty text begins.
std::size_t last_char_start(std::string_view text) {
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

struct MarkerRead {
    TaskKind kind = TaskKind::Open;
    Priority priority = Priority::None;
    Opt<std::uint32_t> seq;
    Opt<Text> label;
};

// Reads the trimmed bracket content M: state, priority, sequence number and
// label. The first rule that fits decides; the label slices `m`.
MarkerRead read_marker(Text m) {
    MarkerRead r;
    if (m.empty()) return r;
    if (m == "!") {
        r.kind = TaskKind::Required;
        r.priority = Priority::Required;
        return r;
    }
    if (m == "o") {
        r.kind = TaskKind::Optional;
        r.priority = Priority::Optional;
        return r;
    }
    if (m == "x") {
        r.kind = TaskKind::Completed;
        return r;
    }
    if (m == "?") {
        r.priority = Priority::Decision;
        r.label = Text();
        return r;
    }
    if (auto n = numbers::read_u32(m)) {
        r.seq = n;
        return r;
    }

    const Text l = m.substr(0, last_char_start(m));
    const char last = m.back();  // only compared with ASCII marks
    if (auto n = numbers::read_u32(l)) {
        switch (last) {
            case '!':
                r.kind = TaskKind::Required;
                r.priority = Priority::Required;
                r.seq = n;
                break;
            case 'o':
                r.kind = TaskKind::Optional;
                r.priority = Priority::Optional;
                r.seq = n;
                break;
            case '?':
                r.priority = Priority::Decision;
                r.label = l;
                break;
            default:
                r.label = m;
                break;
        }
        return r;
    }
    if (last == '!') {
        r.kind = TaskKind::Required;
        r.priority = Priority::Required;
        r.label = l;
    } else if (last == '?') {
        r.priority = Priority::Decision;
        r.label = l;
    } else if (last == 'o' && l.find_first_not_of("0123456789") != std::string_view::npos) {
        r.kind = TaskKind::Optional;
        r.priority = Priority::Optional;
        r.label = l;
    } else {
        r.label = m;
    }
    return r;
}

// Removes the first "git:closes #<digits>" from `text` when the digits fit 32
// bits and returns their value; otherwise leaves the text alone. A text cut
// is written into `out` (which `text` may already be).
Opt<std::uint32_t> take_closes(std::string_view& text, std::string& out) {
    constexpr std::string_view kCloses = "git:closes #";
    const std::size_t at = text.find(kCloses);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t digits = at + kCloses.size();
    std::size_t end = digits;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    auto value = numbers::read_u32(text.substr(digits, end - digits));
    if (!value) return value;
    if (text.data() == out.data()) {
        out.erase(at, end - at);
    } else {
        out.assign(text.substr(0, at));
        out.append(text.substr(end));
    }
    text = out;
    return value;
}

// The key of a key line of a task body: "depends:", "validate:" and
// "status:" with a non-empty value; the value slices the prose text.
enum class Key { None, Depends, Validate, Status };

Key key_line(const Node& node, Text& value) {
    const Prose* prose = node.get<Prose>();
    if (!prose) return Key::None;
    auto kv = split_key_value(prose->text);
    if (!kv || kv->second.empty()) return Key::None;
    Key key = Key::None;
    if (kv->first == "depends") key = Key::Depends;
    else if (kv->first == "validate") key = Key::Validate;
    else if (kv->first == "status") key = Key::Status;
    if (key != Key::None) value = Text::slice(kv->second);
    return key;
}

enum class Section { None, Pass, Fail, Match };

Section section_header(const Node& node) {
    const Prose* prose = node.get<Prose>();
    if (!prose) return Section::None;
    const std::string_view t = prose->text;
    if (t == "on_pass:" || t == "on pass:") return Section::Pass;
    if (t == "on_fail:" || t == "on fail:") return Section::Fail;
    if (t == "match:") return Section::Match;
    return Section::None;
}

// A match arm header: a non-empty prose text ending in ':' without a blank.
const Prose* arm_header(const Node& node) {
    const Prose* prose = node.get<Prose>();
    if (!prose || prose->text.empty() || prose->text.back() != ':') return nullptr;
    if (prose->text.find(' ') != std::string::npos) return nullptr;
    return prose;
}

// Sorts the nodes of a task body, as the block reader reads them, into the
// key fields, the children (the nodes before the first section header, which
// stay in the block's list), the pass and fail branches and the match arms.
// A key line is a key wherever it stands, so it is taken before any section
// logic sees it. Branch nodes gather here and move once into lists of their
// exact size.
class TaskBody {
public:
    explicit TaskBody(ParseCtx& ctx)
        : arena_(ctx.arena),
          on_pass_(ctx.lend<Node>()),
          on_fail_(ctx.lend<Node>()),
          pending_(ctx.lend<Node>()),
          arms_(ctx.lend<MatchArm>()) {}

    Route operator()(Node& node) {
        Text value;
        switch (key_line(node, value)) {
            case Key::Depends: depends_ = value; return Route::Dropped;
            case Key::Validate: validate_ = value; return Route::Dropped;
            case Key::Status: status_ = value; return Route::Dropped;
            case Key::None: break;
        }
        if (Section next = section_header(node); next != Section::None) {
            if (section_ == Section::Match) close_arm();
            section_ = next;
            return Route::Dropped;
        }
        switch (section_) {
            case Section::None:
                return Route::Keep;
            case Section::Pass:
                on_pass_->push_back(std::move(node));
                return Route::Taken;
            case Section::Fail:
                on_fail_->push_back(std::move(node));
                return Route::Taken;
            case Section::Match:
                if (const Prose* header = arm_header(node)) {
                    close_arm();
                    std::string_view pattern = header->text;
                    while (pattern.ends_with(':')) pattern.remove_suffix(1);
                    arm_ = Text::slice(pattern);  // a slice of the prose text
                    return Route::Dropped;
                }
                pending_->push_back(std::move(node));
                return Route::Taken;
        }
        return Route::Keep;
    }

    // Fills the task's fields from what the body held.
    void finish(Task& task) {
        close_arm();  // nodes still pending without an arm are dropped
        if (!depends_ && !validate_ && !status_ && on_pass_->empty() && on_fail_->empty() &&
            arms_->empty())
            return;
        TaskRare& rare = task.rare.make(arena_);
        rare.depends = depends_;
        rare.validate = validate_;
        rare.status = status_;
        if (!on_pass_->empty()) rare.on_pass = exact_list(arena_, *on_pass_);
        if (!on_fail_->empty()) rare.on_fail = exact_list(arena_, *on_fail_);
        if (!arms_->empty()) rare.match_arms = exact_list(arena_, *arms_);
    }

private:
    // The open arm takes the pending nodes.
    void close_arm() {
        if (!arm_) return;
        arms_->push_back(MatchArm{*arm_, exact_list(arena_, *pending_)});
        arm_.reset();
    }

    Arena& arena_;
    Section section_ = Section::None;
    Opt<Text> depends_, validate_, status_;
    // Lent by the parse, returned in the reverse order (members are destroyed
    // last to first).
    ScratchShelf<Node>::Loan on_pass_, on_fail_, pending_;
    ScratchShelf<MatchArm>::Loan arms_;
    Opt<Text> arm_;  // pattern of the open arm
};

}  // namespace

bool is_task_line(std::string_view code) {
    std::size_t i = 0;
    while (i < code.size() && code[i] == '+') ++i;
    while (i < code.size() && code[i] == '-') ++i;
    if (i >= code.size() || code[i] != '[') return false;
    return scan::find_byte(code, ']', i + 1) < code.size();
}

std::optional<Node> ParseCtx::parse_task(unsigned depth) {
    if (at_end()) return std::nullopt;
    const std::size_t indent = line_indent();
    const std::string_view s = line_code();
    ++pos;
    if (s.empty()) return std::nullopt;

    // Prefix and the position of the opening bracket.
    Task task;
    std::size_t open = 0;
    if (s.starts_with("++[")) {
        task.marker.prefix.v.emplace<TaskPrefix::ParallelSubtask>();
        open = 2;
    } else if (s.starts_with("+[")) {
        task.marker.prefix.v.emplace<TaskPrefix::Parallel>();
        open = 1;
    } else {
        const std::size_t dashes = s.find_first_not_of('-');
        if (dashes == std::string_view::npos || s[dashes] != '[') return std::nullopt;
        if (dashes > 0) {
            // The count is one byte wide: the number of dashes modulo 256.
            task.marker.prefix.v.emplace<TaskPrefix::Subtask>(static_cast<std::uint8_t>(dashes));
        }
        open = dashes;
    }
    const std::size_t close = scan::find_byte(s, ']', open + 1);
    if (close == s.size()) return std::nullopt;

    MarkerRead marker = read_marker(text(trim(s.substr(open + 1, close - open - 1))));
    task.marker.kind = marker.kind;
    task.marker.priority = marker.priority;
    task.marker.seq = marker.seq;
    if (marker.label) task.rare.make(arena).label = marker.label;

    const std::string_view rest = s.substr(close + 1 + indentation(s.substr(close + 1)));
    const Text rest_text = text(rest);
    task.gates = extract_gates(arena, rest_text);
    // A closes reference holds a '#', which task texts seldom do.
    if (scan::find_byte(rest, '{') == rest.size() &&
        (scan::find_byte(rest, '#') == rest.size() ||
         rest.find("git:closes #") == std::string_view::npos)) {
        task.text = rest_text.substr(0, trim(rest).size());  // nothing to cut out
    } else {
        // The text with gates and closes cut out, kept once when it changed;
        // gates that only trail it leave its trimmed text a slice.
        const auto before = before_trailing_gates(rest);
        std::string_view cut = before ? *before : remove_gates(rest, text_scratch);
        if (auto closes = take_closes(cut, text_scratch)) task.rare.make(arena).closes = closes;
        task.text = text(trim(cut));
    }
    task.inline_ = parse_inline(*this, task.text);

    // Most tasks have no body: nothing to sort.
    if (block_is_empty(indent + 1, depth + 1)) return Node(arena, std::move(task));
    TaskBody body(*this);
    task.children = parse_block(indent + 1, depth + 1, body);
    body.finish(task);
    return Node(arena, std::move(task));
}

}  // namespace qev::parse

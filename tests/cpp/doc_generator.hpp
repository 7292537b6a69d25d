// A generator of .qev documents for property tests: every construct's
// template filled with values that hold the marks of the language's lines,
// nested in every context that takes children, and lines of the fuzz seeds
// spliced and mutated. Deterministic for a given seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qev::testing {

// Values that hold the marks of the language's lines, and plain words.
inline constexpr std::string_view kTokens[] = {
    "", " ", "a", "b c", "x ", " x", "/", "a/b", "|", "|x", "a|b", "||", "\"", "\"a\"", "\"\"\"", "{", "}",
    "{g}", "{g b}", "a {", "b }", ":", ":x", "::", "a:b", "x:", "//", "a // b", "@", "@x", "workspace:w.@E",
    ".@", " from ", "from", " as @", "as", "=", "= 5", "-->", "->", "||>", "[", "]", "[a]", "$", "$m", "(",
    ")", "#", "##", "---", "+", "-", "[ ]", "*", "**", "%", "^t", "git:closes #3", "(s)", "s", "1", "2.0",
    "-0", "1e20", "0.5", "nan", "true", "nil", "[]", "?", "on_pass:", "on fail:", "match:", "status:",
    "sync:", "\t", "\xC3\xA9", "\xC2\xA0", "```", "if ", "use ", "define:@", "# H", "\"a", "a\"", ":a/:b",
    "|now|", "$m.@E", "@workspace:w", "from @x", "...", ",", ", ", "a, b", "!", "o", "x",
};

// The keywords and marks of the language's lines, put into values whole:
// a value that is a keyword, or holds one, meets the readers that search a
// line for them.
inline constexpr std::string_view kKeywords[] = {
    "on:", "url:", "payload:", "webhook:", "query:", "? ", "flow:", "states:", "sync:", "sync", "Sync", "where",
    " where ", " from snap:", "snap:", "from", " from @", "git:closes #", "git:closes #12", "(s)", ":v", "--",
    "-->", "+-->", "--x--", "wait:", "timeout:", "wait:|2d|", "{g}", "{", "}", "::", "description: |",
    "body: |", "comment:", "issue:", "id:", "status:", "sort:", "limit:", "include:", "rule:", "class:",
    "schema:", "artifact:", "validate ", "mod:$", "$", "@", "\"\"\"", "```", "Schema", "Constraint",
    "on_pass:", "match:", "fields:", "- ", "=", "ui_layout:", "projection_entity:", "created_at:",
};

// One construct per entry; "$V" is a value, "\n" starts a line of the same
// construct (indented as written, below the construct's own indentation).
inline constexpr std::string_view kTemplates[] = {
    "[ ] $V", "[$V] $V {$V}", "[x] $V $V", "+[ ] $V", "--[!] $V git:closes #7", "[ ] $V\n  status: $V",
    "[ ] $V\n  depends: $V\n  validate: $V", "[ ] $V\n  on_pass:\n    $V",
    "[ ] $V\n  match:\n  $V:\n    $V", "# $V", "## $V :$V {$V}", "### $V :$V:$V", "define:@$V",
    "define:@$V :$V\n  $V: $V", "define:$$V.@$V\n  $V: $V\n  $V(s): $V", "define:@$V from @$V",
    "mutate:@$V:$V {$V}\n  $V: $V", "mutate:@$V\n  $V: $V: $V", "delete:@$V:$V", "query:\n  @$V where $V",
    "? @$V where $V", "$V = $V", "$V = |$V|", "$V = @$V", "flow:\n  $V --> $V", "states:\n  $V --> $V",
    "validate $V:\n  id: $V\n  targets: $V", "check: $V\n  $V: $V\n  requires: $V",
    "form: $V\n  ui_page: $V\n  storage_entity: $V\n  $V: $V", "mod:$$V\n  $V: $V\n  $V",
    "mod:$$V\n  kind: $V\n  $V: \"\"\"\n  $V\n  $V\n  \"\"\"", "$$V.$V($V)", "mod:$V $V",
    "git:$V $V\n  $V: $V", "if |$V|:", "snap: $V", "diff:$V from snap:$V", "history:$V limit:5",
    "status: $V / $V", "routine: $V |$V|", "routine: $V $V", "**$V**", "webhook: $V\n  payload: $V",
    "use @$V from $V as @$V", "use @$V", "use $$V\n  $V: $V", "remember: $V", "recall: $V", "^$V",
    "files:\n  @$V", "policy:\n  @$V: {$V}\n  @$V", "escalate: $V", "sync: $V\n  class: $V\n  source: $V",
    "## Entity: $V\n  source: $V\n  fields:\n    $V: $V", "## Metric: $V\n  source: $V\n  formula: $V",
    "## Metric: $V\n  dimensions: $V\n  formula: |\n    $V\n    $V", "gate: $V",
    "lattice_validates:\n    artifact: $V\n      schema: $V",
    "lattice_constraint: $V\n    rule: $V\n    applies_to: $V",
    "lattice_schema:\n    name: $V\n      type: $V",
    "lattice_frontier:\n    expected_schema: $V\n    strategy: $V",
    "pressure_effect:\n    dynamic: $V\n    target: $V", "unit_cell:", "symmetry:",
    "## Constraint\n  rule : $V", "```$V\n$V\n```", "serve:$V | $V\n  port: $V",
    "issue: $V {$V}\n  id: $V\n  status: $V\n  labels: [:$V, :$V]\n  milestone: \"$V\"\n  description: $V",
    "issue: $V\n  due_date: |$V|\n  description: |\n    $V\n    $V",
    "comment: {$V}\n  author: $V\n  body: \"$V\"",
    "comment:\n  on: $V\n  body: |\n    $V\n    $V\n  reactions: [:$V]",
    "commands:\n  /$V\n    description: $V\n    prompt: $V",
    "commands:\n  /$V\n    prompt: |\n      $V\n      $V",
    "project: $V\n  brief: $V\n  status: $V\n  fitness: $V\n  commands:\n    /$V\n      prompt: $V",
    "# Sync\n  ## $V {$V}\n    class: $V\n    source : $V", "# Sync\n  $V: $V\n  ## $V\n    mode: $V", "%$V",
    "---", "+", "++", "// $V", "$V", "$V: $V", "$V $V",
};

// The forms whose spellings the formatter chooses among, with their
// annotations, settings and keys (with hostile values only).
inline constexpr std::string_view kSpellingTemplates[] = {
    "flow:\n  $V --$V--> $V\n  $V +--> $V --wait:|$V|--> $V", "states:\n  $V --{$V}--> $V --timeout:$V--> $V",
    "flow:\n  $V, $V --$V----> $V\n  --> $V\n  $V -->", "query:\n  @$V(s) from snap:$V where $V\n  sort: $V",
    "query:\n  $$V.@$V where $V\n  limit: $V\n  include: $V, $V", "? @workspace:$V.@$V where $V from snap:$V",
    "webhook: on:|$V| url: $V payload: $V", "webhook: on:$V url: \"$V\" payload: \"$V\"", "webhook: url: $V",
    "define:@$V :$V from @$V\n  $V(s): :$V/:$V\n  $V: |$V|\n  $V: $V.0", "define:@$V from $V :$V",
    "mod:$$V:v\n  $V: $V", "policy:\n  @$V: {$V} {$V $V}", "# Sync\n  ## {$V} $V\n    class: canon",
    "form: $V\n  ui_layout: $V\n  storage_canonical: $V\n  projection_entity: $V\n  $V(s): :$V/:$V",
    "comment:\n  body: $V\n  created_at: $V", "issue: $V\n  milestone: $V\n  due_date: $V\n  description: $V",
    "[ ] $V {$V} $V git:closes #$V", "[$V] $V {$V} $V", "snap: $V", "remember: $V", "recall: \"$V\"",
};

// What values the generator writes: plain ones are joined tokens; hostile
// ones also hold the language's keywords and two marks (a quote or bar, then
// a comment mark), which meet every reader that searches a line for them.
enum class Values { kPlain, kHostile };

class Generator {
public:
    explicit Generator(std::uint64_t seed, std::vector<std::string> seed_lines, Values values = Values::kHostile)
        : rng_(seed), seed_lines_(std::move(seed_lines)), hostile_(values == Values::kHostile) {}

    std::string document() {
        std::string out;
        const int top = pick(1, 5);
        for (int i = 0; i < top; ++i) construct(out, 0, 0);
        if (pick(0, 3) == 0) mutate(out);
        return out;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string_view token() { return kTokens[pick(0, std::size(kTokens) - 1)]; }

    std::string value() {
        std::string v;
        if (!hostile_) {
            const int parts = pick(0, 3) == 0 ? 2 : 1;
            for (int i = 0; i < parts; ++i) v += token();
            if (pick(0, 5) == 0) v = "a" + v;
            if (pick(0, 5) == 0) v += "z";
            return v;
        }
        switch (pick(0, 7)) {
            case 0:  // a keyword or mark of the language whole
                v = kKeywords[pick(0, std::size(kKeywords) - 1)];
                break;
            case 1: {  // two marks: a quote or bar, then a comment mark
                v = pick(0, 1) ? "\"" : "|";
                if (pick(0, 1)) v += token();
                v += "//";
                if (pick(0, 1)) v += token();
                if (pick(0, 2) == 0) v += pick(0, 1) ? "\"" : "|";
                break;
            }
            case 2:  // a comment mark first
                v = "//";
                v += token();
                break;
            default: {
                const int parts = pick(0, 3) == 0 ? 2 : 1;
                for (int i = 0; i < parts; ++i) v += token();
                if (pick(0, 5) == 0) v += kKeywords[pick(0, std::size(kKeywords) - 1)];
            }
        }
        if (pick(0, 5) == 0) v = "a" + v;
        if (pick(0, 5) == 0) v += "z";
        return v;
    }

    void line(std::string& out, int indent, std::string_view text) {
        out.append(static_cast<std::size_t>(indent), ' ');
        out.append(text);
        out += '\n';
    }

    void construct(std::string& out, int indent, int depth) {
        if (!seed_lines_.empty() && pick(0, 6) == 0) {
            line(out, indent, seed_lines_[pick(0, seed_lines_.size() - 1)]);
        } else {
            const int n = static_cast<int>(std::size(kTemplates)), m = static_cast<int>(std::size(kSpellingTemplates));
            const int k = pick(0, hostile_ ? n + m - 1 : n - 1);
            const std::string_view t = k < n ? kTemplates[k] : kSpellingTemplates[k - n];
            std::string filled;
            for (std::size_t i = 0; i < t.size(); ++i) {
                if (t.substr(i, 2) == "$V") {
                    filled += value();
                    ++i;
                } else {
                    filled += t[i];
                }
            }
            std::size_t start = 0;
            while (start <= filled.size()) {
                std::size_t nl = filled.find('\n', start);
                if (nl == std::string::npos) nl = filled.size();
                line(out, indent, std::string_view(filled).substr(start, nl - start));
                start = nl + 1;
            }
        }
        if (depth < 3 && pick(0, 2) == 0) {
            const int step = pick(0, 4) == 0 ? 4 : pick(1, 3);
            const int children = pick(1, 3);
            for (int i = 0; i < children; ++i) construct(out, indent + step, depth + 1);
        }
        if (pick(0, 8) == 0) out += '\n';
    }

    // Splices, drops or re-indents a line, or puts a value into one.
    void mutate(std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        if (lines.empty()) return;
        const std::size_t at = pick(0, lines.size() - 1);
        switch (pick(0, 3)) {
            case 0:
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 1:
                lines[at].insert(0, static_cast<std::size_t>(pick(1, 4)), ' ');
                break;
            case 2:
                lines[at].insert(pick(0, lines[at].size()), value());
                break;
            default:
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                             lines[pick(0, lines.size() - 1)]);
                break;
        }
        out.clear();
        for (const std::string& l : lines) out += l + '\n';
    }

    std::mt19937_64 rng_;
    std::vector<std::string> seed_lines_;
    bool hostile_;
};

inline std::vector<std::string> fuzz_seed_lines() {
    std::vector<std::string> lines;
    const std::filesystem::path dir = std::filesystem::path(QEV_SOURCE_DIR) / "fuzz" / "corpus";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

// What the exploring tests share: a count or seed from the environment, a
// failing source cut down to the lines that keep it failing, and a source
// shown as a C string literal (tabs and other bytes that look like blanks
// stay visible).
inline std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Drops lines of `source` while `fails` still holds: what is left shows the
// class of the failure.
template <class Fails>
std::string minimized(std::string source, Fails&& fails) {
    bool shrunk = true;
    while (shrunk) {
        shrunk = false;
        std::size_t start = 0;
        while (start < source.size()) {
            const std::size_t nl = source.find('\n', start);
            const std::size_t end = nl == std::string::npos ? source.size() : nl + 1;
            std::string fewer = source.substr(0, start) + source.substr(end);
            if (fails(fewer)) {
                source = std::move(fewer);
                shrunk = true;
            } else {
                start = end;
            }
        }
    }
    return source;
}

inline std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + '"';
}

}  // namespace qev::testing

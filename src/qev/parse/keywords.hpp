// The keywords of .qev lines, in one table: the line classifier dispatches
// on it, the variable reader takes from it the line starts it refuses, and
// the formatter the keywords that count only when they stand alone.
//
// A row is a start of the comment-stripped code of a line. The classifier
// tests the rows in table order, the first that fits deciding; since every
// row is a byte comparison at the start of the code, only the rows of the
// code's first byte can fit, and kRowsByFirstByte lists those, in order.
// Rows of the first phase are tested before the task and variable tests,
// rows of the second after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace qev::parse::keywords {

// What the classifier makes of a line whose code a row fits.
enum class Construct : std::uint8_t {
    None,  // a start the variable reader refuses that the classifier reads by other rules
    CodeBlock,
    Divider,
    SpawnParallel,
    SpawnSequential,
    EntityDef,
    Metric,
    Group,
    Define,
    Mutate,
    Delete,
    QueryBlock,
    InlineQuery,
    States,
    Validate,
    Flow,
    Check,
    Form,
    ModDef,
    ModInvoke,
    Project,
    Commands,
    Serve,
    Sync,
    Git,
    Snap,
    Diff,
    History,
    StatusDef,
    Conditional,
    Bold,
    Webhook,
    Remember,
    Recall,
    EmbedMarker,
    FilesDef,
    PolicyDef,
    GateDef,
    Escalate,
    UseBlock,
    ProjectScope,
    ModInvocation,
    Issue,
    ThreadComment,
    Routine,
    LatticeValidates,
    LatticeConstraint,
    LatticeSchema,
    LatticeFrontier,
    PressureEffect,
    UnitCell,
    Symmetry,
};

// How the rest of the code must look for a row to fit, beyond starting
// with the row's text.
enum class Form : std::uint8_t {
    Start,        // nothing more
    Whole,        // the code is the text, nothing after it
    NotParen,     // the next byte, if any, is not '('
    EndsColon,    // the code ends with ':'
    Unless,       // the code does not start with `unless`
    HasSlash,     // the code holds a '/' somewhere
    TwoOrMore,    // the code is at least two bytes long
    Dashes,       // the code is '-' bytes only
    Bold,         // at least five bytes, ending in "**"
};

enum class Phase : std::uint8_t { BeforeTask, AfterVariable };

struct Row {
    std::string_view text;
    Construct construct;
    Form form = Form::Start;
    Phase phase = Phase::BeforeTask;
    // How many leading bytes of `text` the variable reader refuses as the
    // start of a variable line (0: it does not refuse them).
    std::uint8_t refused = 0;
    std::string_view unless = {};
};

using C = Construct;
using F = Form;
inline constexpr Phase kAfter = Phase::AfterVariable;

// In the classifier's order. `refused` counts the bytes of the start that the
// variable reader refuses, which for some rows is shorter than the row
// ("define:" for "define:@", "-" for "---", "validate" for "validate ").
inline constexpr Row kRows[] = {
    {"```", C::CodeBlock},
    {"---", C::Divider, F::Dashes, Phase::BeforeTask, 1},
    {"+", C::SpawnParallel, F::Whole, Phase::BeforeTask, 1},
    {"++", C::SpawnSequential, F::Whole, Phase::BeforeTask, 1},
    {"## Entity:", C::EntityDef, F::Start, Phase::BeforeTask, 1},
    {"## Entity :", C::EntityDef, F::Start, Phase::BeforeTask, 1},
    {"## Metric:", C::Metric, F::Start, Phase::BeforeTask, 1},
    {"## Metric :", C::Metric, F::Start, Phase::BeforeTask, 1},
    {"#", C::Group, F::NotParen, Phase::BeforeTask, 1},
    {"define:@", C::Define, F::Start, Phase::BeforeTask, 7},
    {"define:$", C::Define, F::Start, Phase::BeforeTask, 7},
    {"mutate:@", C::Mutate, F::Start, Phase::BeforeTask, 7},
    {"mutate:$", C::Mutate, F::Start, Phase::BeforeTask, 7},
    {"delete:@", C::Delete, F::Start, Phase::BeforeTask, 7},
    {"delete:$", C::Delete, F::Start, Phase::BeforeTask, 7},
    {"query:", C::QueryBlock, F::Start, Phase::BeforeTask, 6},
    {"? ", C::InlineQuery, F::Start, Phase::BeforeTask, 2},
    {"states:", C::States, F::Whole, Phase::BeforeTask, 7},
    {"validate ", C::Validate, F::EndsColon, Phase::BeforeTask, 8},
    {"flow:", C::Flow, F::Whole, Phase::BeforeTask, 5},
    {"check:", C::Check, F::Unless, Phase::BeforeTask, 6, "check:@"},
    {"form:", C::Form, F::Unless, Phase::BeforeTask, 5, "form:install"},
    {"mod:$", C::ModDef, F::Start, Phase::BeforeTask, 4},
    {"mod:", C::ModInvoke, F::Start, Phase::BeforeTask, 4},
    {"project:", C::Project},
    {"commands:", C::Commands},
    {"serve:", C::Serve},
    {"sync:", C::Sync},
    {"git:", C::Git, F::Start, Phase::BeforeTask, 4},
    {"snap:", C::Snap, F::Start, Phase::BeforeTask, 5},
    {"diff:", C::Diff, F::Start, Phase::BeforeTask, 5},
    {"history:", C::History, F::Start, Phase::BeforeTask, 8},
    {"status:", C::StatusDef, F::HasSlash, Phase::BeforeTask, 7},
    {"if ", C::Conditional, F::EndsColon, Phase::BeforeTask, 3},
    {"**", C::Bold, F::Bold},
    {"webhook:", C::Webhook, F::Start, Phase::BeforeTask, 8},
    {"remember:", C::Remember, F::Start, Phase::BeforeTask, 9},
    {"recall:", C::Recall, F::Start, Phase::BeforeTask, 7},
    {"^", C::EmbedMarker, F::TwoOrMore, Phase::BeforeTask, 1},
    {"files:", C::FilesDef, F::Start, Phase::BeforeTask, 6},
    {"policy:", C::PolicyDef, F::Start, Phase::BeforeTask, 7},
    {"gate:", C::GateDef, F::Unless, Phase::BeforeTask, 5, "gate:name"},
    {"escalate:", C::Escalate, F::Start, Phase::BeforeTask, 9},
    {"use $", C::UseBlock, F::Start, Phase::BeforeTask, 4},
    {"use @", C::UseBlock, F::Start, Phase::BeforeTask, 4},
    {"%", C::ProjectScope, F::TwoOrMore},
    {"$", C::ModInvocation, F::Start, Phase::BeforeTask, 1},
    {"issue:", C::Issue},
    {"comment:", C::ThreadComment},
    // A task's bracket and a reference: read by the task test and as prose.
    {"[", C::None, F::Start, Phase::BeforeTask, 1},
    {"@", C::None, F::Start, Phase::BeforeTask, 1},
    {"routine:", C::Routine, F::Start, kAfter, 8},
    {"lattice_validates:", C::LatticeValidates, F::Start, kAfter},
    {"lattice_constraint:", C::LatticeConstraint, F::Start, kAfter},
    {"lattice_schema:", C::LatticeSchema, F::Start, kAfter},
    {"lattice_frontier:", C::LatticeFrontier, F::Start, kAfter},
    {"pressure_effect:", C::PressureEffect, F::Start, kAfter},
    {"unit_cell:", C::UnitCell, F::Start, kAfter},
    {"symmetry:", C::Symmetry, F::Start, kAfter},
};

inline constexpr std::size_t kRowCount = std::size(kRows);
static_assert(kRowCount < 256);

// True when `code` starts with `text`.
constexpr bool starts(std::string_view code, std::string_view text) {
    return code.size() >= text.size() && code.substr(0, text.size()) == text;
}

// True when the rest of `code`, which starts with the row's text, has the
// row's form.
constexpr bool form_fits(const Row& row, std::string_view code) {
    switch (row.form) {
        case Form::Start: return true;
        case Form::Whole: return code.size() == row.text.size();
        case Form::NotParen: return code.size() < 2 || code[1] != '(';
        case Form::EndsColon: return code.back() == ':';
        case Form::Unless: return !starts(code, row.unless);
        case Form::HasSlash: return code.find('/') != std::string_view::npos;
        case Form::TwoOrMore: return code.size() >= 2;
        case Form::Dashes: return code.find_first_not_of('-') == std::string_view::npos;
        case Form::Bold: return code.size() >= 5 && code.ends_with("**");
    }
    return false;
}

// True when the row fits `code`.
constexpr bool fits(const Row& row, std::string_view code) {
    return starts(code, row.text) && form_fits(row, code);
}

// The rows of each first byte, in table order: rows kRowsByFirstByte.order
// [start[b], start[b + 1]) begin with byte b.
struct RowIndex {
    std::array<std::uint8_t, 257> start{};
    std::array<std::uint8_t, kRowCount> order{};
};
inline constexpr RowIndex kRowsByFirstByte = [] {
    RowIndex index;
    std::size_t n = 0;
    for (unsigned b = 0; b < 256; ++b) {
        index.start[b] = static_cast<std::uint8_t>(n);
        for (std::size_t r = 0; r < kRowCount; ++r)
            if (static_cast<unsigned char>(kRows[r].text.front()) == b)
                index.order[n++] = static_cast<std::uint8_t>(r);
    }
    index.start[256] = static_cast<std::uint8_t>(n);
    return index;
}();

// Calls f(row) for the rows that may fit `code` (those of its first byte),
// in table order, until f returns true; returns whether one did.
template <class F>
constexpr bool any_row_of(std::string_view code, F&& f) {
    if (code.empty()) return false;
    const auto b = static_cast<unsigned char>(code.front());
    for (std::size_t k = kRowsByFirstByte.start[b]; k < kRowsByFirstByte.start[b + 1]; ++k)
        if (f(kRows[kRowsByFirstByte.order[k]])) return true;
    return false;
}

namespace detail {

template <std::size_t I>
inline constexpr unsigned char kFirstByte = static_cast<unsigned char>(kRows[I].text.front());

// Row I tested with the length of its text known to the compiler, so that
// the comparison is a few loads rather than a library call.
template <std::size_t I>
inline bool row_fits(std::string_view code) {
    constexpr std::string_view text = kRows[I].text;
    return code.size() >= text.size() && std::memcmp(code.data(), text.data(), text.size()) == 0 &&
           form_fits(kRows[I], code);
}

// The first row of phase P with first byte B that fits `code`, or null.
template <unsigned char B, Phase P>
const Row* classify_byte(std::string_view code) {
    return [code]<std::size_t... I>(std::index_sequence<I...>) -> const Row* {
        const Row* found = nullptr;
        (void)(((kFirstByte<I> == B && kRows[I].phase == P && kRows[I].construct != Construct::None &&
                 row_fits<I>(code) && (found = &kRows[I]) != nullptr) ||
                ...));
        return found;
    }(std::make_index_sequence<kRowCount>{});
}

using Classifier = const Row* (*)(std::string_view);

// One classifier per byte that starts a row; null for the other bytes.
template <Phase P>
inline constexpr std::array<Classifier, 256> kClassifiers =
    []<std::size_t... I>(std::index_sequence<I...>) {
        std::array<Classifier, 256> table{};
        ((table[kFirstByte<I>] = &classify_byte<kFirstByte<I>, P>), ...);
        return table;
    }(std::make_index_sequence<kRowCount>{});

}  // namespace detail

// The first row of phase P that fits `code`, or null.
template <Phase P>
inline const Row* classify(std::string_view code) {
    if (code.empty()) return nullptr;
    const detail::Classifier f = detail::kClassifiers<P>[static_cast<unsigned char>(code.front())];
    return f ? f(code) : nullptr;
}

// True when `code` starts with a start that the variable reader refuses.
constexpr bool refused_as_variable(std::string_view code) {
    return any_row_of(code, [&](const Row& row) {
        return row.refused > 0 && starts(code, row.text.substr(0, row.refused));
    });
}

// True when `word` followed by ':' is a keyword that counts only when it
// stands alone on its line ("states:", "flow:"): with anything after it, the
// line is no longer that keyword.
constexpr bool is_whole_line_keyword(std::string_view word) {
    for (const Row& row : kRows)
        if (row.form == Form::Whole && row.text.size() == word.size() + 1 &&
            row.text.back() == ':' && starts(row.text, word))
            return true;
    return false;
}

}  // namespace qev::parse::keywords

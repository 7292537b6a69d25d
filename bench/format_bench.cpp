// fmt throughput beside parse, in bytes of source per second, on the
// generated document (>= 10 MiB) and on the real Markdown files of the shared
// corpora (skipped when absent): parse alone, fmt (parse and format, what the
// module function does), and format alone on a document parsed beforehand.
//
// The growth checks time fmt on one shape of input at n and at 4n lines
// (best of the iterations each) and report time(4n) / time(n) as "x4": about
// 4 for linear work, 16 for quadratic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inputs.hpp"
#include "qev/format/formatter.hpp"
#include "qev/lib.hpp"

namespace {

using qev_bench::generated_doc;
using qev_bench::markdown_doc;
using qev_bench::set_bytes;

namespace fs = std::filesystem;

// An empty input means markdown_doc found no corpus, so the row is skipped before any timing; the
// generated document always holds at least one section and is never empty.
void run_parse(benchmark::State& state, const std::string& doc) {
    if (doc.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    for (auto _ : state) {
        auto result = qev_core::parse_source(doc);
        benchmark::DoNotOptimize(result);
        if (!result) state.SkipWithError(result.error().display().c_str());
    }
    set_bytes(state, doc);
}

void run_fmt(benchmark::State& state, const std::string& doc) {
    if (doc.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    std::size_t out_bytes = 0;
    for (auto _ : state) {
        // fmt parses and then formats, so this row times both steps together; a failure breaks out
        // because SkipWithError alone does not end the loop.
        auto result = qev_core::fmt(doc);
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            break;
        }
        out_bytes = result.value().size();
        benchmark::DoNotOptimize(result);
    }
    set_bytes(state, doc);
    state.counters["out_bytes"] = static_cast<double>(out_bytes);
}

void run_format_only(benchmark::State& state, const std::string& doc) {
    if (doc.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
    // Parsing happens once, before the loop, so only format is timed; the source size is passed as
    // its second argument.
    auto parsed = qev_core::parse_source(doc);
    if (!parsed) {
        state.SkipWithError(parsed.error().display().c_str());
        return;
    }
    for (auto _ : state) {
        std::string out = qev::format::format(parsed.value(), doc.size());
        benchmark::DoNotOptimize(out);
    }
    set_bytes(state, doc);
}

// ---------------------------------------------------------------- growth

std::string repeat(std::string_view s, std::size_t n) {
    // Reserving the exact final size, s.size() * n, keeps the appends from reallocating.
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out.append(s);
    return out;
}

// The inputs of the growth checks, n lines each (and a few around them).
std::string empty_lines_in_code(std::size_t n) { return "```\n" + repeat("\n", n) + "x\n```\n"; }
// The n empty lines sit inside a block description, between its two text lines a and b, so fmt
// meets them within one value.
std::string empty_lines_in_description(std::size_t n) {
    return "issue: t\n  description: |\n    a\n" + repeat("\n", n) + "    b\n";
}
std::string many_headings(std::size_t n) { return repeat("# heading\n", n); }
// Each body line is 21 bytes, so n = 40,000 gives about 840 KB and 4n about 3.36 MB, after a
// one-line heading.
std::string long_body(std::size_t n) { return "# heading\n" + repeat("  a line of the body\n", n); }

void run_growth(benchmark::State& state, const std::function<std::string(std::size_t)>& make) {
    // small holds kLines lines and large four times as many, 160,000; both are built once, outside
    // the timed loop.
    constexpr std::size_t kLines = 40'000;
    const std::string small = make(kLines), large = make(4 * kLines);
    using Clock = std::chrono::steady_clock;
    // Times one fmt call on the steady clock by hand, since the ratio needs the time of each size
    // on its own, not the iteration's total.
    auto time_one = [](const std::string& doc) {
        const auto t0 = Clock::now();
        auto r = qev_core::fmt(doc);
        benchmark::DoNotOptimize(r);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // 1e30 starts each minimum above any real time, so the first iteration sets both; keeping the
    // best of many passes damps noise from other work.
    double best_small = 1e30, best_large = 1e30;
    for (auto _ : state) {
        best_small = std::min(best_small, time_one(small));
        best_large = std::min(best_large, time_one(large));
    }
    // Each iteration formats both inputs, so their sizes add up to the bytes per iteration.
    set_bytes(state, small.size() + large.size());
    // For example, 2 ms for small and 8 ms for large give x4 = 4, linear; 32 ms for large would
    // give 16, quadratic.
    state.counters["x4"] = best_large / best_small;
}

void BM_FmtGrowth_EmptyLinesInCode(benchmark::State& s) { run_growth(s, empty_lines_in_code); }
void BM_FmtGrowth_EmptyLinesInDescription(benchmark::State& s) {
    run_growth(s, empty_lines_in_description);
}
void BM_FmtGrowth_ManyHeadings(benchmark::State& s) { run_growth(s, many_headings); }
void BM_FmtGrowth_LongBody(benchmark::State& s) { run_growth(s, long_body); }

// Each input gets three rows: parse alone, fmt, and format alone, so the cost of formatting can be
// read off beside parsing.
void BM_Parse_Generated(benchmark::State& state) { run_parse(state, generated_doc()); }
void BM_Fmt_Generated(benchmark::State& state) { run_fmt(state, generated_doc()); }
void BM_FormatOnly_Generated(benchmark::State& state) { run_format_only(state, generated_doc()); }
void BM_Parse_Markdown(benchmark::State& state) { run_parse(state, markdown_doc()); }
void BM_Fmt_Markdown(benchmark::State& state) { run_fmt(state, markdown_doc()); }
void BM_FormatOnly_Markdown(benchmark::State& state) { run_format_only(state, markdown_doc()); }

}  // namespace

BENCHMARK(BM_Parse_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fmt_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatOnly_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fmt_Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatOnly_Markdown)->Unit(benchmark::kMillisecond);

// MinTime(1.0) keeps each growth row running for at least a second, so the minima come from
// several passes.
BENCHMARK(BM_FmtGrowth_EmptyLinesInCode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FmtGrowth_EmptyLinesInDescription)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FmtGrowth_ManyHeadings)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FmtGrowth_LongBody)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();

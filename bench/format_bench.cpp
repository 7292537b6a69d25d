// fmt throughput beside parse, in bytes of source per second, on the
// generated document (>= 10 MiB) and on the real Markdown files of the shared
// corpora (skipped when absent): parse alone, fmt (parse and format, what the
// module function does), and format alone on a document parsed beforehand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

BENCHMARK_MAIN();

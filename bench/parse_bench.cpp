// Parser throughput beside md4c, on the generated document (10 MiB) and on
// the Markdown files of the shared corpora joined and repeated four times
// (about 10 MB; skipped when absent):
//   Parse_*        qev parse only: build the tree and free it
//   ParseJson_*    qev parse plus the pretty JSON syntax tree
//   Md4cParse_*    md4c's md_parse with empty callbacks (CommonMark dialect)
//   Md4cHtml_*     md4c's md_html into one std::string
// Parse_* also reports `allocs_per_MB`, calls of operator new per MB of input
// for one parse (a counting operator new lives in this binary; the arena's
// huge blocks are mapped directly and not counted), and `tree_x_input`, the
// bytes of the tree's arena per byte of input.
// md4c is optional: without it only the qev benchmarks are built.
//
// Corpus directory: $QEV_CORPORA_DIR, else ../shared/corpora beside the
// source tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "inputs.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"

#ifdef QEV_HAVE_MD4C
#include <md4c-html.h>
#include <md4c.h>
#endif

// ------------------------------------------------------ counting operator new

namespace {

using qev_bench::generated_doc;
using qev_bench::markdown_doc;
using qev_bench::set_bytes;
std::atomic<std::size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t al) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(al);
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t al) { return operator new(n, al); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;




bool have(benchmark::State& state, const std::string& doc) {
    if (!doc.empty()) return true;
    state.SkipWithError("corpus not found");
    return false;
}

// Calls of operator new per MB of input for one parse (build and free).
double allocations_per_mb(const std::string& doc) {
    const std::size_t before = g_allocations.load(std::memory_order_relaxed);
    {
        auto result = qev_core::parse_source(doc);
        benchmark::DoNotOptimize(result);
    }
    const std::size_t count = g_allocations.load(std::memory_order_relaxed) - before;
    return static_cast<double>(count) / (static_cast<double>(doc.size()) / 1e6);
}

void run_parse(benchmark::State& state, const std::string& doc) {
    if (!have(state, doc)) return;
    for (auto _ : state) {
        auto result = qev_core::parse_source(doc);
        benchmark::DoNotOptimize(result);
        if (!result) state.SkipWithError(result.error().display().c_str());
    }
    set_bytes(state, doc);
    state.counters["allocs_per_MB"] = allocations_per_mb(doc);
    // The tree's size: bytes taken from its arena per byte of input.
    if (auto result = qev_core::parse_source(doc); result)
        state.counters["tree_x_input"] = static_cast<double>(result.value().arena().used()) /
                                         static_cast<double>(doc.size());
}

void run_parse_json(benchmark::State& state, const std::string& doc) {
    if (!have(state, doc)) return;
    std::size_t json_bytes = 0;
    for (auto _ : state) {
        auto result = qev_core::parse_source(doc);
        if (!result) {
            state.SkipWithError(result.error().display().c_str());
            break;
        }
        std::string out;
        out.reserve(128);
        qev::json::write_document(out, result.value());
        json_bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    set_bytes(state, doc);
    state.counters["json_bytes"] = static_cast<double>(json_bytes);
}

void BM_Parse_Generated(benchmark::State& state) { run_parse(state, generated_doc()); }
void BM_Parse_Markdown(benchmark::State& state) { run_parse(state, markdown_doc()); }
void BM_ParseJson_Generated(benchmark::State& state) { run_parse_json(state, generated_doc()); }
void BM_ParseJson_Markdown(benchmark::State& state) { run_parse_json(state, markdown_doc()); }

#ifdef QEV_HAVE_MD4C

int md_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int md_span(MD_SPANTYPE, void*, void*) { return 0; }
int md_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void run_md4c_parse(benchmark::State& state, const std::string& doc) {
    if (!have(state, doc)) return;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = 0;  // plain CommonMark
    parser.enter_block = md_block;
    parser.leave_block = md_block;
    parser.enter_span = md_span;
    parser.leave_span = md_span;
    parser.text = md_text;
    for (auto _ : state) {
        int rc = md_parse(doc.data(), static_cast<MD_SIZE>(doc.size()), &parser, nullptr);
        benchmark::DoNotOptimize(rc);
    }
    set_bytes(state, doc);
}

void append_html(const MD_CHAR* text, MD_SIZE size, void* user) {
    static_cast<std::string*>(user)->append(text, size);
}

void run_md4c_html(benchmark::State& state, const std::string& doc) {
    if (!have(state, doc)) return;
    std::size_t html_bytes = 0;
    for (auto _ : state) {
        std::string out;
        out.reserve(doc.size() + doc.size() / 4);
        md_html(doc.data(), static_cast<MD_SIZE>(doc.size()), append_html, &out, 0, 0);
        html_bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    set_bytes(state, doc);
    state.counters["html_bytes"] = static_cast<double>(html_bytes);
}

void BM_Md4cParse_Generated(benchmark::State& state) { run_md4c_parse(state, generated_doc()); }
void BM_Md4cParse_Markdown(benchmark::State& state) { run_md4c_parse(state, markdown_doc()); }
void BM_Md4cHtml_Generated(benchmark::State& state) { run_md4c_html(state, generated_doc()); }
void BM_Md4cHtml_Markdown(benchmark::State& state) { run_md4c_html(state, markdown_doc()); }

#endif

}  // namespace

BENCHMARK(BM_Parse_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Markdown)->Unit(benchmark::kMillisecond);
#ifdef QEV_HAVE_MD4C
BENCHMARK(BM_Md4cParse_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md4cParse_Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md4cHtml_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md4cHtml_Markdown)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();

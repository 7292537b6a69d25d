// Markdown import throughput, in bytes of Markdown per second, on the
// Markdown files of the shared corpora repeated four times (inputs.hpp): the import
// alone, the import plus the renderer (what the module's from_markdown does),
// and, when md4c is installed, md4c's md_html on the same text as a yardstick
// for a line-based C Markdown reader.
#include <benchmark/benchmark.h>

#include <string>

#include "inputs.hpp"
#include "qev/convert/from_markdown.hpp"
#include "qev/lib.hpp"

#ifdef QEV_HAVE_MD4C
#include <md4c-html.h>
#endif

namespace {

using qev_bench::markdown_doc;
using qev_bench::set_bytes;



void BM_FromMarkdown_Import(benchmark::State& state) {
    const std::string& doc = markdown_doc();
    if (doc.empty()) return state.SkipWithError("corpus not found");
    for (auto _ : state) {
        auto result = qev::convert::from_markdown(doc);
        benchmark::DoNotOptimize(result);
    }
    set_bytes(state, doc);
}

void BM_FromMarkdown_ImportRender(benchmark::State& state) {
    const std::string& doc = markdown_doc();
    if (doc.empty()) return state.SkipWithError("corpus not found");
    std::size_t out_bytes = 0;
    for (auto _ : state) {
        auto result = qev_core::from_markdown(doc);
        if (!result) return state.SkipWithError(result.error().display().c_str());
        const std::string text = qev_core::render_doc(result.value());
        out_bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    set_bytes(state, doc);
    state.counters["qev_bytes"] = static_cast<double>(out_bytes);
}

#ifdef QEV_HAVE_MD4C
void append_html(const MD_CHAR* text, MD_SIZE size, void* out) {
    static_cast<std::string*>(out)->append(text, size);
}

void BM_Md4c_Html(benchmark::State& state) {
    const std::string& doc = markdown_doc();
    if (doc.empty()) return state.SkipWithError("corpus not found");
    std::size_t out_bytes = 0;
    for (auto _ : state) {
        std::string html;
        html.reserve(doc.size() + doc.size() / 4);
        md_html(doc.data(), static_cast<MD_SIZE>(doc.size()), append_html, &html, 0, 0);
        out_bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    set_bytes(state, doc);
    state.counters["html_bytes"] = static_cast<double>(out_bytes);
}
BENCHMARK(BM_Md4c_Html)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_FromMarkdown_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromMarkdown_ImportRender)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Import throughput, in bytes of input per second.
//
// JSON: from_json as the module runs it (the import, then the renderer into
// an output buffer) on canada.json, citm_catalog.json and twitter.json of the
// shared json-bench corpus (/0, /1, /2), the import alone, and, when
// RapidJSON is installed, RapidJSON's DOM parse of the same text as a
// yardstick (a reader that writes no text). The files are compressed; `xz`
// unpacks them.
//
// Markdown: on the Markdown files of the shared corpora repeated four times
// (inputs.hpp): the import alone, the import plus the renderer (what the
// module's from_markdown does), and, when md4c is installed, md4c's md_html
// on the same text as a yardstick for a line-based C Markdown reader.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

#include "inputs.hpp"
#include "qev/convert/from_json.hpp"
#include "qev/convert/from_markdown.hpp"
#include "qev/lib.hpp"
#include "qev/out_buffer.hpp"

#ifdef QEV_HAVE_MD4C
#include <md4c-html.h>
#endif
#ifdef QEV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

using qev_bench::markdown_doc;
using qev_bench::set_bytes;

constexpr std::array<const char*, 3> kJsonFiles = {"canada", "citm_catalog", "twitter"};

// The unpacked text of json-bench/<name>.json.xz; empty when it cannot be had.
const std::string& json_file(std::size_t i) {
    static std::array<std::string, kJsonFiles.size()> texts;
    std::string& text = texts.at(i);
    if (!text.empty()) return text;
    const auto path = qev_bench::corpora_dir() / "json-bench" / (std::string(kJsonFiles[i]) + ".json.xz");
    const std::string command = "xz -dc '" + path.string() + "' 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[1 << 16];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
        if (pclose(pipe) != 0) text.clear();
    }
    return text;
}

void BM_FromJson_ImportRender(benchmark::State& state) {
    const std::string& json = json_file(static_cast<std::size_t>(state.range(0)));
    if (json.empty()) return state.SkipWithError("corpus not found");
    state.SetLabel(kJsonFiles[static_cast<std::size_t>(state.range(0))]);
    std::size_t out_bytes = 0;
    for (auto _ : state) {
        auto doc = qev_core::from_json(qev::Borrowed::promised(json));
        if (!doc) return state.SkipWithError(doc.error().display().c_str());
        qev::OutputBuffer out(json.size() + json.size() / 8 + 16);
        qev_core::render_doc(doc.value(), out);
        out_bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, json);
    state.counters["qev_bytes"] = static_cast<double>(out_bytes);
}

void BM_FromJson_Import(benchmark::State& state) {
    const std::string& json = json_file(static_cast<std::size_t>(state.range(0)));
    if (json.empty()) return state.SkipWithError("corpus not found");
    state.SetLabel(kJsonFiles[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        auto doc = qev::convert::from_json(qev::Borrowed::promised(json));
        benchmark::DoNotOptimize(doc);
    }
    set_bytes(state, json);
}

#ifdef QEV_HAVE_RAPIDJSON
void BM_FromJson_RapidJsonDom(benchmark::State& state) {
    const std::string& json = json_file(static_cast<std::size_t>(state.range(0)));
    if (json.empty()) return state.SkipWithError("corpus not found");
    state.SetLabel(kJsonFiles[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(json.data(), json.size());
        if (d.HasParseError()) return state.SkipWithError("RapidJSON parse error");
        benchmark::DoNotOptimize(d);
    }
    set_bytes(state, json);
}
BENCHMARK(BM_FromJson_RapidJsonDom)->DenseRange(0, kJsonFiles.size() - 1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_FromJson_ImportRender)->DenseRange(0, kJsonFiles.size() - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromJson_Import)->DenseRange(0, kJsonFiles.size() - 1)->Unit(benchmark::kMillisecond);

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

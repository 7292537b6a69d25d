// Parser throughput: parse alone and parse plus the pretty JSON syntax tree,
// in bytes of source per second, on the generated document (>= 10 MiB) and on
// the real Markdown files of the shared corpora (skipped when absent).
//
// Corpus directory: $QEV_CORPORA_DIR, else ../shared/corpora beside the
// source tree, else /work/shared/corpora.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gen_doc.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"

namespace {

namespace fs = std::filesystem;

const std::string& generated_doc() {
    static const std::string doc = qev_bench::generate_document(std::size_t{10} << 20);
    return doc;
}

fs::path corpora_dir() {
    if (const char* env = std::getenv("QEV_CORPORA_DIR")) return env;
    for (fs::path p : {fs::path(QEV_SOURCE_DIR) / ".." / "shared" / "corpora",
                       fs::path("/work/shared/corpora")}) {
        if (fs::is_directory(p)) return p;
    }
    return {};
}

// All Markdown files of the corpus joined into one text; empty when absent.
const std::string& markdown_doc() {
    static const std::string doc = [] {
        std::string all;
        const fs::path dir = corpora_dir() / "markdown";
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return all;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const auto ext = entry.path().extension();
            if (ext == ".md" || (ext == ".txt" && entry.path().filename() != "SOURCES.txt")) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            all += text.str();
            all += '\n';
        }
        return all;
    }();
    return doc;
}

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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}

void run_parse_json(benchmark::State& state, const std::string& doc) {
    if (doc.empty()) {
        state.SkipWithError("corpus not found");
        return;
    }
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
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
    state.counters["json_bytes"] = static_cast<double>(json_bytes);
}

void BM_Parse_Generated(benchmark::State& state) { run_parse(state, generated_doc()); }
void BM_ParseJson_Generated(benchmark::State& state) { run_parse_json(state, generated_doc()); }
void BM_Parse_Markdown(benchmark::State& state) { run_parse(state, markdown_doc()); }
void BM_ParseJson_Markdown(benchmark::State& state) { run_parse_json(state, markdown_doc()); }

}  // namespace

BENCHMARK(BM_Parse_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Generated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson_Markdown)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Markdown import throughput, in bytes of Markdown per second, on the
// Markdown files of the shared corpora repeated to about 10 MB: the import
// alone, the import plus the renderer (what the module's from_markdown does),
// and, when md4c is installed, md4c's md_html on the same text as a yardstick
// for a line-based C Markdown reader.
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

#include "qev/convert/from_markdown.hpp"
#include "qev/lib.hpp"

#ifdef QEV_HAVE_MD4C
#include <md4c-html.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTargetBytes = std::size_t{10} << 20;

fs::path corpora_dir() {
    if (const char* env = std::getenv("QEV_CORPORA_DIR")) return env;
    for (fs::path p : {fs::path(QEV_SOURCE_DIR) / ".." / "shared" / "corpora",
                       fs::path("/work/shared/corpora")}) {
        if (fs::is_directory(p)) return p;
    }
    return {};
}

// The corpus files joined, repeated until the text reaches kTargetBytes;
// empty when the corpus is absent.
const std::string& markdown_doc() {
    static const std::string doc = [] {
        std::string once;
        const fs::path dir = corpora_dir() / "markdown";
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) return once;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const auto ext = entry.path().extension();
            if (ext == ".md" || (ext == ".txt" && entry.path().filename() != "SOURCES.txt"))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            once += text.str();
            once += '\n';
        }
        if (once.empty()) return once;
        std::string all;
        all.reserve(kTargetBytes + once.size());
        while (all.size() < kTargetBytes) all += once;
        return all;
    }();
    return doc;
}

void set_bytes(benchmark::State& state, const std::string& doc) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(doc.size()));
}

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

// The inputs every benchmark measures on, so that figures from different
// binaries compare: the generated document of 10 MiB (every construct, see
// gen_doc.hpp) and the Markdown files of the shared corpora joined and
// repeated four times (about 10 MB). The corpora are $QEV_CORPORA_DIR, else
// ../shared/corpora beside the checkout.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gen_doc.hpp"

namespace qev_bench {

inline std::filesystem::path corpora_dir() {
    if (const char* env = std::getenv("QEV_CORPORA_DIR"); env && *env) return env;
    return std::filesystem::path(QEV_SOURCE_DIR) / ".." / "shared" / "corpora";
}

inline const std::string& generated_doc() {
    static const std::string doc = generate_document(std::size_t{10} << 20);
    return doc;
}

// The Markdown corpus joined (each file followed by a newline) and repeated
// four times; empty when the corpus is absent.
inline const std::string& markdown_doc() {
    static const std::string doc = [] {
        namespace fs = std::filesystem;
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
        std::string four;
        four.reserve(4 * once.size());
        for (int k = 0; k < 4; ++k) four += once;
        return four;
    }();
    return doc;
}

// Throughput in bytes of `input_bytes` per iteration.
inline void set_bytes(benchmark::State& state, std::size_t input_bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(input_bytes));
}

inline void set_bytes(benchmark::State& state, const std::string& input) {
    set_bytes(state, input.size());
}

}  // namespace qev_bench

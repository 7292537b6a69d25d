// Export throughput on the generated document (>= 10 MiB): the JSON data
// object and the document index beside parsing alone, each as the module
// runs it (parse, then the step) and as the step alone on a parsed document
// (the index also without its JSON text), in bytes of source per second.
#include <benchmark/benchmark.h>

#include <string>

#include "inputs.hpp"
#include "qev/index/doc_index.hpp"
#include "qev/index/doc_index_json.hpp"
#include "qev/lib.hpp"

namespace {

using qev_bench::generated_doc;
using qev_bench::markdown_doc;


// Parses the generated document once, on the first call, and hands every benchmark the same
// instance, so the step-alone rows time only their step; if parsing fails, those rows run on an
// empty default Document instead.
const qev::Document& parsed_doc() {
    static const qev::Document doc = [] {
        auto r = qev_core::parse_source(generated_doc());
        return r ? std::move(r).value() : qev::Document{};
    }();
    return doc;
}

// Throughput is always the source size times the iteration count, whatever the step writes;
// out_bytes, the size of the last iteration's output, is reported as a separate counter, and 0
// marks rows that write no text.
void set_bytes(benchmark::State& state, std::size_t out_bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(generated_doc().size()));
    state.counters["out_bytes"] = static_cast<double>(out_bytes);
}

void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        auto r = qev_core::parse_source(generated_doc());
        benchmark::DoNotOptimize(r);
    }
    set_bytes(state, 0);
}

void BM_ToJson(benchmark::State& state) {
    const qev::Document& doc = parsed_doc();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto r = qev_core::to_json(doc);
        // A failed conversion records 0 bytes, and only the last iteration's size reaches the
        // counter.
        bytes = r ? r.value().size() : 0;
        benchmark::DoNotOptimize(r);
    }
    set_bytes(state, bytes);
}

void BM_BuildIndex(benchmark::State& state) {
    const qev::Document& doc = parsed_doc();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Building the index and turning it into JSON in one expression times both steps;
        // BM_IndexRecords times the build alone.
        std::string out = qev::index::to_json(qev_core::build_index(doc));
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    set_bytes(state, bytes);
}

// The index records alone, without their JSON text.
void BM_IndexRecords(benchmark::State& state) {
    const qev::Document& doc = parsed_doc();
    for (auto _ : state) {
        auto ix = qev::index::DocIndex::build(doc);
        benchmark::DoNotOptimize(ix);
    }
    set_bytes(state, 0);
}

void BM_ParseToJson(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto parsed = qev_core::parse_source(generated_doc());
        // SkipWithError does not leave the loop by itself, so the break stops the row at the first
        // failed parse.
        if (!parsed) {
            state.SkipWithError(parsed.error().display().c_str());
            break;
        }
        auto r = qev_core::to_json(parsed.value());
        bytes = r ? r.value().size() : 0;
        benchmark::DoNotOptimize(r);
    }
    set_bytes(state, bytes);
}

void BM_ParseBuildIndex(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Parsing inside the loop times the module's whole path, unlike BM_BuildIndex, which
        // reuses parsed_doc().
        auto parsed = qev_core::parse_source(generated_doc());
        if (!parsed) {
            state.SkipWithError(parsed.error().display().c_str());
            break;
        }
        std::string out = qev::index::to_json(qev_core::build_index(parsed.value()));
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    set_bytes(state, bytes);
}

}  // namespace

// Every row reports milliseconds per iteration, and its throughput comes from set_bytes.
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseToJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBuildIndex)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

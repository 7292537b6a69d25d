// JSON throughput on the syntax tree that `parse` writes for the generated
// benchmark document (bench/gen_doc.hpp) and for the Markdown corpus
// (bench/inputs.hpp; the reading rows only, suffix _Markdown), in bytes of
// JSON per second:
//
//   reading:  the tree decoder (read_nodes: JSON -> one top-level node at a
//             time, as render reads), a copy of the same Document (the cost
//             of allocating the tree itself), and the syntax layer alone (the
//             cursor skipping the whole text);
//             beside RapidJSON's and simdjson's DOM parsers when they are found.
//   writing:  the pretty syntax tree through PrettyWriter; beside RapidJSON's
//             PrettyWriter (two-space indent) fed the very same events.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "gen_doc.hpp"
#include "inputs.hpp"
#include "qev/describe.hpp"
#include "qev/json/emit.hpp"
#include "qev/json/reader.hpp"
#include "qev/json/tree_reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/lib.hpp"

#ifdef QEV_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#ifdef QEV_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#endif

namespace {

using namespace qev;

struct Fixture {
    Document doc;
    std::string json;
};

Fixture make_fixture(const std::string& source) {
    Fixture x;
    auto parsed = qev_core::parse_source(source);
    if (parsed) {
        x.doc = std::move(parsed).value();
        json::write_document(x.json, x.doc);
    }
    return x;
}

const Fixture& fixture() {
    static const Fixture f = make_fixture(qev_bench::generated_doc());
    return f;
}

// The Markdown corpus's tree; its JSON is empty when the corpus is absent.
const Fixture& markdown_fixture() {
    static const Fixture f = make_fixture(qev_bench::markdown_doc());
    return f;
}

// The input of a reading row: 0 the generated document, 1 the Markdown corpus.
const Fixture& input(const benchmark::State& state) {
    return state.range(0) == 0 ? fixture() : markdown_fixture();
}

bool have_input(benchmark::State& state, const Fixture& f) {
    if (!f.json.empty()) return true;
    state.SkipWithError("input not found");
    return false;
}

void bytes(benchmark::State& state, std::size_t n) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// ---------------------------------------------------------------- reading

void BM_Read_TreeDecoder(benchmark::State& state) {
    if (!have_input(state, input(state))) return;
    const std::string& text = input(state).json;
    for (auto _ : state) {
        struct Count final : NodeSink {
            std::size_t nodes = 0;
            void node(const Node& n) override {
                benchmark::DoNotOptimize(&n);
                ++nodes;
            }
            void open_group(const Group&) override {}
            void close_group() override {}
        } count;
        const auto error = json::read_nodes(text, count);
        const std::size_t nodes = count.nodes;
        if (error) {
            state.SkipWithError(error->display().c_str());
            break;
        }
        benchmark::DoNotOptimize(nodes);
    }
    bytes(state, text.size());
}

// What `render` does: read the syntax tree, then write the .qev text (bytes
// per second of JSON input).
void BM_Render_EndToEnd(benchmark::State& state) {
    if (!have_input(state, input(state))) return;
    const std::string& text = input(state).json;
    for (auto _ : state) {
        qev::OutputBuffer out(text.size() / 4 + 64);
        if (const auto error = qev_core::render_json(text, out)) {
            state.SkipWithError(error->display().c_str());
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    bytes(state, text.size());
}

// The floor of any decoder into the tree: allocating and freeing the same
// Document by copying its nodes into a new document's memory.
void BM_Read_CopyOfTheTree(benchmark::State& state) {
    const Fixture& f = input(state);
    if (!have_input(state, f)) return;
    for (auto _ : state) {
        Document copy(f.json.size() / 4);
        copy.nodes() = qev::deep_copy(copy.arena(), f.doc.nodes());
        benchmark::DoNotOptimize(copy);
    }
    bytes(state, f.json.size());
}

void BM_Read_SyntaxOnly(benchmark::State& state) {
    if (!have_input(state, input(state))) return;
    const std::string& text = input(state).json;
    for (auto _ : state) {
        json::Cursor c(text);
        if (c.skip()) c.finish();
        auto st = c.status();
        benchmark::DoNotOptimize(st);
    }
    bytes(state, text.size());
}

#ifdef QEV_HAVE_RAPIDJSON
void BM_Read_RapidJsonDom(benchmark::State& state) {
    if (!have_input(state, input(state))) return;
    const std::string& text = input(state).json;
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(text.c_str(), text.size());
        if (d.HasParseError()) {
            state.SkipWithError("RapidJSON parse error");
            break;
        }
        benchmark::DoNotOptimize(d);
    }
    bytes(state, text.size());
}
#endif

#ifdef QEV_HAVE_SIMDJSON
// simdjson's DOM parse: the physical anchor of reading this text (a tape and
// one string buffer, the parser reused between iterations as it is meant to
// be).
void BM_Read_SimdjsonDom(benchmark::State& state) {
    if (!have_input(state, input(state))) return;
    const std::string& text = input(state).json;
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(text);
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc)) {
            state.SkipWithError("simdjson parse error");
            break;
        }
        benchmark::DoNotOptimize(doc);
    }
    bytes(state, text.size());
}
#endif

// ---------------------------------------------------------------- writing

void BM_Write_PrettyWriter(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        std::string out;
        out.reserve(f.json.size() + f.json.size() / 8);
        json::write_document(out, f.doc);
        benchmark::DoNotOptimize(out);
    }
    bytes(state, f.json.size());
}

#ifdef QEV_HAVE_RAPIDJSON
// The writer events of emit(), handed to RapidJSON's PrettyWriter.
class RapidJsonEvents {
public:
    explicit RapidJsonEvents(rapidjson::PrettyWriter<rapidjson::StringBuffer>& w) : w_(w) {}
    void null() { w_.Null(); }
    void boolean(bool b) { w_.Bool(b); }
    void int64(std::int64_t v) { w_.Int64(v); }
    void uint64(std::uint64_t v) { w_.Uint64(v); }
    void number(double d) { w_.Double(d); }
    void string(std::string_view s) { w_.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }
    void raw_value(std::string_view quoted) { string(quoted.substr(1, quoted.size() - 2)); }
    void start_object() { w_.StartObject(); }
    void key(std::string_view k) { w_.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); }
    void raw_key(std::string_view piece) { key(piece.substr(1, piece.size() - 4)); }
    void end_object() { w_.EndObject(); }
    void start_array() { w_.StartArray(); }
    void end_array() { w_.EndArray(); }

private:
    rapidjson::PrettyWriter<rapidjson::StringBuffer>& w_;
};

void BM_Write_RapidJsonPrettyWriter(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t size = 0;
    bool same = false;
    for (auto _ : state) {
        rapidjson::StringBuffer sb(nullptr, f.json.size() + f.json.size() / 8);
        rapidjson::PrettyWriter<rapidjson::StringBuffer> w(sb);
        w.SetIndent(' ', 2);
        RapidJsonEvents events(w);
        json::emit(f.doc, events);
        size = sb.GetSize();
        same = std::string_view(sb.GetString(), sb.GetSize()) == f.json;
        benchmark::DoNotOptimize(sb);
    }
    bytes(state, f.json.size());
    state.counters["same_bytes"] = same ? 1 : 0;
    state.counters["bytes_out"] = static_cast<double>(size);
}
#endif

}  // namespace

// The reading rows on both inputs: "/0" the generated document, "/1" the
// Markdown corpus.
#define QEV_READING(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1)
QEV_READING(BM_Read_TreeDecoder);
QEV_READING(BM_Render_EndToEnd);
QEV_READING(BM_Read_CopyOfTheTree);
QEV_READING(BM_Read_SyntaxOnly);
#ifdef QEV_HAVE_RAPIDJSON
QEV_READING(BM_Read_RapidJsonDom);
#endif
#ifdef QEV_HAVE_SIMDJSON
QEV_READING(BM_Read_SimdjsonDom);
#endif
BENCHMARK(BM_Write_PrettyWriter)->Unit(benchmark::kMillisecond);
#ifdef QEV_HAVE_RAPIDJSON
BENCHMARK(BM_Write_RapidJsonPrettyWriter)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();

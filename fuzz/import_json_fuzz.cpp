// libFuzzer target: converts arbitrary bytes with from_json (the JSON import
// and the renderer). The conversion must be total (no crash, no sanitizer
// report), a failure must be a positioned JSON conversion error, and for
// valid UTF-8 input the output text must be valid UTF-8 too: the module turns
// it into a Python str. The import, which maps reader events as they arrive,
// must also give the same nodes (or the same error) as the mapping of the
// value read whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "from_json_reference.hpp"
#include "json_value.hpp"
#include "utf8.hpp"
#include "qev/convert/from_json.hpp"
#include "qev/describe.hpp"
#include "qev/lib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    auto converted = qev_core::from_json(json);
    auto held = qev::json::parse_value(json);
    if (held.ok() != converted.ok()) {
        std::fprintf(stderr, "from_json and the value reader disagree on validity\n");
        std::abort();
    }
    if (held.ok()) {
        qev::Arena arena;
        auto nodes = qev::convert::json_value_to_nodes(arena, held.value());
        if (!nodes.ok() || !qev::equal(converted.value().nodes(), nodes.value())) {
            std::fprintf(stderr, "from_json differs from the mapping of the value read whole\n");
            std::abort();
        }
    } else if (converted.error().display() != "JSON conversion error: " + held.error().display()) {
        std::fprintf(stderr, "error texts differ: %s\n", converted.error().display().c_str());
        std::abort();
    }
    if (!converted) {
        const std::string message = converted.error().display();
        if (!message.starts_with("JSON conversion error: ") || message.find(" at line ") == std::string::npos) {
            std::fprintf(stderr, "unexpected error text: %s\n", message.c_str());
            std::abort();
        }
        return 0;
    }
    const std::string text = qev_core::render_doc(converted.value());
    if (qev_fuzz::valid_utf8(json) && !qev_fuzz::valid_utf8(text)) {
        std::fprintf(stderr, "from_json output is not valid UTF-8\n");
        std::abort();
    }
    return 0;
}

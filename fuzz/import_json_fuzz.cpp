// libFuzzer target: converts arbitrary bytes with from_json (the JSON import
// and the renderer). The conversion must be total (no crash, no sanitizer
// report), a failure must be a positioned JSON conversion error, and for
// valid UTF-8 input the output text must be valid UTF-8 too: the module turns
// it into a Python str.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "utf8.hpp"
#include "qev/lib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    auto converted = qev_core::from_json(json);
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

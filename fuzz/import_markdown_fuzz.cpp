// libFuzzer target: converts arbitrary bytes with from_markdown (the Markdown
// import and the renderer). The conversion never fails and must terminate in
// one pass on any input; for valid UTF-8 input the output text must be valid
// UTF-8 and must parse again as .qev source without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "utf8.hpp"
#include "qev/lib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view md(reinterpret_cast<const char*>(data), size);
    auto converted = qev_core::from_markdown(md);
    if (!converted) {
        std::fprintf(stderr, "from_markdown failed: %s\n", converted.error().display().c_str());
        std::abort();
    }
    const std::string text = qev_core::render_doc(converted.value());
    if (qev_fuzz::valid_utf8(md) && !qev_fuzz::valid_utf8(text)) {
        std::fprintf(stderr, "from_markdown output is not valid UTF-8\n");
        std::abort();
    }
    auto reparsed = qev_core::parse_source(text);
    (void)reparsed;
    return 0;
}

// qev_gen_doc [BYTES]: writes the generated benchmark document (at least
// BYTES bytes, default 10 MiB) to standard output, so that scripts measure
// the same text as the C++ benchmark.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gen_doc.hpp"

int main(int argc, char** argv) {
    std::size_t bytes = std::size_t{10} << 20;
    if (argc > 1) {
        char* end = nullptr;
        unsigned long long n = std::strtoull(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0') {
            std::fprintf(stderr, "usage: %s [BYTES]\n", argv[0]);
            return 2;
        }
        bytes = static_cast<std::size_t>(n);
    }
    const std::string doc = qev_bench::generate_document(bytes);
    return std::fwrite(doc.data(), 1, doc.size(), stdout) == doc.size() ? 0 : 1;
}

// The text-line rule as a visitor over slices, without building a list:
// lines end at each '\n', a '\r' just before it goes with it, a final '\n'
// opens no further line, and a last line without '\n' keeps a final '\r'.
#pragma once

#include <cstddef>
#include <string_view>

namespace qev::text {

// Calls f(line) for each line of s, in order; nothing for an empty s.
template <class F>
void for_each_line(std::string_view s, F&& f) {
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t nl = s.find('\n', start);
        if (nl == std::string_view::npos) {
            f(s.substr(start));
            return;
        }
        std::size_t end = nl;
        if (end > start && s[end - 1] == '\r') --end;
        f(s.substr(start, end - start));
        start = nl + 1;
    }
}

}  // namespace qev::text

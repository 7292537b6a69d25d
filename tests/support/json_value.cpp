/*
 * Value::find looks up a member, ValueBuilder::end_object closes an object and, under kSorted,
 * sorts it and keeps one member per key, and parse_value feeds read_events into a builder.
 */
#include "json_value.hpp"

#include <algorithm>

namespace qev::json {

const Value* Value::find(std::string_view key) const {
    if (kind() != Kind::kObject) return nullptr;
    const Object& members = object();
    // Scanning from the back returns the last of a repeated key, which kAsWritten objects keep.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->key == key) return &it->value;
    return nullptr;
}

void ValueBuilder::end_object() {
    // Moved out first, since pop_back destroys the frame.
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    if (keys_ == Keys::kSorted) {
        // Stable, so that of a repeated key the last member stays last.
        Value::Object& members = done.object();
        std::stable_sort(members.begin(), members.end(),
                         [](const Member& a, const Member& b) { return a.key < b.key; });
        // Keep the last member of every run of equal keys.
        std::size_t out = 0;
        // Keys a, b, b, c keep indices 0, 2 and 3: a member is dropped when the next one has the
        // same key.
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
            if (out != i) members[out] = std::move(members[i]);
            ++out;
        }
        members.resize(out);
    }
    add(std::move(done));
}

Result<Value, ReadError> parse_value(std::string_view text, ValueBuilder::Keys keys) {
    ValueBuilder builder(keys);
    const Status st = read_events(text, builder);
    // A failing status becomes a ReadError built from the text and the status.
    if (!st.ok()) return Err{read_error(text, st)};
    return builder.take();
}

}  // namespace qev::json

// The generic JSON value's out-of-line parts: member lookup, the sorted
// object close of the builder, and parse_value.
#include "qev/json/value.hpp"

#include <algorithm>

namespace qev::json {

const Value* Value::find(std::string_view key) const {
    if (kind() != Kind::kObject) return nullptr;
    const Object& members = object();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->key.view() == key) return &it->value;
    return nullptr;
}

Step ValueBuilder::end_object() {
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    if (keys_ == Keys::kSorted) {
        Value::Object& members = done.object();
        // Stable, so that of a repeated key the last member stays last;
        // small objects by insertion, which allocates nothing.
        const auto less = [](const Member& a, const Member& b) { return a.key.view() < b.key.view(); };
        if (members.size() <= 16) {
            for (std::size_t i = 1; i < members.size(); ++i) {
                if (!less(members[i], members[i - 1])) continue;
                Member m = std::move(members[i]);
                std::size_t j = i;
                for (; j > 0 && less(m, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
                members[j] = std::move(m);
            }
        } else {
            std::stable_sort(members.begin(), members.end(), less);
        }
        // Keep the last member of every run of equal keys.
        std::size_t out = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i + 1].key.view() == members[i].key.view()) continue;
            if (out != i) members[out] = std::move(members[i]);
            ++out;
        }
        members.resize(out);
    }
    return add(std::move(done));
}

Result<Value, ReadError> parse_value(std::string_view text) {
    ValueBuilder builder(ValueBuilder::Keys::kSorted, ValueBuilder::Strings::kCopy);
    Reader reader(text);
    const Status st = reader.parse(builder);
    if (!st.ok()) return Err{read_error(text, st)};
    return builder.take();
}

}  // namespace qev::json

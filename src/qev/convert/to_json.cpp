// The data object of a node list, written straight into the JSON writer
// without an intermediate value tree.
//
// Where two nodes of a list claim one key, the final member is known once the
// whole list is seen: an entity definition of that name wins over everything;
// otherwise the last heading of that name wins over the "tasks", "prose" or
// "code_blocks" array (tasks after such a heading are dropped and tasks
// before it are replaced, so the array is there with all of the list's items
// or not at all). So each list is first sorted into a plan, one `on` function
// per node kind, and then written key by key in byte order. Only the winning
// heading of a name is ever expanded.
//
// Recursion follows the nesting of headings, which the tree's depth bounds.
#include "qev/convert/to_json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qev/json/writer.hpp"

namespace qev::convert {

namespace {

constexpr std::array<std::string_view, 4> kTaskStatus{"open", "pending", "optional", "completed"};
static_assert(kTaskStatus.size() == kTaskKindNames.size());

// What one node list contributes, sorted by kind.
struct ListPlan {
    // A heading or an entity definition, under its name.
    struct Named {
        std::string_view key;
        const Group* group;
        const Define* define;
    };
    std::vector<const Task*> tasks;
    std::vector<const Prose*> prose;
    std::vector<const CodeBlock*> code_blocks;
    std::vector<Named> named;

    // Every node of the list; the kinds that the data object writes (the
    // kind table says which) each have an `on` below, the others are left
    // out with everything below them.
    template <class P>
    void add(const P& payload) {
        if constexpr (kind_facts<P>.data == kind_table::Data::kWritten) on(payload);
    }
    void on(const Group& g) { named.push_back({g.name, &g, nullptr}); }
    void on(const Task& t) { tasks.push_back(&t); }
    void on(const Prose& p) { prose.push_back(&p); }
    void on(const CodeBlock& c) { code_blocks.push_back(&c); }
    void on(const Define& d) { named.push_back({d.entity, nullptr, &d}); }
};

template <class W>
class DataWriter {
public:
    explicit DataWriter(W& w) : w_(w) {}

    // The data object of `nodes`.
    void emit_object(const Nodes& nodes) {
        ListPlan plan;
        for (const Node& n : nodes) n.visit([&](const auto& payload) { plan.add(payload); });
        std::stable_sort(plan.named.begin(), plan.named.end(),
                         [](const ListPlan::Named& a, const ListPlan::Named& b) { return a.key < b.key; });

        // The fixed arrays, in byte order of their keys; a heading or entity
        // of the same name takes the key instead.
        enum Fixed : std::uint8_t { kCodeBlocks, kProse, kTasks, kFixedCount };
        constexpr std::array<std::string_view, kFixedCount> kFixedKeys{"code_blocks", "prose", "tasks"};
        const std::array<bool, kFixedCount> present{!plan.code_blocks.empty(), !plan.prose.empty(),
                                                    !plan.tasks.empty()};
        auto emit_fixed = [&](std::size_t f) {
            w_.key(kFixedKeys[f]);
            w_.start_array();
            switch (static_cast<Fixed>(f)) {
                case kCodeBlocks:
                    for (const CodeBlock* c : plan.code_blocks) emit_code_block(*c);
                    break;
                case kProse:
                    for (const Prose* p : plan.prose) emit_prose(*p);
                    break;
                case kTasks:
                    for (const Task* t : plan.tasks) emit_task(*t);
                    break;
                case kFixedCount: break;
            }
            w_.end_array();
        };

        w_.start_object();
        std::size_t f = 0;
        const auto& named = plan.named;
        for (std::size_t i = 0; i < named.size();) {
            std::size_t end = i + 1;
            while (end < named.size() && named[end].key == named[i].key) ++end;
            for (; f < kFixedCount && kFixedKeys[f] <= named[i].key; ++f) {
                if (present[f] && kFixedKeys[f] != named[i].key) emit_fixed(f);
            }
            emit_named(named[i].key, std::span(named).subspan(i, end - i));
            i = end;
        }
        for (; f < kFixedCount; ++f) {
            if (present[f]) emit_fixed(f);
        }
        w_.end_object();
    }

private:
    // One key claimed by headings and entity definitions (document order):
    // the definitions when there are any, else the last heading.
    void emit_named(std::string_view key, std::span<const ListPlan::Named> run) {
        std::size_t defines = 0;
        for (const auto& n : run) defines += n.define != nullptr;
        w_.key(key);
        if (defines == 0) {
            emit_group(*run.back().group);
        } else if (defines == 1) {
            for (const auto& n : run)
                if (n.define) emit_define(*n.define);
        } else {
            w_.start_array();
            for (const auto& n : run)
                if (n.define) emit_define(*n.define);
            w_.end_array();
        }
    }

    void emit_group(const Group& g) { emit_object(g.children); }

    void emit_task(const Task& t) {
        w_.start_object();
        w_.raw_key(json::key_piece<"status">);
        w_.string(kTaskStatus[static_cast<std::size_t>(t.marker.kind)]);
        w_.raw_key(json::key_piece<"text">);
        w_.string(std::string_view(t.text));
        w_.end_object();
    }

    void emit_prose(const Prose& p) { w_.string(std::string_view(p.text)); }

    void emit_code_block(const CodeBlock& c) {
        w_.start_object();
        w_.raw_key(json::key_piece<"content">);
        w_.string(std::string_view(c.content));
        if (c.lang) {
            w_.raw_key(json::key_piece<"lang">);
            w_.string(std::string_view(*c.lang));
        }
        w_.end_object();
    }

    // The field object of a definition: one member per field name, the last
    // field of a name giving its value.
    void emit_define(const Define& d) {
        order_.clear();
        for (std::size_t i = 0; i < d.fields.size(); ++i) order_.push_back(static_cast<std::uint32_t>(i));
        std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::string_view(d.fields[a].name) < std::string_view(d.fields[b].name);
        });
        w_.start_object();
        for (std::size_t k = 0; k < order_.size(); ++k) {
            const FieldDef& fd = d.fields[order_[k]];
            if (k + 1 < order_.size() &&
                std::string_view(d.fields[order_[k + 1]].name) == std::string_view(fd.name))
                continue;
            w_.key(std::string_view(fd.name));
            emit_default(fd.default_);
        }
        w_.end_object();
    }

    void emit_default(const FieldDefault& d) {
        using I = FieldDefault::Index;
        switch (static_cast<I>(d.v.index())) {
            case I::Str: w_.string(std::string_view(std::get<I::Str>(d.v))); break;
            case I::Int: w_.int64(std::get<I::Int>(d.v)); break;
            case I::Float: w_.number(std::get<I::Float>(d.v)); break;
            case I::Bool: w_.boolean(std::get<I::Bool>(d.v)); break;
            case I::Atom: w_.string(std::string_view(std::get<I::Atom>(d.v))); break;
            case I::Enum:
                w_.start_array();
                for (const Text& item : std::get<I::Enum>(d.v)) w_.string(std::string_view(item));
                w_.end_array();
                break;
            case I::Ref: {
                std::string ref = "@";
                ref.append(std::string_view(std::get<I::Ref>(d.v)));
                w_.string(ref);
                break;
            }
            case I::List:
                w_.start_array();
                w_.end_array();
                break;
            case I::Timestamp: w_.string(std::string_view(std::get<I::Timestamp>(d.v))); break;
            case I::Nil: w_.null(); break;
            case I::Trit: w_.int64(std::get<I::Trit>(d.v)); break;
        }
    }

    W& w_;
    // Field order of the definition being written (reused).
    std::vector<std::uint32_t> order_;
};

}  // namespace

std::optional<ConvertError> to_json(const Document& doc, OutputBuffer& out) {
    using Writer = json::Writer<json::Pretty, OutputBuffer>;
    Writer w(out);
    DataWriter<Writer>(w).emit_object(doc.nodes());
    // Writing into memory cannot fail short of an unbalanced event stream.
    if (!w.complete()) return ConvertError::serialization("the JSON text was left incomplete");
    return std::nullopt;
}

Result<std::string, ConvertError> to_json(const Document& doc) {
    OutputBuffer out(128);
    if (auto error = to_json(doc, out)) return Err{std::move(*error)};
    return std::string(out.view());
}

}  // namespace qev::convert

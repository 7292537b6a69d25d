// The data object: the collector keeps what it needs of each node as the
// nodes arrive (a whole tree, or a parse handing over one node at a time),
// and the writer writes it from there.
//
// Where two nodes of a list claim one key, the final member is known once the
// whole list is seen: an entity definition of that name wins over everything;
// otherwise the last heading of that name wins over the "tasks", "prose" or
// "code_blocks" array (tasks after such a heading are dropped and tasks
// before it are replaced, so the array is there with all of the list's items
// or not at all). So each list is first sorted into a plan and then written
// key by key in byte order. Only the winning heading of a name is ever
// expanded.
//
// Recursion follows the nesting of headings, which the tree's depth bounds.
#include "qev/convert/to_json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "qev/describe.hpp"
#include "qev/json/writer.hpp"

namespace qev::convert {

namespace {

// What one node list contributes, sorted by kind.
struct ListPlan {
    // A heading or an entity definition, under its name.
    struct Named {
        std::string_view key;
        const DataItem* item;
    };
    std::vector<const DataItem*> tasks;
    std::vector<const DataItem*> prose;
    std::vector<const DataItem*> code_blocks;
    std::vector<Named> named;

    void add(const DataItem& item) {
        switch (item.kind) {
            case DataItem::kTask: tasks.push_back(&item); break;
            case DataItem::kProse: prose.push_back(&item); break;
            case DataItem::kCodeBlock: code_blocks.push_back(&item); break;
            case DataItem::kHeading:
            case DataItem::kDefine: named.push_back({item.text, &item}); break;
        }
    }
    void clear() noexcept {
        tasks.clear();
        prose.clear();
        code_blocks.clear();
        named.clear();
    }
    std::size_t bytes() const noexcept {
        return sizeof(ListPlan) + (tasks.capacity() + prose.capacity() + code_blocks.capacity()) *
                                      sizeof(const DataItem*) +
               named.capacity() * sizeof(Named);
    }
};

template <class T>
std::size_t bytes_of(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

}  // namespace

// The collector's lists and the writer's working lists. A list emptied for
// the next collector keeps its memory, the node lists too: `used` of them
// belong to the collector now.
struct DataCollector::Lists {
    std::vector<std::vector<DataItem>> lists;  // [0] is the top-level list
    std::size_t used = 0;
    std::vector<std::uint32_t> open;        // the lists being filled, innermost last
    std::vector<Vec<FieldDef>> fields;      // the definitions' fields
    std::deque<ListPlan> plans;             // the writer's, one per heading level
    std::vector<std::uint32_t> order;       // the writer's order of fields

    // A new empty node list; its index.
    std::uint32_t add_list() {
        if (used == lists.size()) lists.emplace_back();
        return static_cast<std::uint32_t>(used++);
    }
    void clear() noexcept {
        for (std::size_t i = 0; i < used; ++i) lists[i].clear();
        used = 0;
        open.clear();
        fields.clear();
        for (ListPlan& p : plans) p.clear();
        order.clear();
    }
    std::size_t bytes() const noexcept {
        std::size_t n = sizeof(Lists) + bytes_of(lists) + bytes_of(open) + bytes_of(fields) + bytes_of(order);
        for (const auto& l : lists) n += bytes_of(l);
        for (const ListPlan& p : plans) n += p.bytes();
        return n;
    }
};

// ---------------------------------------------------------------- collecting

DataCollector::DataCollector(std::string_view source)
    : source_(source), lists_(workspace::Kept<Lists, workspace::Holder::kDataState>::lend()) {
    lists_->open.push_back(lists_->add_list());
}

DataCollector::~DataCollector() = default;

Text DataCollector::keep(const Text& t) {
    return Text::slice_or_copy(source_, arena_, t);
}

std::vector<DataItem>& DataCollector::open_list() { return lists_->lists[lists_->open.back()]; }

void DataCollector::open_group(const Group& heading) {
    const std::uint32_t list = lists_->add_list();
    open_list().push_back({DataItem::kHeading, TaskKind::Open, keep(heading.name), OptText(), list});
    lists_->open.push_back(list);
}

void DataCollector::close_group() { lists_->open.pop_back(); }

void DataCollector::node(const Node& n) {
    n.visit([&](const auto& p) {
        using P = std::remove_cvref_t<decltype(p)>;
        if constexpr (kind_facts<P>.data == kind_table::Data::kWritten) {
            if constexpr (std::is_same_v<P, Group>) {
                // Recursion follows the nesting of headings, which the
                // tree's depth bounds.
                open_group(p);
                for (const Node& child : p.children) node(child);
                close_group();
            } else if constexpr (std::is_same_v<P, Task>) {
                open_list().push_back({DataItem::kTask, p.marker.kind, keep(p.text), OptText(), 0});
            } else if constexpr (std::is_same_v<P, Prose>) {
                open_list().push_back({DataItem::kProse, TaskKind::Open, keep(p.text), OptText(), 0});
            } else if constexpr (std::is_same_v<P, CodeBlock>) {
                open_list().push_back({DataItem::kCodeBlock, TaskKind::Open, keep(p.content),
                                       p.lang ? OptText(keep(*p.lang)) : OptText(), 0});
            } else {
                static_assert(std::is_same_v<P, Define>, "a written kind without its data item");
                const auto at = static_cast<std::uint32_t>(lists_->fields.size());
                lists_->fields.push_back(deep_copy(arena_, p.fields));
                open_list().push_back({DataItem::kDefine, TaskKind::Open, keep(p.entity), OptText(), at});
            }
        }
    });
}

namespace {

constexpr std::array<std::string_view, 4> kTaskStatus{"open", "pending", "optional", "completed"};
static_assert(kTaskStatus.size() == kTaskKindNames.size());

// Sorts [first, last) as std::stable_sort does; a short range by insertion,
// with no buffer to allocate.
template <class It, class Less>
void sort_stable(It first, It last, Less less) {
    if (last - first > 32) {
        std::stable_sort(first, last, less);
        return;
    }
    for (It i = first; i != last; ++i) {
        auto v = std::move(*i);
        It j = i;
        for (; j != first && less(v, *(j - 1)); --j) *j = std::move(*(j - 1));
        *j = std::move(v);
    }
}

}  // namespace

template <class W>
class DataWriter {
public:
    DataWriter(W& w, const DataCollector& data) : w_(w), data_(*data.lists_) {}

    // The data object of list `list`, which lies `level` headings deep.
    void emit_object(std::uint32_t list, std::size_t level = 0) {
        // The plans of the levels above stay in use while this one is
        // written: a deque keeps them where they are as it grows.
        if (level == data_.plans.size()) data_.plans.emplace_back();
        ListPlan& plan = data_.plans[level];
        plan.clear();
        for (const DataItem& item : data_.lists[list]) plan.add(item);
        sort_stable(plan.named.begin(), plan.named.end(),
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
                    for (const DataItem* c : plan.code_blocks) emit_code_block(*c);
                    break;
                case kProse:
                    for (const DataItem* p : plan.prose) w_.string(std::string_view(p->text));
                    break;
                case kTasks:
                    for (const DataItem* t : plan.tasks) emit_task(*t);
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
            emit_named(named[i].key, std::span(named).subspan(i, end - i), level);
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
    void emit_named(std::string_view key, std::span<const ListPlan::Named> run, std::size_t level) {
        std::size_t defines = 0;
        for (const auto& n : run) defines += n.item->kind == DataItem::kDefine;
        w_.key(key);
        if (defines == 0) {
            emit_object(run.back().item->index, level + 1);
        } else if (defines == 1) {
            for (const auto& n : run)
                if (n.item->kind == DataItem::kDefine) emit_define(data_.fields[n.item->index]);
        } else {
            w_.start_array();
            for (const auto& n : run)
                if (n.item->kind == DataItem::kDefine) emit_define(data_.fields[n.item->index]);
            w_.end_array();
        }
    }

    void emit_task(const DataItem& t) {
        w_.start_object();
        w_.raw_key(json::key_piece<"status">);
        w_.string(kTaskStatus[static_cast<std::size_t>(t.status)]);
        w_.raw_key(json::key_piece<"text">);
        w_.string(std::string_view(t.text));
        w_.end_object();
    }

    void emit_code_block(const DataItem& c) {
        w_.start_object();
        w_.raw_key(json::key_piece<"content">);
        w_.string(std::string_view(c.text));
        if (c.lang) {
            w_.raw_key(json::key_piece<"lang">);
            w_.string(std::string_view(*c.lang));
        }
        w_.end_object();
    }

    // The field object of a definition: one member per field name, the last
    // field of a name giving its value.
    void emit_define(const Vec<FieldDef>& fields) {
        std::vector<std::uint32_t>& order_ = data_.order;
        order_.clear();
        for (std::size_t i = 0; i < fields.size(); ++i) order_.push_back(static_cast<std::uint32_t>(i));
        sort_stable(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::string_view(fields[a].name) < std::string_view(fields[b].name);
        });
        w_.start_object();
        for (std::size_t k = 0; k < order_.size(); ++k) {
            const FieldDef& fd = fields[order_[k]];
            if (k + 1 < order_.size() &&
                std::string_view(fields[order_[k + 1]].name) == std::string_view(fd.name))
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
    DataCollector::Lists& data_;
};

std::optional<ConvertError> DataCollector::write(OutputBuffer& out) const {
    using Writer = json::Writer<json::Pretty, OutputBuffer>;
    Writer w(out);
    DataWriter<Writer>(w, *this).emit_object(0);
    // Writing into memory cannot fail short of an unbalanced event stream.
    if (!w.complete()) return ConvertError::serialization("the JSON text was left incomplete");
    return std::nullopt;
}

std::optional<ConvertError> to_json(const Document& doc, OutputBuffer& out) {
    DataCollector data(doc.source());
    for (const Node& n : doc.nodes()) data.node(n);
    return data.write(out);
}

Result<std::string, ConvertError> to_json(const Document& doc) {
    OutputBuffer out(128);
    if (auto error = to_json(doc, out)) return Err{std::move(*error)};
    return std::string(out.view());
}

}  // namespace qev::convert

// Building the document index: the builder takes the document node by node
// (a walk with enter/exit events below each node, the heading path and the
// inherited assignee kept on stacks); finishing sorts the variables and gives
// tasks without an assignee the one of a heading found by path.
//
// The walk reaches the children of headings, tasks, validate blocks and
// conditionals only. The kind table says which kinds the index records; what
// each of them records is its own `on` function below, so that a kind marked
// recorded does not compile until it has one.
#include "qev/index/doc_index.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string_view>
#include <type_traits>
#include <variant>

#include "qev/children.hpp"

namespace qev::index {

DocIndex::DocIndex() : paths_(1) {}

void DocIndex::clear() noexcept {
    auto empty = [](auto&... lists) { (lists.clear(), ...); };
    empty(groups, tasks, refs, mods, flows, validators, forms, variables.entries, remembers, recalls,
          embed_markers, file_scopes, policies, escalations, chars_, strs_, edges_, rules_);
    // An index moved out of its builder has no room left: the builder makes
    // the empty path again before it is used.
    if (paths_.capacity() != 0) paths_.resize(1);
    else paths_.clear();
}

std::size_t DocIndex::bytes() const noexcept {
    auto held = [](const auto&... lists) {
        return ((lists.capacity() * sizeof(typename std::decay_t<decltype(lists)>::value_type)) + ...);
    };
    return held(groups, tasks, refs, mods, flows, validators, forms, variables.entries, remembers,
                recalls, embed_markers, file_scopes, policies, escalations, paths_, strs_, edges_,
                rules_) +
           chars_.capacity();
}

std::vector<std::string_view> DocIndex::texts(Run<Str> r) const {
    std::vector<std::string_view> out;
    out.reserve(r.count);
    for (Str s : items(r)) out.push_back(text(s));
    return out;
}

std::vector<std::string_view> DocIndex::path(PathId p) const {
    std::vector<std::string_view> out;
    for (; p.id != 0; p = paths_[p.id].parent) out.push_back(text(paths_[p.id].name));
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<std::string_view> DocIndex::variable(std::string_view key) const {
    const auto& v = variables.entries;
    auto it = std::lower_bound(v.begin(), v.end(), key,
                               [&](const auto& e, std::string_view k) { return text(e.first) < k; });
    if (it == v.end() || text(it->first) != key) return std::nullopt;
    return text(it->second);
}

namespace {

// A count that must fit an index's 32-bit offsets; past them the index
// cannot grow, as when memory runs out.
std::uint32_t fit32(std::size_t n) {
    if (n > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    return static_cast<std::uint32_t>(n);
}

bool is_assignee(std::string_view s) { return !s.empty() && s.front() == '@'; }

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

struct IndexBuilder::State {
    DocIndex ix;
    // Per enclosing heading (outermost first), its path and the assignee its
    // children inherit.
    std::vector<PathId> path;
    std::vector<std::optional<Str>> inherited;
    // Key/value pairs of the variables in walk order, several per key.
    std::vector<std::pair<Str, Str>> vars;
    // Open addressing over the path ids other than 0 (0 marks a free slot),
    // keyed by parent id and name; made with the first path.
    std::vector<std::uint32_t> slots;
    // Per path id, the assignee of the last heading of that path that has
    // one (fill_task_assignees).
    std::vector<std::optional<Str>> owner;

    // Ready for a builder: the lists empty, the empty path in place.
    void start() {
        if (ix.paths_.empty()) ix.paths_.resize(1);
    }
    // Empties every list, keeping its memory for the next builder.
    void clear() noexcept {
        ix.clear();
        path.clear();
        inherited.clear();
        vars.clear();
        std::fill(slots.begin(), slots.end(), 0u);
        owner.clear();
    }
    std::size_t bytes() const noexcept {
        auto held = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
        return sizeof(State) + ix.bytes() + held(path) + held(inherited) + held(vars) + held(slots) +
               held(owner);
    }

    PathId current() const { return path.empty() ? PathId{} : path.back(); }

    // ---- the character store

    std::size_t size() const { return ix.chars_.size(); }
    // The bytes appended since `from`.
    Str since(std::size_t from) const { return {fit32(from), fit32(size() - from)}; }
    Str copy(std::string_view s) {
        const std::size_t from = size();
        ix.chars_.append(s);
        return since(from);
    }
    std::optional<Str> copy(const Opt<Text>& t) {
        if (!t) return std::nullopt;
        return copy(std::string_view(*t));
    }
    // "@" and the path items joined by ":".
    Str ref_text(const Vec<Text>& items) {
        const std::size_t from = size();
        ix.chars_.push_back('@');
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) ix.chars_.push_back(':');
            ix.chars_.append(std::string_view(items[i]));
        }
        return since(from);
    }

    // ---- runs

    template <class T, class Items, class F>
    Run<T> run(std::vector<T>& pool, const Items& items, F&& make) {
        Run<T> r{fit32(pool.size()), fit32(items.size())};
        fit32(pool.size() + items.size());
        for (const auto& item : items) pool.push_back(make(item));
        return r;
    }
    Run<Str> texts(const Vec<Text>& items) {
        return run(ix.strs_, items, [&](const Text& t) { return copy(std::string_view(t)); });
    }
    template <class Items>
    Run<Str> names(const Items& items) {
        return run(ix.strs_, items, [&](const auto& e) { return copy(std::string_view(e.name)); });
    }

    // ---- paths

    static std::size_t hash(PathId parent, std::string_view name) {
        return std::hash<std::string_view>{}(name) ^ (parent.id * 0x9e3779b97f4a7c15ull);
    }
    // The id of `parent` followed by `name`, made on first use.
    PathId child_path(PathId parent, std::string_view name) {
        std::vector<PathStep>& steps = ix.paths_;
        if (slots.empty()) slots.assign(64, 0);
        std::size_t mask = slots.size() - 1;
        std::size_t i = hash(parent, name) & mask;
        for (; slots[i] != 0; i = (i + 1) & mask) {
            const PathStep& s = steps[slots[i]];
            if (s.parent == parent && ix.text(s.name) == name) return PathId{slots[i]};
        }
        const PathId id{fit32(steps.size())};
        steps.push_back({parent, copy(name)});
        slots[i] = id.id;
        if (steps.size() * 2 > slots.size()) {
            // Keep the table at most half full.
            std::vector<std::uint32_t> grown(slots.size() * 2, 0);
            mask = grown.size() - 1;
            for (std::uint32_t k = 1; k < steps.size(); ++k) {
                std::size_t j = hash(steps[k].parent, ix.text(steps[k].name)) & mask;
                while (grown[j] != 0) j = (j + 1) & mask;
                grown[j] = k;
            }
            slots = std::move(grown);
        }
        return id;
    }

    // ---- the walk

    // The kinds that the index records (the kind table says which) each have
    // an `on` below; the others record nothing, nor do the nodes below them.
    Descend enter(const Node& n) {
        return n.visit([this]<class P>(const P& payload) {
            if constexpr (kind_facts<P>.index == kind_table::Index::kRecorded) return on(payload);
            else return Descend::kNone;
        });
    }
    void exit(const Node& n) {
        if (n.get<Group>()) close_group();
    }

    void open_group(const Group& g) {
        const PathId id = child_path(current(), g.name);
        GroupEntry e;
        e.name = ix.paths_[id.id].name;
        e.depth = g.depth;
        e.path = id;
        e.atoms = names(g.atoms);
        // Its own assignee: the first atom whose name, or else whose value,
        // begins with "@".
        for (std::size_t i = 0; i < g.atoms.size(); ++i) {
            const Atom& a = g.atoms[i];
            if (is_assignee(a.name)) {
                e.assignee = ix.strs_[e.atoms.first + i];
                break;
            }
            if (a.value && is_assignee(*a.value)) {
                e.assignee = copy(std::string_view(*a.value));
                break;
            }
        }
        ix.groups.push_back(e);
        inherited.push_back(e.assignee ? e.assignee : (inherited.empty() ? std::nullopt : inherited.back()));
        path.push_back(id);
    }
    void close_group() {
        assert(!path.empty());
        path.pop_back();
        inherited.pop_back();
    }

    Descend on(const Group& g) {
        open_group(g);
        return Descend::kChildren;
    }

    // A task's own assignee: its first reference to a scoped name (two or
    // more path items) or to the single item "agent" or "me".
    std::optional<Str> task_assignee(const Task& task) {
        for (const Inline& piece : task.inline_) {
            const Ref* ref = piece.get<Inline::Ref>();
            if (!ref || ref->path.empty()) continue;
            if (ref->path.size() >= 2) return ref_text(ref->path);
            const std::string_view only = ref->path.front();
            if (only == "agent" || only == "me") return ref_text(ref->path);
        }
        return std::nullopt;
    }

    Descend on(const Task& t) {
        TaskEntry e;
        e.text = copy(std::string_view(t.text));
        e.label = copy(t.rare->label);
        e.kind = t.marker.kind;
        e.group_path = current();
        e.assignee = task_assignee(t);
        if (!e.assignee && !inherited.empty()) e.assignee = inherited.back();
        e.gates = names(t.gates);
        ix.tasks.push_back(e);
        return Descend::kChildren;
    }

    Descend on(const Prose& p) {
        std::optional<Str> context;  // the line, stored once for all its references
        for (const Inline& piece : p.inline_) {
            if (const Ref* ref = piece.get<Inline::Ref>()) {
                if (!context) context = copy(std::string_view(p.text));
                ix.refs.push_back({texts(ref->path), *context});
            }
        }
        return Descend::kNone;
    }

    // The value text of a variable: a literal unchanged, an expression
    // between its bars, a reference as "@" and its path.
    Str variable_value(const VarValue& value) {
        return std::visit(Overloaded{
                              [&](const Text& literal) { return copy(std::string_view(literal)); },
                              [&](const Compute& c) {
                                  const std::string_view bars = c.live ? "||" : "|";
                                  const std::size_t from = size();
                                  ix.chars_.append(bars);
                                  ix.chars_.append(std::string_view(c.expr));
                                  ix.chars_.append(bars);
                                  return since(from);
                              },
                              [&](const Ref& r) { return ref_text(r.path); },
                          },
                          value.v);
    }

    // Two keys: the heading path and the name joined by ":", and the name
    // alone (the end of the first).
    Descend on(const Variable& v) {
        const Str value = variable_value(v.value);
        const std::size_t from = size();
        for (PathId id : path) {
            // ix.text() of a name may not be passed to append: it points
            // into the store that append may move.
            // An empty heading name still counts as a step of the path
            // (its key begins with ":"), but copies no bytes: the store may
            // not have any yet.
            const Str name = ix.paths_[id.id].name;
            if (name.length != 0) {
                const std::size_t at = size();
                ix.chars_.resize(at + name.length);
                std::memcpy(ix.chars_.data() + at, ix.chars_.data() + name.offset, name.length);
            }
            ix.chars_.push_back(':');
        }
        const std::string_view name = v.name;
        ix.chars_.append(name);
        const Str qualified = since(from);
        vars.emplace_back(qualified, value);
        vars.emplace_back(Str{fit32(size() - name.size()), fit32(name.size())}, value);
        return Descend::kNone;
    }

    Descend on(const Flow& f) {
        const Run<EdgeEntry> edges = run(ix.edges_, f.edges, [&](const qev::FlowEdge& edge) {
            const Run<Str> from = texts(edge.from);
            return EdgeEntry{from, texts(edge.to)};
        });
        ix.flows.push_back({edges});
        return Descend::kNone;
    }

    Descend on(const ValidateDef& v) {
        ix.validators.push_back(copy(std::string_view(v.name)));
        return Descend::kChildren;
    }
    Descend on(const FormDef& f) {
        ix.forms.push_back(copy(std::string_view(f.name)));
        return Descend::kNone;
    }
    Descend on(const ModDef& m) {
        const Str name = copy(std::string_view(m.name));
        ix.mods.push_back({name, copy(m.kind)});
        return Descend::kNone;
    }
    Descend on(const ModInvoke& m) {
        ix.mods.push_back({copy(std::string_view(m.name)), std::nullopt});
        return Descend::kNone;
    }
    Descend on(const Conditional&) { return Descend::kChildren; }
    Descend on(const Remember& r) {
        ix.remembers.push_back(copy(std::string_view(r.content)));
        return Descend::kNone;
    }
    Descend on(const RecallOp& r) {
        ix.recalls.push_back(copy(std::string_view(r.query)));
        return Descend::kNone;
    }
    Descend on(const EmbedMarker& m) {
        ix.embed_markers.push_back(copy(std::string_view(m.tag)));
        return Descend::kNone;
    }
    Descend on(const FilesDef& f) {
        ix.file_scopes.push_back({texts(f.paths), current()});
        return Descend::kNone;
    }
    Descend on(const PolicyDef& p) {
        const Run<RuleEntry> rules = run(ix.rules_, p.rules, [&](const qev::PolicyRule& r) {
            const Str rule_path = copy(std::string_view(r.path));
            return RuleEntry{rule_path, names(r.gates)};
        });
        ix.policies.push_back({rules, current()});
        return Descend::kNone;
    }
    Descend on(const Escalate& e) {
        ix.escalations.push_back(copy(std::string_view(e.target)));
        return Descend::kNone;
    }

    // ---- finishing

    // Keeps the last value of every key, in byte order of the keys.
    void make_variable_map() {
        std::stable_sort(vars.begin(), vars.end(),
                         [&](const auto& a, const auto& b) { return ix.text(a.first) < ix.text(b.first); });
        auto& out = ix.variables.entries;
        out.reserve(vars.size());
        for (std::size_t i = 0; i < vars.size(); ++i) {
            if (i + 1 < vars.size() && ix.text(vars[i + 1].first) == ix.text(vars[i].first)) continue;
            out.push_back(vars[i]);
        }
    }

    // Gives each task without an assignee the assignee of the heading whose
    // path is the longest leading part of the task's heading path, among
    // headings with an assignee (the last heading of an equal path counting).
    void fill_task_assignees() {
        if (ix.tasks.empty()) return;
        owner.assign(ix.paths_.size(), std::nullopt);
        for (const GroupEntry& g : ix.groups) {
            if (g.assignee) owner[g.path.id] = g.assignee;
        }
        for (TaskEntry& t : ix.tasks) {
            if (t.assignee) continue;
            for (PathId p = t.group_path; p.id != 0; p = ix.paths_[p.id].parent) {
                if (owner[p.id]) {
                    t.assignee = owner[p.id];
                    break;
                }
            }
        }
    }
};

IndexBuilder::IndexBuilder() : s_(workspace::Kept<State, workspace::Holder::kIndexState>::lend()) {
    s_->start();
}
IndexBuilder::~IndexBuilder() = default;

void IndexBuilder::open_group(const Group& header) { s_->open_group(header); }
void IndexBuilder::close_group() { s_->close_group(); }

void IndexBuilder::node(const Node& n) {
    State& s = *s_;
    const Descend d = s.enter(n);
    if (d == Descend::kNone) return;
    for_each_child_list(n, [&](std::string_view key, const Nodes& list) {
        if (key == "children") walk_nodes(list, s);
    });
    s.exit(n);
}

const DocIndex& IndexBuilder::finish_in_place() {
    State& s = *s_;
    s.make_variable_map();
    s.fill_task_assignees();
    return s.ix;
}

DocIndex IndexBuilder::finish() {
    finish_in_place();
    return std::move(s_->ix);
}

DocIndex DocIndex::build(const Document& doc) {
    IndexBuilder b;
    for (const Node& n : doc.nodes()) b.node(n);
    return b.finish();
}

}  // namespace qev::index

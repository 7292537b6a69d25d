// Building the document index: one walk over the tree (enter/exit events with
// the heading path and the inherited assignee kept on stacks), then one pass
// that gives tasks without an assignee the one of a heading found by path.
//
// The walk reaches the children of headings, tasks, validate blocks and
// conditionals only. The kind table says which kinds the index records; what
// each of them records is its own `on` function below, so that a kind marked
// recorded does not compile until it has one.
#include "qev/index/doc_index.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "qev/children.hpp"

namespace qev::index {

const std::string* VariableMap::find(std::string_view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const auto& e, std::string_view k) { return std::string_view(e.first) < k; });
    if (it == entries.end() || std::string_view(it->first) != key) return nullptr;
    return &it->second;
}

namespace {

std::vector<std::string> copy_texts(const Vec<Text>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const Text& t : texts) out.emplace_back(std::string_view(t));
    return out;
}

// "@" and the path items joined by ":".
std::string ref_text(const Vec<Text>& path) {
    std::string out = "@";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out.push_back(':');
        out.append(std::string_view(path[i]));
    }
    return out;
}

std::string join_path(std::span<const std::string_view> path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out.push_back(':');
        out.append(path[i]);
    }
    return out;
}

// A task's own assignee: its first reference to a scoped name (two or more
// path items) or to the single item "agent" or "me".
std::optional<std::string> task_assignee(const Task& task) {
    for (const Inline& piece : task.inline_) {
        const Ref* ref = piece.get<Inline::Ref>();
        if (!ref || ref->path.empty()) continue;
        if (ref->path.size() >= 2) return ref_text(ref->path);
        const std::string_view only = ref->path.front();
        if (only == "agent" || only == "me") return ref_text(ref->path);
    }
    return std::nullopt;
}

bool is_assignee(const Text& t) {
    const std::string_view s = t;
    return !s.empty() && s.front() == '@';
}

// A heading's own assignee: the first atom whose name, or else whose value,
// begins with "@".
std::optional<std::string_view> group_assignee(const Group& g) {
    for (const Atom& a : g.atoms) {
        if (is_assignee(a.name)) return std::string_view(a.name);
        if (a.value && is_assignee(*a.value)) return std::string_view(*a.value);
    }
    return std::nullopt;
}

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// The value text of a variable: a literal unchanged, an expression between
// its bars, a reference as "@" and its path.
std::string variable_value(const VarValue& value) {
    return std::visit(Overloaded{
                          [](const Text& literal) { return std::string(std::string_view(literal)); },
                          [](const Compute& c) {
                              const std::string_view bars = c.live ? "||" : "|";
                              std::string out(bars);
                              out.append(std::string_view(c.expr));
                              out.append(bars);
                              return out;
                          },
                          [](const Ref& r) { return ref_text(r.path); },
                      },
                      value.v);
}

class Builder {
public:
    explicit Builder(DocIndex& ix) : ix_(ix) {}

    // The kinds that the index records (the kind table says which) each have
    // an `on` below; the others record nothing, nor do the nodes below them.
    Descend enter(const Node& n) {
        return n.visit([this]<class P>(const P& payload) {
            if constexpr (kind_facts<P>.index == kind_table::Index::kRecorded) return on(payload);
            else return Descend::kNone;
        });
    }
    void exit(const Node& n) {
        if (n.get<Group>()) {
            path_.pop_back();
            inherited_.pop_back();
        }
    }

    // Key/value pairs of the variables in walk order, several per key.
    std::vector<std::pair<std::string, std::string>> vars;

private:
    std::vector<std::string> current_path() const { return {path_.begin(), path_.end()}; }
    std::optional<std::string> inherited() const {
        if (inherited_.empty() || !inherited_.back()) return std::nullopt;
        return std::string(*inherited_.back());
    }

    Descend on(const Group& g) {
        const auto own = group_assignee(g);
        path_.push_back(g.name);
        GroupEntry e;
        e.name = std::string_view(g.name);
        e.depth = g.depth;
        e.path = current_path();
        e.atoms.reserve(g.atoms.size());
        for (const Atom& a : g.atoms) e.atoms.emplace_back(std::string_view(a.name));
        if (own) e.assignee = std::string(*own);
        ix_.groups.push_back(std::move(e));
        inherited_.push_back(own ? own : (inherited_.empty() ? std::nullopt : inherited_.back()));
        return Descend::kChildren;
    }

    Descend on(const Task& t) {
        TaskEntry e;
        e.text = std::string_view(t.text);
        if (t.rare->label) e.label = std::string(std::string_view(*t.rare->label));
        e.kind = t.marker.kind;
        e.group_path = current_path();
        e.assignee = task_assignee(t);
        if (!e.assignee) e.assignee = inherited();
        e.gates.reserve(t.gates.size());
        for (const Gate& g : t.gates) e.gates.emplace_back(std::string_view(g.name));
        ix_.tasks.push_back(std::move(e));
        return Descend::kChildren;
    }

    Descend on(const Prose& p) {
        for (const Inline& piece : p.inline_) {
            if (const Ref* ref = piece.get<Inline::Ref>()) {
                ix_.refs.push_back({copy_texts(ref->path), std::string(std::string_view(p.text))});
            }
        }
        return Descend::kNone;
    }

    Descend on(const Variable& v) {
        std::string value = variable_value(v.value);
        const std::string_view name = v.name;
        std::string qualified = join_path(path_);
        if (!qualified.empty()) qualified.push_back(':');
        qualified.append(name);
        vars.emplace_back(std::move(qualified), value);
        vars.emplace_back(std::string(name), std::move(value));
        return Descend::kNone;
    }

    Descend on(const Flow& f) {
        FlowEntry e;
        e.edges.reserve(f.edges.size());
        for (const FlowEdge& edge : f.edges) e.edges.emplace_back(copy_texts(edge.from), copy_texts(edge.to));
        ix_.flows.push_back(std::move(e));
        return Descend::kNone;
    }

    Descend on(const ValidateDef& v) {
        ix_.validators.emplace_back(std::string_view(v.name));
        return Descend::kChildren;
    }
    Descend on(const FormDef& f) {
        ix_.forms.emplace_back(std::string_view(f.name));
        return Descend::kNone;
    }
    Descend on(const ModDef& m) {
        ModEntry e{std::string(std::string_view(m.name)), std::nullopt};
        if (m.kind) e.kind = std::string(std::string_view(*m.kind));
        ix_.mods.push_back(std::move(e));
        return Descend::kNone;
    }
    Descend on(const ModInvoke& m) {
        ix_.mods.push_back({std::string(std::string_view(m.name)), std::nullopt});
        return Descend::kNone;
    }
    Descend on(const Conditional&) { return Descend::kChildren; }
    Descend on(const Remember& r) {
        ix_.remembers.emplace_back(std::string_view(r.content));
        return Descend::kNone;
    }
    Descend on(const RecallOp& r) {
        ix_.recalls.emplace_back(std::string_view(r.query));
        return Descend::kNone;
    }
    Descend on(const EmbedMarker& m) {
        ix_.embed_markers.emplace_back(std::string_view(m.tag));
        return Descend::kNone;
    }
    Descend on(const FilesDef& f) {
        ix_.file_scopes.push_back({copy_texts(f.paths), current_path()});
        return Descend::kNone;
    }
    Descend on(const PolicyDef& p) {
        PolicyEntry e;
        e.rules.reserve(p.rules.size());
        for (const PolicyRule& r : p.rules) {
            std::vector<std::string> gates;
            gates.reserve(r.gates.size());
            for (const Gate& g : r.gates) gates.emplace_back(std::string_view(g.name));
            e.rules.emplace_back(std::string(std::string_view(r.path)), std::move(gates));
        }
        e.group_path = current_path();
        ix_.policies.push_back(std::move(e));
        return Descend::kNone;
    }
    Descend on(const Escalate& e) {
        ix_.escalations.emplace_back(std::string_view(e.target));
        return Descend::kNone;
    }

    DocIndex& ix_;
    // Names of the enclosing headings, outermost first.
    std::vector<std::string_view> path_;
    // Per enclosing heading, the assignee its children inherit.
    std::vector<std::optional<std::string_view>> inherited_;
};

// Keeps the last value of every key, in byte order of the keys.
VariableMap make_variable_map(std::vector<std::pair<std::string, std::string>> vars) {
    std::stable_sort(vars.begin(), vars.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    VariableMap map;
    for (std::size_t i = 0; i < vars.size(); ++i) {
        if (i + 1 < vars.size() && vars[i + 1].first == vars[i].first) continue;
        map.entries.push_back(std::move(vars[i]));
    }
    return map;
}

// Gives each task without an assignee the assignee of the heading whose path
// is the longest leading part of the task's heading path, among headings
// with an assignee (the last heading of an equal path counting).
void fill_task_assignees(DocIndex& ix) {
    using Path = std::span<const std::string>;
    struct Owner {
        Path path;
        const std::string* assignee;
    };
    std::vector<Owner> owners;
    for (const GroupEntry& g : ix.groups) {
        if (g.assignee) owners.push_back({Path(g.path), &*g.assignee});
    }
    if (owners.empty()) return;
    auto less = [](Path a, Path b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    };
    std::stable_sort(owners.begin(), owners.end(),
                     [&](const Owner& a, const Owner& b) { return less(a.path, b.path); });
    // The last owner of a path: the element before the upper bound.
    auto lookup = [&](Path p) -> const std::string* {
        auto it = std::upper_bound(owners.begin(), owners.end(), p,
                                   [&](Path k, const Owner& o) { return less(k, o.path); });
        if (it == owners.begin()) return nullptr;
        --it;
        return std::equal(it->path.begin(), it->path.end(), p.begin(), p.end()) ? it->assignee : nullptr;
    };
    for (TaskEntry& t : ix.tasks) {
        if (t.assignee) continue;
        for (std::size_t len = t.group_path.size(); len > 0; --len) {
            if (const std::string* a = lookup(Path(t.group_path).first(len))) {
                t.assignee = *a;
                break;
            }
        }
    }
}

}  // namespace

DocIndex DocIndex::build(const Document& doc) {
    DocIndex ix;
    Builder b(ix);
    walk_nodes(doc.nodes(), b);
    ix.variables = make_variable_map(std::move(b.vars));
    fill_task_assignees(ix);
    return ix;
}

}  // namespace qev::index

// One description per record: its name in messages, and for each field its
// JSON key, member pointer and marks. The JSON writer and reader walk these
// tables instead of naming fields by hand, so field order, keys and marks are
// written down exactly once.
//
// Below the descriptions: the type traits that the generic walks share (which
// member types are texts, lists, optionals, pair lists, named enums and
// variant enums; the payload type of an inline kind), and one equality
// over the descriptions, so that whole Documents compare.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qev/types.hpp"

namespace qev {

// Marks of a field (combinable).
enum Mark : std::uint8_t {
    kPlain = 0,
    kOmitIfAbsent = 1,  // writer: leave the member out when the optional is absent
    kOmitIfEmpty = 2,   // writer: leave the member out when the list is empty
    kDefaulted = 4,     // reader: the member may be missing and takes its default
};

template <class C, class M>
struct FieldDesc {
    using Class = C;
    using Member = M;
    static constexpr bool kRare = false;
    std::string_view key;
    M C::*ptr;
    std::uint8_t marks;

    constexpr bool omit_if_absent() const { return marks & kOmitIfAbsent; }
    constexpr bool omit_if_empty() const { return marks & kOmitIfEmpty; }
    constexpr bool defaulted() const { return marks & kDefaulted; }

    // The member of `rec`, to read.
    const M& get(const C& rec) const { return rec.*ptr; }
    // The member of `rec`, to change in place (null when it has no storage).
    M* find(C& rec) const { return &(rec.*ptr); }
    // The member of `rec`, to set.
    M& make(C& rec, Arena&) const { return rec.*ptr; }
};

// A field whose member lies in the record's block of rarely set members
// (Rare<B> C::*block, then B::*ptr). Read through an absent block it has its
// empty value; setting it makes the block.
template <class C, class B, class M>
struct RareFieldDesc {
    using Class = C;
    using Member = M;
    using Block = B;
    static constexpr bool kRare = true;
    std::string_view key;
    Rare<B> C::*block;
    M B::*ptr;
    std::uint8_t marks;

    constexpr bool omit_if_absent() const { return marks & kOmitIfAbsent; }
    constexpr bool omit_if_empty() const { return marks & kOmitIfEmpty; }
    constexpr bool defaulted() const { return marks & kDefaulted; }

    const M& get(const C& rec) const { return (*(rec.*block)).*ptr; }
    M* find(C& rec) const {
        B* b = (rec.*block).get();
        return b ? &(b->*ptr) : nullptr;
    }
    M& make(C& rec, Arena& arena) const { return (rec.*block).make(arena).*ptr; }
};

template <class C, class M>
constexpr FieldDesc<C, M> field(std::string_view key, M C::*ptr, std::uint8_t marks = kPlain) {
    return {key, ptr, marks};
}
template <class C, class B, class M>
constexpr RareFieldDesc<C, B, M> field(std::string_view key, Rare<B> C::*block, M B::*ptr,
                                       std::uint8_t marks = kPlain) {
    return {key, block, ptr, marks};
}

// Record descriptions. `name` is the record's name in messages ("struct Group",
// "struct variant Inline::Text"); `fields` the fields in declaration order.
template <class T>
struct Describe;

template <class T>
concept Described = requires { Describe<T>::fields; };

// Calls f(field_desc) for every field of T, in declaration order.
template <class T, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... fd) { (f(fd), ...); }, Describe<T>::fields);
}

template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<decltype(Describe<T>::fields)>;

// The description of field I of T, usable in constant expressions.
template <class T, std::size_t I>
inline constexpr const auto& field_at = std::get<I>(Describe<T>::fields);

// Calls f.template operator()<I>() for every field index of T, in declaration
// order; for walks that need a field's key as a constant.
template <class T, class F>
constexpr void for_each_field_index(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<I>(), ...);
    }(std::make_index_sequence<field_count<T>>{});
}

namespace describe_detail {

// Converts to any member type; only named in unevaluated contexts. Lists
// and boxes are move-only, so they are given as prvalues.
struct AnyMember {
    template <class U>
        requires std::is_copy_constructible_v<U>
    operator U&() const&& noexcept;
    template <class U>
        requires(!std::is_copy_constructible_v<U>)
    operator U() const&& noexcept;
};

template <class T, std::size_t... I>
constexpr bool brace_initializable(std::index_sequence<I...>) {
    return requires { T{(void(I), AnyMember{})...}; };
}

}  // namespace describe_detail

// The number of members of an aggregate: the most initializers that a braced
// initialization of T takes.
template <class T, std::size_t N = 0>
constexpr std::size_t aggregate_member_count() {
    if constexpr (!describe_detail::brace_initializable<T>(std::make_index_sequence<N + 1>{}))
        return N;
    else
        return aggregate_member_count<T, N + 1>();
}

namespace describe_detail {

// The members of the rare block that field description FD reaches through
// (0 for a plain field).
template <class FD>
constexpr std::size_t block_members() {
    if constexpr (FD::kRare) return aggregate_member_count<typename FD::Block>();
    else return 0;
}

template <class Fields>
struct FieldCounts;
template <class... FD>
struct FieldCounts<std::tuple<FD...>> {
    static constexpr std::size_t rare = (std::size_t{FD::kRare} + ... + 0);
    static constexpr std::size_t plain = sizeof...(FD) - rare;
    // Every rare field names the same block: rare * (its member count).
    static constexpr std::size_t block_member_sum = (block_members<FD>() + ... + 0);
};

}  // namespace describe_detail

// The members that a description of T stands for: one per plain field, and
// one for the block of rarely set members, whose own members must be its
// fields; 0 when a block member has no field.
template <class T>
constexpr std::size_t described_member_count() {
    using C = describe_detail::FieldCounts<std::remove_cv_t<decltype(Describe<T>::fields)>>;
    if (C::rare && C::block_member_sum != C::rare * C::rare) return 0;
    return C::plain + (C::rare ? 1 : 0);
}

// The member of `rec` that `fd` describes: read-only for a const record,
// else to change in place (null when it lies in an absent rare block).
template <class FD, class R>
auto* member_of(const FD& fd, R& rec) {
    if constexpr (std::is_const_v<R>) return &fd.get(rec);
    else return fd.find(rec);
}

// Describes record T (used inside namespace qev; other records of the
// library, such as the document index, are described with it too). A
// description names every member of its record: a member left out would be
// skipped silently by every walk, so it fails to compile.
#define QEV_DESCRIBE(T, NAME, ...)                                                \
    template <>                                                                   \
    struct Describe<T> {                                                          \
        static constexpr std::string_view name = NAME;                            \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);              \
    };                                                                            \
    static_assert(!std::is_aggregate_v<T> ||                                      \
                      ::qev::aggregate_member_count<T>() ==                       \
                          ::qev::described_member_count<T>(),                    \
                  "the description of " #T " does not name every member")

// ---- nested records
QEV_DESCRIBE(Atom, "struct Atom", field("name", &Atom::name), field("value", &Atom::value));
QEV_DESCRIBE(Gate, "struct Gate", field("name", &Gate::name), field("body", &Gate::body));
QEV_DESCRIBE(Ref, "struct Ref", field("path", &Ref::path), field("plural", &Ref::plural),
             field("mod_scope", &Ref::mod_scope, kOmitIfAbsent),
             field("workspace_scope", &Ref::workspace_scope, kOmitIfAbsent));
QEV_DESCRIBE(Compute, "struct Compute", field("expr", &Compute::expr), field("live", &Compute::live));
QEV_DESCRIBE(Time, "struct Time", field("constraint", &Time::constraint), field("expr", &Time::expr));
QEV_DESCRIBE(TaskMarker, "struct TaskMarker", field("kind", &TaskMarker::kind),
             field("priority", &TaskMarker::priority), field("prefix", &TaskMarker::prefix),
             field("seq", &TaskMarker::seq));
QEV_DESCRIBE(MatchArm, "struct MatchArm", field("pattern", &MatchArm::pattern),
             field("children", &MatchArm::children));
QEV_DESCRIBE(FlowEdge, "struct FlowEdge", field("from", &FlowEdge::from), field("to", &FlowEdge::to),
             field("label", &FlowEdge::label), field("parallel", &FlowEdge::parallel),
             field("gate", &FlowEdge::gate), field("wait", &FlowEdge::wait),
             field("timeout", &FlowEdge::timeout));
QEV_DESCRIBE(FieldDef, "struct FieldDef", field("name", &FieldDef::name),
             field("plural", &FieldDef::plural), field("default", &FieldDef::default_));
QEV_DESCRIBE(EntityField, "struct EntityField", field("name", &EntityField::name),
             field("field_type", &EntityField::field_type));
QEV_DESCRIBE(PolicyRule, "struct PolicyRule", field("path", &PolicyRule::path),
             field("gates", &PolicyRule::gates));
QEV_DESCRIBE(BatchRecord, "struct BatchRecord", field("id", &BatchRecord::id),
             field("fields", &BatchRecord::fields));
QEV_DESCRIBE(CommandEntry, "struct CommandEntry", field("name", &CommandEntry::name),
             field("description", &CommandEntry::description), field("params", &CommandEntry::params),
             field("prompt", &CommandEntry::prompt));
QEV_DESCRIBE(AttachmentMeta, "struct AttachmentMeta",
             field("id", &AttachmentMeta::id, kOmitIfAbsent | kDefaulted),
             field("targets", &AttachmentMeta::targets, kOmitIfEmpty | kDefaulted),
             field("requires", &AttachmentMeta::requires_, kOmitIfEmpty | kDefaulted),
             field("blocks", &AttachmentMeta::blocks, kOmitIfEmpty | kDefaulted),
             field("depends_on", &AttachmentMeta::depends_on, kOmitIfEmpty | kDefaulted));
QEV_DESCRIBE(FormStorageDef, "struct FormStorageDef",
             field("canonical", &FormStorageDef::canonical, kOmitIfAbsent | kDefaulted),
             field("entity", &FormStorageDef::entity, kOmitIfAbsent | kDefaulted),
             field("duckdb", &FormStorageDef::duckdb, kOmitIfAbsent | kDefaulted));
QEV_DESCRIBE(FormProjectionDef, "struct FormProjectionDef",
             field("target", &FormProjectionDef::target), field("mapping", &FormProjectionDef::mapping));
QEV_DESCRIBE(LatticeCheck, "struct LatticeCheck", field("field", &LatticeCheck::field),
             field("required", &LatticeCheck::required), field("min_items", &LatticeCheck::min_items));
QEV_DESCRIBE(LatticeArtifactRef, "struct LatticeArtifactRef",
             field("artifact", &LatticeArtifactRef::artifact),
             field("schema", &LatticeArtifactRef::schema), field("checks", &LatticeArtifactRef::checks));
QEV_DESCRIBE(LatticeSchemaField, "struct LatticeSchemaField",
             field("name", &LatticeSchemaField::name),
             field("field_type", &LatticeSchemaField::field_type),
             field("required", &LatticeSchemaField::required));

// ---- inline kinds that carry their fields directly
QEV_DESCRIBE(inl::Text, "struct variant Inline::Text", field("value", &inl::Text::value));
QEV_DESCRIBE(inl::Channel, "struct variant Inline::Channel", field("name", &inl::Channel::name));
QEV_DESCRIBE(inl::ModCall, "struct variant Inline::ModCall", field("name", &inl::ModCall::name),
             field("args", &inl::ModCall::args));
QEV_DESCRIBE(inl::Bold, "struct variant Inline::Bold", field("value", &inl::Bold::value));
QEV_DESCRIBE(inl::ProjectRef, "struct variant Inline::ProjectRef", field("name", &inl::ProjectRef::name));

// ---- node payloads
QEV_DESCRIBE(Group, "struct Group", field("depth", &Group::depth), field("name", &Group::name),
             field("atoms", &Group::atoms), field("gates", &Group::gates),
             field("children", &Group::children));
QEV_DESCRIBE(Task, "struct Task", field("marker", &Task::marker),
             field("label", &Task::rare, &TaskRare::label), field("text", &Task::text),
             field("inline", &Task::inline_), field("gates", &Task::gates),
             field("children", &Task::children),
             field("on_pass", &Task::rare, &TaskRare::on_pass, kOmitIfAbsent),
             field("on_fail", &Task::rare, &TaskRare::on_fail, kOmitIfAbsent),
             field("match_arms", &Task::rare, &TaskRare::match_arms, kOmitIfAbsent),
             field("closes", &Task::rare, &TaskRare::closes, kOmitIfAbsent),
             field("depends", &Task::rare, &TaskRare::depends, kOmitIfAbsent),
             field("validate", &Task::rare, &TaskRare::validate, kOmitIfAbsent),
             field("status", &Task::rare, &TaskRare::status, kOmitIfAbsent));
QEV_DESCRIBE(Prose, "struct Prose", field("text", &Prose::text), field("inline", &Prose::inline_));
QEV_DESCRIBE(Comment, "struct Comment", field("text", &Comment::text));
QEV_DESCRIBE(Define, "struct Define", field("entity", &Define::entity), field("atoms", &Define::atoms),
             field("fields", &Define::fields), field("from_scope", &Define::from_scope, kOmitIfAbsent),
             field("mod_scope", &Define::mod_scope, kOmitIfAbsent),
             field("workspace_scope", &Define::workspace_scope, kOmitIfAbsent));
QEV_DESCRIBE(Mutate, "struct Mutate", field("entity", &Mutate::entity), field("id", &Mutate::id),
             field("gate", &Mutate::gate), field("fields", &Mutate::fields),
             field("batch", &Mutate::batch, kOmitIfAbsent),
             field("mod_scope", &Mutate::mod_scope, kOmitIfAbsent),
             field("workspace_scope", &Mutate::workspace_scope, kOmitIfAbsent));
QEV_DESCRIBE(Delete, "struct Delete", field("entity", &Delete::entity), field("id", &Delete::id),
             field("mod_scope", &Delete::mod_scope, kOmitIfAbsent),
             field("workspace_scope", &Delete::workspace_scope, kOmitIfAbsent));
QEV_DESCRIBE(Query, "struct Query", field("entity", &Query::entity), field("plural", &Query::plural),
             field("filter", &Query::filter), field("sort", &Query::sort),
             field("limit", &Query::limit), field("include", &Query::include),
             field("mod_scope", &Query::mod_scope, kOmitIfAbsent),
             field("workspace_scope", &Query::workspace_scope, kOmitIfAbsent),
             field("from_snapshot", &Query::from_snapshot, kOmitIfAbsent));
QEV_DESCRIBE(Variable, "struct Variable", field("name", &Variable::name),
             field("value", &Variable::value));
QEV_DESCRIBE(Flow, "struct Flow", field("name", &Flow::name), field("edges", &Flow::edges));
QEV_DESCRIBE(StatesDef, "struct StatesDef", field("transitions", &StatesDef::transitions));
QEV_DESCRIBE(ValidateDef, "struct ValidateDef", field("name", &ValidateDef::name),
             field("meta", &ValidateDef::meta, kDefaulted), field("children", &ValidateDef::children));
QEV_DESCRIBE(CheckDef, "struct CheckDef", field("name", &CheckDef::name),
             field("meta", &CheckDef::meta, kDefaulted), field("body", &CheckDef::body));
QEV_DESCRIBE(FormDef, "struct FormDef", field("name", &FormDef::name),
             field("schema_version", &FormDef::schema_version, kOmitIfAbsent | kDefaulted),
             field("ui_layout", &FormDef::ui_layout, kOmitIfAbsent | kDefaulted),
             field("ui_pages", &FormDef::ui_pages, kOmitIfEmpty | kDefaulted),
             field("storage", &FormDef::storage, kDefaulted),
             field("projections", &FormDef::projections, kOmitIfEmpty | kDefaulted),
             field("fields", &FormDef::fields));
QEV_DESCRIBE(ModDef, "struct ModDef", field("name", &ModDef::name), field("kind", &ModDef::kind),
             field("description", &ModDef::description), field("trigger", &ModDef::trigger),
             field("body", &ModDef::body), field("versioned", &ModDef::versioned));
QEV_DESCRIBE(ModInvoke, "struct ModInvoke", field("name", &ModInvoke::name),
             field("method", &ModInvoke::method), field("args", &ModInvoke::args));
QEV_DESCRIBE(GitOp, "struct GitOp", field("verb", &GitOp::verb), field("args", &GitOp::args),
             field("body", &GitOp::body));
QEV_DESCRIBE(Conditional, "struct Conditional", field("condition", &Conditional::condition),
             field("children", &Conditional::children));
QEV_DESCRIBE(Snap, "struct Snap", field("name", &Snap::name));
QEV_DESCRIBE(Diff, "struct Diff", field("target", &Diff::target),
             field("from_snapshot", &Diff::from_snapshot, kOmitIfAbsent));
QEV_DESCRIBE(HistoryOp, "struct HistoryOp", field("target", &HistoryOp::target),
             field("limit", &HistoryOp::limit));
QEV_DESCRIBE(StatusDef, "struct StatusDef", field("options", &StatusDef::options));
QEV_DESCRIBE(Routine, "struct Routine", field("trigger", &Routine::trigger),
             field("expr", &Routine::expr));
QEV_DESCRIBE(Bold, "struct Bold", field("text", &Bold::text));
QEV_DESCRIBE(Webhook, "struct Webhook", field("trigger", &Webhook::trigger),
             field("url", &Webhook::url), field("payload", &Webhook::payload));
QEV_DESCRIBE(UseBlock, "struct UseBlock", field("mod_name", &UseBlock::mod_name),
             field("config", &UseBlock::config), field("entity", &UseBlock::entity, kOmitIfAbsent),
             field("from_mod", &UseBlock::from_mod, kOmitIfAbsent),
             field("from_workspace", &UseBlock::from_workspace, kOmitIfAbsent),
             field("alias", &UseBlock::alias, kOmitIfAbsent));
QEV_DESCRIBE(Remember, "struct Remember", field("content", &Remember::content));
QEV_DESCRIBE(RecallOp, "struct RecallOp", field("query", &RecallOp::query));
QEV_DESCRIBE(EmbedMarker, "struct EmbedMarker", field("tag", &EmbedMarker::tag));
QEV_DESCRIBE(FilesDef, "struct FilesDef", field("paths", &FilesDef::paths));
QEV_DESCRIBE(PolicyDef, "struct PolicyDef", field("rules", &PolicyDef::rules));
QEV_DESCRIBE(Escalate, "struct Escalate", field("target", &Escalate::target));
QEV_DESCRIBE(SyncDef, "struct SyncDef", field("name", &SyncDef::name),
             field("class", &SyncDef::class_), field("source", &SyncDef::source),
             field("identity", &SyncDef::identity), field("mode", &SyncDef::mode),
             field("target", &SyncDef::target), field("schedule", &SyncDef::schedule),
             field("scope", &SyncDef::scope));
QEV_DESCRIBE(EntityDef, "struct EntityDef", field("name", &EntityDef::name),
             field("source", &EntityDef::source), field("namespace", &EntityDef::namespace_),
             field("identity", &EntityDef::identity), field("fields", &EntityDef::fields));
QEV_DESCRIBE(MetricDef, "struct MetricDef", field("name", &MetricDef::name),
             field("source", &MetricDef::source), field("grain", &MetricDef::grain),
             field("dimensions", &MetricDef::dimensions), field("formula", &MetricDef::formula),
             field("cross_source", &MetricDef::cross_source));
QEV_DESCRIBE(GateDef, "struct GateDef", field("name", &GateDef::name),
             field("children", &GateDef::children));
QEV_DESCRIBE(LatticeValidatesDef, "struct LatticeValidatesDef",
             field("artifacts", &LatticeValidatesDef::artifacts),
             field("children", &LatticeValidatesDef::children));
QEV_DESCRIBE(LatticeConstraintDef, "struct LatticeConstraintDef",
             field("constraint_type", &LatticeConstraintDef::constraint_type),
             field("rule", &LatticeConstraintDef::rule),
             field("applies_to", &LatticeConstraintDef::applies_to),
             field("children", &LatticeConstraintDef::children));
QEV_DESCRIBE(LatticeSchemaDef, "struct LatticeSchemaDef", field("fields", &LatticeSchemaDef::fields),
             field("children", &LatticeSchemaDef::children));
QEV_DESCRIBE(LatticeFrontierDef, "struct LatticeFrontierDef",
             field("expected_schema", &LatticeFrontierDef::expected_schema),
             field("missing_fields", &LatticeFrontierDef::missing_fields),
             field("exploration_strategy", &LatticeFrontierDef::exploration_strategy),
             field("children", &LatticeFrontierDef::children));
QEV_DESCRIBE(PressureEffectDef, "struct PressureEffectDef",
             field("dynamic", &PressureEffectDef::dynamic), field("target", &PressureEffectDef::target));
QEV_DESCRIBE(UnitCellDef, "struct UnitCellDef", field("children", &UnitCellDef::children));
QEV_DESCRIBE(SymmetryDef, "struct SymmetryDef", field("children", &SymmetryDef::children));
QEV_DESCRIBE(CodeBlock, "struct CodeBlock", field("lang", &CodeBlock::lang),
             field("content", &CodeBlock::content));
QEV_DESCRIBE(ServeDef, "struct ServeDef", field("target", &ServeDef::target),
             field("command", &ServeDef::command), field("port", &ServeDef::port, kOmitIfAbsent),
             field("open", &ServeDef::open, kOmitIfAbsent));
QEV_DESCRIBE(IssueDef, "struct IssueDef", field("title", &IssueDef::title),
             field("id", &IssueDef::id, kOmitIfAbsent),
             field("on", &IssueDef::rare, &IssueRare::on, kOmitIfAbsent),
             field("status", &IssueDef::status, kOmitIfAbsent),
             field("priority", &IssueDef::priority, kOmitIfAbsent),
             field("assignee", &IssueDef::rare, &IssueRare::assignee, kOmitIfAbsent),
             field("labels", &IssueDef::labels, kOmitIfEmpty | kDefaulted),
             field("estimate", &IssueDef::rare, &IssueRare::estimate, kOmitIfAbsent),
             field("milestone", &IssueDef::rare, &IssueRare::milestone, kOmitIfAbsent),
             field("due_date", &IssueDef::rare, &IssueRare::due_date, kOmitIfAbsent),
             field("description", &IssueDef::description, kOmitIfAbsent),
             field("gates", &IssueDef::gates), field("children", &IssueDef::children));
QEV_DESCRIBE(ThreadComment, "struct ThreadComment", field("on", &ThreadComment::on, kOmitIfAbsent),
             field("author", &ThreadComment::author, kOmitIfAbsent),
             field("body", &ThreadComment::body),
             field("reactions", &ThreadComment::reactions, kOmitIfEmpty | kDefaulted),
             field("created_at", &ThreadComment::created_at, kOmitIfAbsent),
             field("gates", &ThreadComment::gates), field("children", &ThreadComment::children));
QEV_DESCRIBE(CommandsDef, "struct CommandsDef", field("commands", &CommandsDef::commands));
QEV_DESCRIBE(ProjectDef, "struct ProjectDef", field("name", &ProjectDef::name),
             field("brief", &ProjectDef::brief),
             field("heartbeat", &ProjectDef::rare, &ProjectRare::heartbeat, kOmitIfAbsent),
             field("framework", &ProjectDef::rare, &ProjectRare::framework, kOmitIfAbsent),
             field("status", &ProjectDef::status, kOmitIfAbsent),
             field("commands", &ProjectDef::rare, &ProjectRare::commands, kOmitIfAbsent),
             field("serve", &ProjectDef::rare, &ProjectRare::serve, kOmitIfAbsent),
             field("fitness", &ProjectDef::fitness, kOmitIfAbsent),
             field("pressure", &ProjectDef::rare, &ProjectRare::pressure, kOmitIfAbsent),
             field("phase", &ProjectDef::rare, &ProjectRare::phase, kOmitIfAbsent),
             field("inhibited_until", &ProjectDef::rare, &ProjectRare::inhibited_until, kOmitIfAbsent),
             field("completion", &ProjectDef::rare, &ProjectRare::completion, kOmitIfAbsent),
             field("kpi", &ProjectDef::rare, &ProjectRare::kpi, kOmitIfAbsent),
             field("routine", &ProjectDef::rare, &ProjectRare::routine, kOmitIfAbsent));
QEV_DESCRIBE(ProjectScope, "struct ProjectScope", field("name", &ProjectScope::name),
             field("children", &ProjectScope::children));
QEV_DESCRIBE(BoundDef, "struct BoundDef", field("name", &BoundDef::name),
             field("children", &BoundDef::children));
QEV_DESCRIBE(BuildDef, "struct BuildDef", field("name", &BuildDef::name),
             field("children", &BuildDef::children));
QEV_DESCRIBE(RunDef, "struct RunDef", field("name", &RunDef::name),
             field("children", &RunDef::children));
QEV_DESCRIBE(DirectiveDef, "struct DirectiveDef", field("kind", &DirectiveDef::kind),
             field("value", &DirectiveDef::value));
QEV_DESCRIBE(Document, "struct Document", field("nodes", &Document::nodes_));


// ---------------------------------------------------------------- type traits

// Texts and lists are recognised through their types; standard strings and
// vectors count too, for the records of the library that are not tree
// records (the document index).
template <class T>
struct IsText : std::false_type {};
template <>
struct IsText<Text> : std::true_type {};
template <class Tr, class A>
struct IsText<std::basic_string<char, Tr, A>> : std::true_type {};
template <class T>
inline constexpr bool is_text = IsText<T>::value;

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<Vec<T>> : std::true_type {
    using Element = T;
};
template <class T, class A>
struct IsList<std::vector<T, A>> : std::true_type {
    using Element = T;
};
template <class T>
inline constexpr bool is_list = IsList<T>::value;
template <class T>
using ListElement = typename IsList<T>::Element;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <>
struct IsOptional<OptText> : std::true_type {
    using Inner = Text;
};
template <class T>
struct IsOptional<OptVec<T>> : std::true_type {
    using Inner = Vec<T>;
};
template <class T>
inline constexpr bool is_optional = IsOptional<T>::value;
template <class T>
using OptionalInner = typename IsOptional<T>::Inner;

// A pair list: a list of (text, text) pairs, written as arrays of two strings.
template <class T>
struct IsPairList : std::false_type {};
template <class K, class V>
struct IsPairList<Vec<std::pair<K, V>>> : std::bool_constant<is_text<K> && is_text<V>> {};
template <class K, class V, class A>
struct IsPairList<std::vector<std::pair<K, V>, A>>
    : std::bool_constant<is_text<K> && is_text<V>> {};
template <class T>
inline constexpr bool is_pair_list = IsPairList<T>::value;

// Enums without payload, written as their variant name.
template <class T>
constexpr const auto* enum_names() {
    if constexpr (std::is_same_v<T, TaskKind>) return &kTaskKindNames;
    else if constexpr (std::is_same_v<T, Priority>) return &kPriorityNames;
    else if constexpr (std::is_same_v<T, Spawn>) return &kSpawnNames;
    else return static_cast<const void*>(nullptr);
}
template <class T>
concept NamedEnum = std::is_enum_v<T> && !std::is_same_v<decltype(enum_names<T>()), const void*>;

// Enums whose variants may carry a payload (TaskPrefix, VarValue,
// FieldDefault): a std::variant `v` indexed like `names`; std::monostate marks
// a variant without payload.
template <class T>
concept NamedVariant = requires(const T& t) {
    t.v.index();
    T::names;
};


inline constexpr std::size_t kInlineKindCount = Inline::names.size();

// True when `v` is its type's empty value: an absent optional, an empty
// list (what a member read through an absent rare block is).
template <class M>
bool is_empty_value(const M& v) {
    if constexpr (is_optional<M>) return !v.has_value();
    else if constexpr (is_list<M>) return v.empty();
    else return false;
}

// Sets the member that `fd` describes in `rec` to `v`; an empty value leaves
// an absent rare block absent.
template <class FD, class C>
void store(const FD& fd, C& rec, Arena& arena, typename FD::Member&& v) {
    if constexpr (FD::kRare) {
        if (is_empty_value(v) && !fd.find(rec)) return;
    }
    fd.make(rec, arena) = std::move(v);
}

// ---------------------------------------------------------------- equality

// Structural equality over the descriptions. Doubles compare by value with
// the sign of zero, and two NaNs are equal, so that a tree equals its copy.
template <class T>
bool equal(const T& a, const T& b);

namespace detail {

// Variants compare by index (alternative types may repeat).
template <class V>
bool equal_variant(const V& a, const V& b) {
    if (a.index() != b.index()) return false;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool same = false;
        ((a.index() == I ? (same = equal(*std::get_if<I>(&a), *std::get_if<I>(&b)), 0) : 0), ...);
        return same;
    }(std::make_index_sequence<std::variant_size_v<V>>{});
}

}  // namespace detail

template <class T>
bool equal(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, double>) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
        return a == b && std::signbit(a) == std::signbit(b);
    } else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, Divider>) {
        return true;
    } else if constexpr (is_text<T> || std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return a == b;
    } else if constexpr (is_optional<T>) {
        if (a.has_value() != b.has_value()) return false;
        return !a || equal(*a, *b);
    } else if constexpr (is_list<T>) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!equal(a[i], b[i])) return false;
        return true;
    } else if constexpr (requires { a.first; a.second; }) {
        return equal(a.first, b.first) && equal(a.second, b.second);
    } else if constexpr (std::is_same_v<T, Node>) {
        if (a.kind() != b.kind()) return false;
        return a.visit([&](const auto& pa) {
            using P = std::remove_cvref_t<decltype(pa)>;
            return equal(pa, *b.template get<P>());
        });
    } else if constexpr (std::is_same_v<T, Inline> || NamedVariant<T>) {
        return detail::equal_variant(a.v, b.v);
    } else if constexpr (requires { a.get(); *a; }) {  // Box
        if (!a || !b) return !a && !b;
        return equal(*a, *b);
    } else {
        static_assert(Described<T>, "no equality for this type");
        bool same = true;
        for_each_field<T>([&](const auto& fd) { same = same && equal(fd.get(a), fd.get(b)); });
        return same;
    }
}

inline bool operator==(const Document& a, const Document& b) { return equal(a, b); }

// ---------------------------------------------------------------- copies

// A deep copy of a record into `arena`: every text and list of the copy lies
// in that arena, whatever the original's owner was.
template <class T>
T deep_copy(Arena& arena, const T& v);

namespace detail {

template <class V>
V copy_variant(Arena& arena, const V& v) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        V out;
        ((v.index() == I ? (out.template emplace<I>(deep_copy(arena, *std::get_if<I>(&v))), 0) : 0), ...);
        return out;
    }(std::make_index_sequence<std::variant_size_v<V>>{});
}

}  // namespace detail

template <class T>
T deep_copy(Arena& arena, const T& v) {
    if constexpr (std::is_same_v<T, Text>) {
        return Text::copy(arena, v);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                         std::is_same_v<T, std::monostate> || std::is_same_v<T, Divider>) {
        return v;
    } else if constexpr (is_optional<T>) {
        if (!v) return std::nullopt;
        return T(deep_copy(arena, *v));
    } else if constexpr (is_list<T>) {
        T out;
        out.reserve(arena, v.size());
        for (const auto& e : v) out.push_back(arena, deep_copy(arena, e));
        return out;
    } else if constexpr (requires { v.first; v.second; }) {
        return T(deep_copy(arena, v.first), deep_copy(arena, v.second));
    } else if constexpr (std::is_same_v<T, Node>) {
        return v.visit([&](const auto& p) { return Node(arena, deep_copy(arena, p)); });
    } else if constexpr (std::is_same_v<T, Inline> || NamedVariant<T>) {
        T out;
        out.v = detail::copy_variant(arena, v.v);
        return out;
    } else if constexpr (requires { *v; v.get(); }) {  // Box
        return T(arena, deep_copy(arena, *v));
    } else {
        static_assert(Described<T>, "no copy for this type");
        T out;
        for_each_field<T>([&](const auto& fd) { store(fd, out, arena, deep_copy(arena, fd.get(v))); });
        return out;
    }
}

inline void Document::append(const Node& node) { nodes_.push_back(arena(), deep_copy(arena(), node)); }
inline bool operator==(const Node& a, const Node& b) { return equal(a, b); }

}  // namespace qev

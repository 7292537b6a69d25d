// The syntax tree of a .qev document: Document, Node (its kinds listed in
// kinds.hpp), Inline (10 kinds), their payload records, the small value
// enums and ParseError.
//
// Plain values without destructors: every list, text and boxed payload of a
// tree lies in the arena of its Document (or, for texts, in the document's
// source), handed to the builders explicitly. Dropping the Document frees it
// all at once. Field order everywhere is the declaration order, which the
// record descriptions in describe.hpp repeat for the JSON writer and reader.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qev/arena.hpp"
#include "qev/containers.hpp"

namespace qev {

struct Node;
using Nodes = Vec<Node>;
// An optional member: texts and lists mark "absent" inside their own
// space (OptText, OptVec); other values are std::optional.
template <class T>
struct OptionalOf {
    using type = std::optional<T>;
};
template <>
struct OptionalOf<Text> {
    using type = OptText;
};
template <class T>
struct OptionalOf<Vec<T>> {
    using type = OptVec<T>;
};
template <class T>
using Opt = typename OptionalOf<T>::type;
// Ordered (key, value) pairs; a key may repeat.
using PairList = Vec<std::pair<Text, Text>>;

// ---------------------------------------------------------------- enums

enum class TaskKind : std::uint8_t { Open, Required, Optional, Completed };
inline constexpr std::array<std::string_view, 4> kTaskKindNames{"Open", "Required", "Optional",
                                                                "Completed"};

enum class Priority : std::uint8_t { None, Required, Optional, Decision };
inline constexpr std::array<std::string_view, 4> kPriorityNames{"None", "Required", "Optional",
                                                                "Decision"};

enum class Spawn : std::uint8_t { Parallel, Sequential };
inline constexpr std::array<std::string_view, 2> kSpawnNames{"Parallel", "Sequential"};

// Enums whose variants may carry a payload are variants indexed like the
// declaration order; std::monostate marks a variant without payload.
struct TaskPrefix {
    enum Index : std::size_t { None, Parallel, Subtask, ParallelSubtask };
    std::variant<std::monostate, std::monostate, std::uint8_t, std::monostate> v;
    static constexpr std::array<std::string_view, 4> names{"None", "Parallel", "Subtask",
                                                           "ParallelSubtask"};
};

// ---------------------------------------------------------------- nested records

struct Atom {
    Text name;
    Opt<Text> value;
};

struct Gate {
    Text name;
    Opt<Text> body;
};

struct Ref {
    Vec<Text> path;
    bool plural = false;
    Opt<Text> mod_scope;
    Opt<Text> workspace_scope;
};

struct Compute {
    Text expr;
    bool live = false;
};

struct Time {
    Text constraint;
    Text expr;
};

struct TaskMarker {
    TaskKind kind = TaskKind::Open;
    Priority priority = Priority::None;
    TaskPrefix prefix;
    Opt<std::uint32_t> seq;
};

struct MatchArm {
    Text pattern;
    Nodes children;
};

struct FlowEdge {
    Vec<Text> from;
    Vec<Text> to;
    Opt<Text> label;
    bool parallel = false;
    Opt<Text> gate;
    Opt<Text> wait;
    Opt<Text> timeout;
};

struct VarValue {
    enum Index : std::size_t { Literal, Compute, Ref };
    std::variant<Text, qev::Compute, qev::Ref> v;
    static constexpr std::array<std::string_view, 3> names{"Literal", "Compute", "Ref"};
};

struct FieldDefault {
    enum Index : std::size_t { Str, Int, Float, Bool, Atom, Enum, Ref, List, Timestamp, Nil, Trit };
    std::variant<Text, std::int64_t, double, bool, Text, Vec<Text>, Text, std::monostate,
                 Text, std::monostate, std::int8_t>
        v;
    static constexpr std::array<std::string_view, 11> names{
        "Str", "Int", "Float", "Bool", "Atom", "Enum", "Ref", "List", "Timestamp", "Nil", "Trit"};
};

struct FieldDef {
    Text name;
    bool plural = false;
    FieldDefault default_;
};

struct EntityField {
    Text name;
    Text field_type;
};

struct PolicyRule {
    Text path;
    Vec<Gate> gates;
};

struct BatchRecord {
    Text id;
    PairList fields;
};

struct CommandEntry {
    Text name;
    Text description;
    Vec<Text> params;
    Text prompt;
};

struct AttachmentMeta {
    Opt<Text> id;
    Vec<Text> targets;
    Vec<Text> requires_;
    Vec<Text> blocks;
    Vec<Text> depends_on;
};

struct FormStorageDef {
    Opt<Text> canonical;
    Opt<Text> entity;
    Opt<Text> duckdb;
};

struct FormProjectionDef {
    Text target;
    Text mapping;
};

struct LatticeCheck {
    Text field;
    bool required = false;
    Opt<std::uint32_t> min_items;
};

struct LatticeArtifactRef {
    Text artifact;
    Opt<Text> schema;
    Vec<LatticeCheck> checks;
};

struct LatticeSchemaField {
    Text name;
    Text field_type;
    bool required = false;
};

// ---------------------------------------------------------------- inline pieces

// The five inline kinds that carry their fields directly.
namespace inl {
struct Text {
    qev::Text value;
};
struct Channel {
    qev::Text name;
};
struct ModCall {
    qev::Text name;
    Opt<qev::Text> args;
};
struct Bold {
    qev::Text value;
};
struct ProjectRef {
    qev::Text name;
};
}  // namespace inl

// How a piece is held inside an Inline: ones of one text in place, larger
// ones boxed in the document's arena, so that inline lists hold pieces of
// one text and a tag.
template <class T>
using InlineSlot = std::conditional_t<(sizeof(T) <= 16), T, Box<T>>;

struct Inline {
    enum Index : std::size_t { Text, Ref, Channel, ModCall, Compute, Bold, Atom, Gate, Time, ProjectRef };
    std::variant<InlineSlot<inl::Text>, InlineSlot<qev::Ref>, InlineSlot<inl::Channel>,
                 InlineSlot<inl::ModCall>, InlineSlot<qev::Compute>, InlineSlot<inl::Bold>,
                 InlineSlot<qev::Atom>, InlineSlot<qev::Gate>, InlineSlot<qev::Time>,
                 InlineSlot<inl::ProjectRef>>
        v;
    static constexpr std::array<std::string_view, 10> names{
        "Text", "Ref", "Channel", "ModCall", "Compute", "Bold", "Atom", "Gate", "Time", "ProjectRef"};

    Inline() = default;
    // A piece of a kind held in place.
    template <class T>
        requires(std::is_constructible_v<decltype(v), T &&> && !std::is_lvalue_reference_v<T>)
    explicit Inline(T&& payload) : v(std::move(payload)) {}
    // A piece of any kind; a large one is boxed in `arena`.
    template <class T>
        requires(!std::is_lvalue_reference_v<T>)
    Inline(Arena& arena, T&& payload) {
        if constexpr (std::is_constructible_v<decltype(v), T&&>) v = std::move(payload);
        else v = Box<T>(arena, std::move(payload));
    }

    // The payload of alternative I (unboxed), or null.
    template <std::size_t I>
    const auto* get() const {
        auto* slot = std::get_if<I>(&v);
        if constexpr (requires { slot->get(); }) return slot ? slot->get() : nullptr;
        else return slot;
    }
    // Calls f with the payload (unboxed).
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit([&](const auto& slot) -> decltype(auto) {
            if constexpr (requires { slot.get(); }) return f(*slot);
            else return f(slot);
        }, v);
    }
};

// ---------------------------------------------------------------- node payloads

struct Group {
    std::uint8_t depth = 0;
    Text name;
    Vec<Atom> atoms;
    Vec<Gate> gates;
    Nodes children;
};

// The members of a task that most tasks leave absent, held out of line.
struct TaskRare {
    Opt<Text> label;
    Opt<Nodes> on_pass;
    Opt<Nodes> on_fail;
    Opt<Vec<MatchArm>> match_arms;
    Opt<std::uint32_t> closes;
    Opt<Text> depends;
    Opt<Text> validate;
    Opt<Text> status;
};

// The label, branches, match arms, closes reference and key fields lie in
// `rare` (its description in describe.hpp places them in the field order).
struct Task {
    TaskMarker marker;
    Text text;
    Vec<Inline> inline_;
    Vec<Gate> gates;
    Nodes children;
    Rare<TaskRare> rare;
};

struct Prose {
    Text text;
    Vec<Inline> inline_;
};

struct Comment {
    Text text;
};

struct Divider {};

struct Define {
    Text entity;
    Vec<Atom> atoms;
    Vec<FieldDef> fields;
    Opt<Text> from_scope;
    Opt<Text> mod_scope;
    Opt<Text> workspace_scope;
};

struct Mutate {
    Text entity;
    Opt<Text> id;
    Opt<Gate> gate;
    PairList fields;
    Opt<Vec<BatchRecord>> batch;
    Opt<Text> mod_scope;
    Opt<Text> workspace_scope;
};

struct Delete {
    Text entity;
    Text id;
    Opt<Text> mod_scope;
    Opt<Text> workspace_scope;
};

struct Query {
    Text entity;
    bool plural = false;
    Opt<Text> filter;
    Opt<Text> sort;
    Opt<std::uint32_t> limit;
    Opt<Vec<Text>> include;
    Opt<Text> mod_scope;
    Opt<Text> workspace_scope;
    Opt<Text> from_snapshot;
};

struct Variable {
    Text name;
    VarValue value;
};

struct Flow {
    Opt<Text> name;
    Vec<FlowEdge> edges;
};

struct StatesDef {
    Vec<FlowEdge> transitions;
};

struct ValidateDef {
    Text name;
    AttachmentMeta meta;
    Nodes children;
};

struct CheckDef {
    Text name;
    AttachmentMeta meta;
    PairList body;
};

struct FormDef {
    Text name;
    Opt<std::uint32_t> schema_version;
    Opt<Text> ui_layout;
    Vec<Text> ui_pages;
    FormStorageDef storage;
    Vec<FormProjectionDef> projections;
    Vec<FieldDef> fields;
};

struct ModDef {
    Text name;
    Opt<Text> kind;  // the module's own kind, not the node tag
    Opt<Text> description;
    Opt<Vec<Text>> trigger;
    PairList body;
    bool versioned = false;
};

struct ModInvoke {
    Text name;
    Opt<Text> method;
    Opt<Text> args;
};

struct GitOp {
    Text verb;
    Text args;
    PairList body;
};

struct Conditional {
    Compute condition;
    Nodes children;
};

struct Snap {
    Text name;
};

struct Diff {
    Text target;
    Opt<Text> from_snapshot;
};

struct HistoryOp {
    Text target;
    Opt<std::uint32_t> limit;
};

struct StatusDef {
    Vec<Text> options;
};

struct Routine {
    Text trigger;
    Text expr;
};

struct Bold {
    Text text;
};

struct Webhook {
    Text trigger;
    Text url;
    Opt<Text> payload;
};

struct UseBlock {
    Text mod_name;
    PairList config;
    Opt<Text> entity;
    Opt<Text> from_mod;
    Opt<Text> from_workspace;
    Opt<Text> alias;
};

struct Remember {
    Text content;
};

struct RecallOp {
    Text query;
};

struct EmbedMarker {
    Text tag;
};

struct FilesDef {
    Vec<Text> paths;
};

struct PolicyDef {
    Vec<PolicyRule> rules;
};

struct Escalate {
    Text target;
};

struct SyncDef {
    Text name;
    Text class_;
    Text source;
    Text identity;
    Text mode;
    Text target;
    Text schedule;
    Text scope;
};

struct EntityDef {
    Text name;
    Text source;
    Text namespace_;
    Text identity;
    Vec<EntityField> fields;
};

struct MetricDef {
    Text name;
    Opt<Text> source;
    Opt<Text> grain;
    Vec<Text> dimensions;
    Text formula;
    bool cross_source = false;
};

struct GateDef {
    Text name;
    Nodes children;
};

struct LatticeValidatesDef {
    Vec<LatticeArtifactRef> artifacts;
    Nodes children;
};

struct LatticeConstraintDef {
    Opt<Text> constraint_type;
    Text rule;
    Vec<Text> applies_to;
    Nodes children;
};

struct LatticeSchemaDef {
    Vec<LatticeSchemaField> fields;
    Nodes children;
};

struct LatticeFrontierDef {
    Opt<Text> expected_schema;
    Vec<Text> missing_fields;
    Vec<Text> exploration_strategy;
    Nodes children;
};

struct PressureEffectDef {
    Text dynamic;
    Opt<Text> target;
};

struct UnitCellDef {
    Nodes children;
};

struct SymmetryDef {
    Nodes children;
};

struct CodeBlock {
    Opt<Text> lang;
    Text content;
};

struct ServeDef {
    Text target;
    Text command;
    Opt<Text> port;
    Opt<Text> open;
};

// The members of an issue that most issues leave absent, held out of line.
struct IssueRare {
    Opt<Text> on;
    Opt<Text> assignee;
    Opt<double> estimate;
    Opt<Text> milestone;
    Opt<Text> due_date;
};

// The target, assignee, estimate, milestone and due date lie in `rare`.
struct IssueDef {
    Text title;
    Opt<Text> id;
    Opt<Text> status;
    Opt<Text> priority;  // free text
    Vec<Text> labels;
    Opt<Text> description;
    Vec<Gate> gates;
    Nodes children;
    Rare<IssueRare> rare;
};

struct ThreadComment {
    Opt<Text> on;
    Opt<Text> author;
    Text body;
    Vec<Text> reactions;
    Opt<Text> created_at;
    Vec<Gate> gates;
    Nodes children;
};

struct CommandsDef {
    Vec<CommandEntry> commands;
};

// The members of a project that most projects leave absent, held out of line.
struct ProjectRare {
    Opt<Text> heartbeat;
    Opt<Text> framework;
    Opt<CommandsDef> commands;
    Opt<ServeDef> serve;
    Opt<double> pressure;
    Opt<Text> phase;
    Opt<Text> inhibited_until;
    Opt<Text> completion;
    Opt<Text> kpi;
    Opt<Text> routine;
};

// Every member but the name, brief, status and fitness lies in `rare`.
struct ProjectDef {
    Text name;
    Text brief;
    Opt<Text> status;
    Opt<double> fitness;
    Rare<ProjectRare> rare;
};

// Four records of one shape that stay four distinct kinds.
struct ProjectScope {
    Text name;
    Nodes children;
};
struct BoundDef {
    Text name;
    Nodes children;
};
struct BuildDef {
    Text name;
    Nodes children;
};
struct RunDef {
    Text name;
    Nodes children;
};

struct DirectiveDef {
    Text kind;  // the directive's kind, not the node tag
    Text value;
};

}  // namespace qev

// The kind table names the payload records above.
#include "qev/kinds.hpp"

namespace qev {

// ---------------------------------------------------------------- Node

// How a payload is held inside a Node: ones of one text or list in place,
// larger ones boxed in the document's arena, so that node lists stay compact.
template <class T>
using NodeSlot = std::conditional_t<(sizeof(T) <= 16), T, Box<T>>;

template <class T>
constexpr T& unbox(T& v) { return v; }
template <class T>
constexpr const T& unbox(const T& v) { return v; }
template <class T>
constexpr T& unbox(Box<T>& v) { return *v; }
template <class T>
constexpr const T& unbox(const Box<T>& v) { return *v; }

// Alternative order is the kind order: the variant index is the kind index.
template <class... Ts>
using NodeSlots = std::variant<NodeSlot<Ts>...>;
using NodeVariant = WithNodePayloads<NodeSlots>;

struct Node {
    NodeVariant v;

    Node() = default;
    // Builds a node from its payload record (or the Spawn enum, or Divider{});
    // a large payload is boxed in `arena`.
    template <class T>
        requires(NodePayloadType<std::remove_cvref_t<T>> && !std::is_lvalue_reference_v<T>)
    Node(Arena& arena, T&& payload) : v(make(arena, std::move(payload))) {}

    std::size_t kind() const { return v.index(); }
    std::string_view kind_name() const { return kNodeKindNames[v.index()]; }

    // The payload if the node is of kind T, else null.
    template <class T>
    T* get() {
        auto* slot = std::get_if<kind_index<T>>(&v);
        return slot ? &unbox(*slot) : nullptr;
    }
    template <class T>
    const T* get() const {
        auto* slot = std::get_if<kind_index<T>>(&v);
        return slot ? &unbox(*slot) : nullptr;
    }
    // Calls f with the payload (Spawn value or Divider included).
    template <class F>
    decltype(auto) visit(F&& f) {
        return std::visit([&](auto& slot) -> decltype(auto) { return f(unbox(slot)); }, v);
    }
    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit([&](const auto& slot) -> decltype(auto) { return f(unbox(slot)); }, v);
    }

#if defined(QEV_OWNER_CHECKS)
    // The arena of a boxed payload (null when the payload is held in place).
    const Arena* arena_owner() const noexcept {
        return std::visit([](const auto& slot) -> const Arena* {
            if constexpr (requires { slot.arena_owner(); }) return slot.arena_owner();
            else return nullptr;
        }, v);
    }
#endif

private:
    template <class T>
    static NodeVariant make(Arena& arena, T&& payload) {
        constexpr std::size_t I = kind_index<T>;
        using Slot = std::variant_alternative_t<I, NodeVariant>;
        if constexpr (std::is_same_v<Slot, T>)
            return NodeVariant(std::in_place_index<I>, std::move(payload));
        else
            return NodeVariant(std::in_place_index<I>, Slot(arena, std::move(payload)));
    }
};

// How a builder takes the text it reads: a copy that the document keeps, or
// the caller's text, which must then outlive the document.
enum class SourceMode : std::uint8_t { Copy, Borrow };

// Text that a document borrows instead of copying: the caller keeps it alive
// and unchanged for as long as the document. Only an explicit call makes one:
// from a named string (a temporary one is refused), from a string literal, or
// with `promised` for other bytes the caller vouches for. No string_view, and
// no pointer to a temporary's characters, turns into one by itself.
class Borrowed {
public:
    template <class Traits, class Alloc>
    explicit Borrowed(const std::basic_string<char, Traits, Alloc>& s) noexcept : v_(s) {}
    // A temporary string is gone at the end of the statement.
    template <class Traits, class Alloc>
    explicit Borrowed(std::basic_string<char, Traits, Alloc>&&) = delete;
    template <class Traits, class Alloc>
    explicit Borrowed(const std::basic_string<char, Traits, Alloc>&&) = delete;
    // A string literal (static storage); an array on the stack does not compile.
    template <std::size_t N>
    explicit consteval Borrowed(const char (&lit)[N]) noexcept : v_(lit, N - 1) {}
    // Bytes that the caller promises outlive the document.
    static Borrowed promised(std::string_view bytes) noexcept { return Borrowed(bytes, 0); }

    std::string_view view() const noexcept { return v_; }

private:
    Borrowed(std::string_view v, int) noexcept : v_(v) {}
    std::string_view v_;
};

// The root of a tree, and the owner of all its memory: the arena that holds
// every list and boxed record below `nodes`, and the source text that the
// records' texts slice (a copy in the arena, or text the creator promised
// to keep alive as long as the document). Move-only; dropping it frees the
// arena's blocks, with no walk over the records.
//
// A record that came from another document is taken in with `append`, which
// copies it into this document's arena: texts and lists of the other
// document are never shared, so either may be dropped first.
class Document {
public:
    // The top-level nodes.
    Nodes& nodes() noexcept { return nodes_; }
    const Nodes& nodes() const noexcept { return nodes_; }

    // `first_block` sizes the arena's first block (the tree's expected size).
    // The node list belongs to the arena from the start (checked builds
    // stop a list of another arena moved over it).
    explicit Document(std::size_t first_block = 0)
        : arena_(std::make_unique<Arena>(first_block)) {
        nodes_ = Nodes(*arena_);
    }
    Document(Document&&) noexcept = default;
    // Trades places with `o` whole: its nodes come with their arena.
    Document& operator=(Document&& o) noexcept {
        swap(nodes_, o.nodes_);
        std::swap(arena_, o.arena_);
        std::swap(source_, o.source_);
        return *this;
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The arena that builders of this document's records are handed.
    Arena& arena() noexcept { return *arena_; }
    const Arena& arena() const noexcept { return *arena_; }

    // Takes the source that the records slice: a copy in the arena, or
    // the caller's borrowed text. Returns it.
    std::string_view take_source(std::string_view text) { return source_ = arena_->copy(text); }
    std::string_view take_source(Borrowed text) noexcept { return source_ = text.view(); }
    // Either, as `mode` says (for builders that serve both; `text` is then
    // borrowed for as long as the document when mode is Borrow).
    std::string_view take_source(Borrowed text, SourceMode mode) {
        return mode == SourceMode::Copy ? take_source(text.view()) : take_source(text);
    }
    std::string_view source() const noexcept { return source_; }

    // Appends a copy of `node` (which may belong to any document) made in
    // this document's arena (defined in describe.hpp, where records are
    // walked).
    void append(const Node& node);

private:
    template <class T>
    friend struct Describe;  // the description names the member

    Nodes nodes_;
    std::unique_ptr<Arena> arena_;
    std::string_view source_;
};

// ---------------------------------------------------------------- ParseError

// Error records hold plain strings: they outlive the document they are about.
struct ParseError {
    std::string code;
    std::string kind = "parse_error";
    std::string message;
    std::optional<std::string> declaration;
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    // "{kind}: {message}"
    std::string display() const { return kind + ": " + message; }
};

}  // namespace qev

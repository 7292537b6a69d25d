// The syntax tree of a .qev document: Document, Node (its kinds listed in
// kinds.hpp) and ParseError. The payload records, Inline (10 kinds) and the
// small value enums are in records.hpp.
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
#include "qev/kinds.hpp"
#include "qev/records.hpp"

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

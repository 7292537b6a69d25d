// The three containers of the syntax tree, none with a destructor:
//
//   Text    a slice of bytes that the document owns: its source where the
//           source holds the text verbatim, its arena where it does not;
//   Vec<T>  a list whose buffer lies in the document's arena;
//   Box<T>  one record in the document's arena (large node payloads).
//
// Growth takes the arena explicitly, so a list can only grow in memory whose
// owner the caller names. Vec and Box are move-only: a move leaves the source
// empty, and a copy is made on purpose with `deep_copy` (describe.hpp) into a
// named arena, so two records never share a buffer by accident.
//
// Checked builds (the QEV_CHECKED option of the library, a definition that
// every user of the library sees, so that the layout is one for all) also
// give each list, Box and Rare block the arena its memory came from, from its
// first allocation on (a document's node list from the document's birth).
// Growing a list in another arena, moving a list or a Box over one of another
// arena, making a Rare block's members in another arena, or adding to a list
// a node whose payload lies in another arena stops the program with a
// message. Without the option none of it is compiled in, and the records are
// as small as the unchecked layout needs.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qev/arena.hpp"

#if defined(QEV_CHECKED) && QEV_CHECKED
#define QEV_OWNER_CHECKS 1
#endif

namespace qev {

// Stops the program: memory of one arena was about to be mixed with a
// record of another.
[[noreturn]] inline void ownership_violation(const char* what) noexcept {
    std::fprintf(stderr, "qev: %s\n", what);
    std::abort();
}

// Checks that memory of `owner` (null: not known) may join records of
// `arena`; a no-op unless the build is checked.
inline void check_same_arena([[maybe_unused]] const Arena* owner, [[maybe_unused]] const Arena& arena,
                             [[maybe_unused]] const char* what) noexcept {
#if defined(QEV_OWNER_CHECKS)
    if (owner && owner != &arena) ownership_violation(what);
#endif
}

class OptText;
template <class T>
class OptVec;

class Text {
public:
    using value_type = char;
    using size_type = std::size_t;
    using const_iterator = const char*;
    using iterator = const char*;
    static constexpr std::size_t npos = std::string_view::npos;

    constexpr Text() noexcept = default;
    // A string literal (static storage, so any record may hold it). The
    // array must be a constant: one on the stack does not compile. A text
    // of any other bytes is made with slice() or copy(), which name their
    // owner.
    template <std::size_t N>
    consteval Text(const char (&lit)[N]) noexcept : p_(lit), n_(N - 1) {}

    // A text over bytes that live at least as long as the record holding it
    // (the document's source or arena). Prefer Arena copies or a builder's
    // `text()` where the bytes' owner is not obvious.
    static constexpr Text slice(std::string_view s) noexcept {
        Text t;
        if (!s.empty()) {
            t.p_ = s.data();
            t.n_ = s.size();
        }
        return t;
    }
    // A slice of an array (on the stack, or a literal, which Text(lit) takes)
    // or of a temporary string: gone before the record, so refused.
    template <std::size_t N>
    static Text slice(const char (&)[N]) = delete;
    template <std::size_t N>
    static Text slice(char (&)[N]) = delete;
    template <class Traits, class Alloc>
    static Text slice(std::basic_string<char, Traits, Alloc>&&) = delete;
    // A copy of `s` in `arena`.
    static Text copy(Arena& arena, std::string_view s) { return slice(arena.copy(s)); }
    // A slice of `s` when it lies in `owned` (text its document keeps),
    // else a copy in `arena`.
    static Text slice_or_copy(std::string_view owned, Arena& arena, std::string_view s) {
        return within(s, owned) ? slice(s) : copy(arena, s);
    }
    // True when the bytes of `s` lie inside `range`.
    static bool within(std::string_view s, std::string_view range) noexcept {
        const auto p = reinterpret_cast<std::uintptr_t>(s.data());
        const auto r = reinterpret_cast<std::uintptr_t>(range.data());
        return p >= r && p - r <= range.size() && s.size() <= range.size() - (p - r);
    }

    constexpr std::string_view view() const noexcept { return {p_, n_}; }
    constexpr operator std::string_view() const noexcept { return {p_, n_}; }
    std::string str() const { return std::string(p_, n_); }

    constexpr const char* data() const noexcept { return p_; }
    constexpr std::size_t size() const noexcept { return n_; }
    constexpr std::size_t length() const noexcept { return n_; }
    constexpr bool empty() const noexcept { return n_ == 0; }
    constexpr const char* begin() const noexcept { return p_; }
    constexpr const char* end() const noexcept { return p_ + n_; }
    constexpr char operator[](std::size_t i) const noexcept { return p_[i]; }
    constexpr char front() const noexcept { return p_[0]; }
    constexpr char back() const noexcept { return p_[n_ - 1]; }

    // The read-only string_view operations the walkers use.
    constexpr std::size_t find(std::string_view s, std::size_t from = 0) const noexcept {
        return view().find(s, from);
    }
    constexpr std::size_t find(char c, std::size_t from = 0) const noexcept {
        return view().find(c, from);
    }
    constexpr std::size_t rfind(char c, std::size_t from = npos) const noexcept {
        return view().rfind(c, from);
    }
    constexpr std::size_t find_first_of(std::string_view s, std::size_t from = 0) const noexcept {
        return view().find_first_of(s, from);
    }
    constexpr std::size_t find_first_not_of(std::string_view s,
                                            std::size_t from = 0) const noexcept {
        return view().find_first_not_of(s, from);
    }
    // A sub-slice: the same owner holds it.
    constexpr Text substr(std::size_t pos, std::size_t n = npos) const {
        return slice(view().substr(pos, n));
    }
    constexpr bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
    constexpr bool starts_with(char c) const noexcept { return view().starts_with(c); }
    constexpr bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
    constexpr bool ends_with(char c) const noexcept { return view().ends_with(c); }
    constexpr int compare(std::string_view s) const noexcept { return view().compare(s); }

    // Texts compare by content with texts and with anything that is a
    // string view (literals, std::string).
    friend constexpr bool operator==(const Text& a, const Text& b) noexcept {
        return a.view() == b.view();
    }
    friend constexpr std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
        return a.view() <=> b.view();
    }
    template <class S>
        requires(std::is_convertible_v<const S&, std::string_view> &&
                 !std::is_same_v<std::remove_cvref_t<S>, Text>)
    friend constexpr bool operator==(const Text& a, const S& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class S>
        requires(std::is_convertible_v<const S&, std::string_view> &&
                 !std::is_same_v<std::remove_cvref_t<S>, Text>)
    friend constexpr std::strong_ordering operator<=>(const Text& a, const S& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& os, const Text& t) { return os << t.view(); }

private:
    friend class OptText;
    const char* p_ = "";  // never null: OptText uses null for "absent"
    std::size_t n_ = 0;
};

inline std::string operator+(std::string a, const Text& b) { return a.append(b.view()); }

// An optional text in the space of a text: absent is the null data pointer,
// which a text never has. It reads like std::optional<Text>.
class OptText {
public:
    using value_type = Text;

    constexpr OptText() noexcept { t_.p_ = nullptr; }
    constexpr OptText(std::nullopt_t) noexcept : OptText() {}
    constexpr OptText(const Text& t) noexcept : t_(t) {}
    template <std::size_t N>
    consteval OptText(const char (&lit)[N]) noexcept : t_(lit) {}
    constexpr OptText(const std::optional<Text>& o) noexcept : OptText() {
        if (o) t_ = *o;
    }

    constexpr OptText& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }

    constexpr bool has_value() const noexcept { return t_.p_ != nullptr; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr const Text& operator*() const noexcept { return t_; }
    constexpr Text& operator*() noexcept { return t_; }
    constexpr const Text* operator->() const noexcept { return &t_; }
    constexpr Text* operator->() noexcept { return &t_; }
    constexpr const Text& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return t_;
    }
    constexpr Text value_or(const Text& other) const noexcept { return has_value() ? t_ : other; }
    constexpr void reset() noexcept { t_ = Text(), t_.p_ = nullptr; }
    // Present and empty (or `t`), like std::optional::emplace.
    constexpr Text& emplace(const Text& t = Text()) noexcept { return t_ = t; }

    friend constexpr bool operator==(const OptText& a, const OptText& b) noexcept {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }
    friend constexpr bool operator==(const OptText& a, std::nullopt_t) noexcept { return !a; }
    // Against any optional of a text-like type: both absent, or both present
    // and equal.
    template <class U>
        requires std::is_convertible_v<const U&, std::string_view>
    friend constexpr bool operator==(const OptText& a, const std::optional<U>& b) noexcept {
        return a.has_value() == b.has_value() && (!a || a->view() == std::string_view(*b));
    }
    template <class S>
        requires std::is_convertible_v<const S&, std::string_view>
    friend constexpr bool operator==(const OptText& a, const S& b) noexcept {
        return a && a->view() == std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& os, const OptText& t) {
        return t ? os << *t : os << "(nullopt)";
    }

private:
    Text t_;
};

template <class T>
class Vec {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    Vec() noexcept = default;
    // An empty list that belongs to `owner` before its first growth (checked
    // builds remember it; otherwise the same as an empty list).
    explicit Vec([[maybe_unused]] const Arena& owner) noexcept {
#if defined(QEV_OWNER_CHECKS)
        owner_ = &owner;
#endif
    }
    Vec(Vec&& o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_) {
#if defined(QEV_OWNER_CHECKS)
        owner_ = o.owner_;
#endif
        o.p_ = nullptr, o.n_ = o.cap_ = 0;
    }
    Vec& operator=(Vec&& o) noexcept {
        if (this != &o) {
#if defined(QEV_OWNER_CHECKS)
            if (owner_ && o.owner_ && owner_ != o.owner_)
                ownership_violation("a list moved over a list of another document's arena");
            if (o.owner_) owner_ = o.owner_;
#endif
            p_ = o.p_, n_ = o.n_, cap_ = o.cap_;
            o.p_ = nullptr, o.n_ = o.cap_ = 0;
        }
        return *this;
    }
    // Swaps two lists whatever their arenas (the owners swap along, as when
    // whole documents trade places).
    friend void swap(Vec& a, Vec& b) noexcept {
        std::swap(a.p_, b.p_);
        std::swap(a.n_, b.n_);
        std::swap(a.cap_, b.cap_);
#if defined(QEV_OWNER_CHECKS)
        std::swap(a.owner_, b.owner_);
#endif
    }

    Vec(const Vec&) = delete;
    Vec& operator=(const Vec&) = delete;

    // A list of exactly the elements of [first, last), converted to T.
    template <class It>
    static Vec from(Arena& arena, It first, It last) {
        Vec v;
        v.reserve(arena, static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) v.emplace_back(arena, *first);
        return v;
    }
    template <class R>
    static Vec from(Arena& arena, const R& range) {
        return from(arena, std::begin(range), std::end(range));
    }
    static Vec from(Arena& arena, std::initializer_list<T> items) {
        return from(arena, items.begin(), items.end());
    }

    std::size_t size() const noexcept { return n_; }
    std::size_t capacity() const noexcept { return cap_; }
    bool empty() const noexcept { return n_ == 0; }
    T* data() noexcept { return p_; }
    const T* data() const noexcept { return p_; }
    T* begin() noexcept { return p_; }
    T* end() noexcept { return p_ + n_; }
    const T* begin() const noexcept { return p_; }
    const T* end() const noexcept { return p_ + n_; }
    T& operator[](std::size_t i) noexcept { return p_[i]; }
    const T& operator[](std::size_t i) const noexcept { return p_[i]; }
    T& front() noexcept { return p_[0]; }
    const T& front() const noexcept { return p_[0]; }
    const T& at(std::size_t i) const {
        if (i >= n_) throw std::out_of_range("Vec::at");
        return p_[i];
    }
    T& back() noexcept { return p_[n_ - 1]; }
    const T& back() const noexcept { return p_[n_ - 1]; }

    void reserve(Arena& arena, std::size_t n) {
        if (n > cap_) regrow(arena, n);
    }
    template <class... A>
    T& emplace_back(Arena& arena, A&&... a) {
        if (n_ == cap_) grow_by_one(arena);
        T* slot = new (p_ + n_) T(std::forward<A>(a)...);
        ++n_;
        check_element(arena, *slot);
        return *slot;
    }
    void push_back(Arena& arena, T&& v) { emplace_back(arena, std::move(v)); }
    void push_back(Arena& arena, const T& v)
        requires std::is_copy_constructible_v<T>
    {
        emplace_back(arena, v);
    }
    // Inserts before `at`, moving the later elements up.
    T& insert(Arena& arena, std::size_t at, T&& v) {
        if (n_ == cap_) grow_by_one(arena);
        new (p_ + n_) T();
        for (std::size_t i = n_; i > at; --i) p_[i] = std::move(p_[i - 1]);
        p_[at] = std::move(v);
        ++n_;
        check_element(arena, p_[at]);
        return p_[at];
    }
    void pop_back() noexcept { --n_; }
    void clear() noexcept { n_ = 0; }
    // Shortens the list to `n` elements (no growth).
    void truncate(std::size_t n) noexcept {
        if (n < n_) n_ = static_cast<std::uint32_t>(n);
    }
    // Removes [first, last), moving the later elements down.
    void erase(const T* first, const T* last) noexcept {
        T* to = p_ + (first - p_);
        T* from = p_ + (last - p_);
        for (T* e = end(); from != e;) *to++ = std::move(*from++);
        n_ = static_cast<std::uint32_t>(to - p_);
    }
    void erase(const T* at) noexcept { erase(at, at + 1); }
    // Resizes, value-initialising new elements.
    void resize(Arena& arena, std::size_t n) {
        reserve(arena, n);
        for (std::size_t i = n_; i < n; ++i) new (p_ + i) T();
        n_ = static_cast<std::uint32_t>(n);
    }

#if defined(QEV_OWNER_CHECKS)
    const Arena* arena_owner() const noexcept { return owner_; }
#endif

private:
    // An element that knows its arena (a node with its payload) must lie in
    // the list's.
    static void check_element([[maybe_unused]] const Arena& arena, [[maybe_unused]] const T& e) noexcept {
#if defined(QEV_OWNER_CHECKS)
        if constexpr (requires { e.arena_owner(); })
            check_same_arena(e.arena_owner(), arena, "a node of another document's arena added to a list");
#endif
    }

    // Room for one more element. A list that is the arena's last allocation
    // grows by exactly that element where it is, so a list built without
    // other allocations in between ends at its exact size with no buffer
    // left behind; any other list moves to a buffer of twice its size.
    void grow_by_one(Arena& arena) {
        if (cap_ == 0xFFFFFFFFu) throw std::bad_alloc();
        check_same_arena(owner_of_list(), arena, "a list grown in another document's arena");
        const std::size_t bytes = std::size_t{cap_} * sizeof(T);
        if (arena.extend(p_, bytes, bytes + sizeof(T))) ++cap_;
        else regrow(arena, cap_ ? std::size_t{cap_} * 2 : 1);
    }
    void regrow(Arena& arena, std::size_t cap) {
        static_assert(std::is_trivially_destructible_v<T>, "tree records have no destructor");
        if (cap > 0xFFFFFFFFu) throw std::bad_alloc();
        check_same_arena(owner_of_list(), arena, "a list grown in another document's arena");
#if defined(QEV_OWNER_CHECKS)
        owner_ = &arena;
#endif
        // A list that is the arena's last allocation grows where it is.
        if (!arena.extend(p_, std::size_t{cap_} * sizeof(T), cap * sizeof(T))) {
            T* fresh = arena.allocate_array<T>(cap);
            for (std::size_t i = 0; i < n_; ++i) new (fresh + i) T(std::move(p_[i]));
            p_ = fresh;
        }
        cap_ = static_cast<std::uint32_t>(cap);
    }

    const Arena* owner_of_list() const noexcept {
#if defined(QEV_OWNER_CHECKS)
        return owner_;
#else
        return nullptr;
#endif
    }

    friend class OptVec<T>;
    T* p_ = nullptr;
    std::uint32_t n_ = 0;
    std::uint32_t cap_ = 0;
#if defined(QEV_OWNER_CHECKS)
    const Arena* owner_ = nullptr;
#endif
};

template <class U>
struct IsStdOptional : std::false_type {};
template <class U>
struct IsStdOptional<std::optional<U>> : std::true_type {};

// An optional list in the space of a list: absent is an empty list whose
// capacity is the largest count, which no list reaches. It reads like
// std::optional<Vec<T>>.
template <class T>
class OptVec {
public:
    using value_type = Vec<T>;

    OptVec() noexcept { v_.cap_ = kAbsent; }
    OptVec(std::nullopt_t) noexcept : OptVec() {}
    OptVec(Vec<T>&& v) noexcept : v_(std::move(v)) {}
    OptVec(OptVec&& o) noexcept : v_(std::move(o.v_)) {}
    OptVec& operator=(OptVec&& o) noexcept {
        v_ = std::move(o.v_);
        return *this;
    }
    OptVec& operator=(Vec<T>&& v) noexcept {
        v_ = std::move(v);
        return *this;
    }
    OptVec& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }

    bool has_value() const noexcept { return v_.cap_ != kAbsent; }
    explicit operator bool() const noexcept { return has_value(); }
    const Vec<T>& operator*() const noexcept { return v_; }
    Vec<T>& operator*() noexcept { return v_; }
    const Vec<T>* operator->() const noexcept { return &v_; }
    Vec<T>* operator->() noexcept { return &v_; }
    void reset() noexcept { v_.p_ = nullptr, v_.n_ = 0, v_.cap_ = kAbsent; }
    // Present and empty, like std::optional::emplace.
    Vec<T>& emplace() noexcept {
        if (!has_value()) v_.cap_ = 0;
        v_.n_ = 0;
        return v_;
    }

    friend bool operator==(const OptVec& a, std::nullopt_t) noexcept { return !a; }
    // Against whatever the list compares with (present and equal), or an
    // optional of it (both absent, or both present and equal).
    template <class U>
        requires(!std::is_same_v<U, std::nullopt_t> && !std::is_same_v<U, OptVec> &&
                 !IsStdOptional<U>::value)
    friend bool operator==(const OptVec& a, const U& b) {
        return a && *a == b;
    }
    template <class U>
    friend bool operator==(const OptVec& a, const std::optional<U>& b) {
        return a.has_value() == b.has_value() && (!a || *a == *b);
    }

private:
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    Vec<T> v_;
};

// A pointer to one record in an arena, moved but never copied: the part that
// Box and Rare share. In checked builds it knows its arena, and moving it
// over one of another arena stops.
template <class T>
class ArenaPtr {
public:
    ArenaPtr(const ArenaPtr&) = delete;
    ArenaPtr& operator=(const ArenaPtr&) = delete;
#if defined(QEV_OWNER_CHECKS)
    const Arena* arena_owner() const noexcept { return owner_; }
#endif

protected:
    ArenaPtr() noexcept = default;
    ArenaPtr(ArenaPtr&& o) noexcept : p_(o.p_) {
        o.p_ = nullptr;
#if defined(QEV_OWNER_CHECKS)
        owner_ = o.owner_;
#endif
    }
    ArenaPtr& operator=(ArenaPtr&& o) noexcept {
#if defined(QEV_OWNER_CHECKS)
        if (owner_ && o.owner_ && owner_ != o.owner_)
            ownership_violation("a record moved over a record of another document's arena");
        std::swap(owner_, o.owner_);
#endif
        std::swap(p_, o.p_);
        return *this;
    }
    // Records `arena` as the owner (checked builds), after checking that it
    // is the one already recorded, when `checked`.
    void own(Arena& arena, [[maybe_unused]] const char* checked = nullptr) {
#if defined(QEV_OWNER_CHECKS)
        if (checked) check_same_arena(owner_, arena, checked);
        owner_ = &arena;
#else
        (void)arena;
#endif
    }

    T* p_ = nullptr;

private:
#if defined(QEV_OWNER_CHECKS)
    const Arena* owner_ = nullptr;
#endif
};

// One record in an arena. Null only when moved from or default-built.
template <class T>
class Box : public ArenaPtr<T> {
    using ArenaPtr<T>::p_;

public:
    Box() noexcept = default;
    Box(Arena& arena, T&& v) {
        p_ = new (arena.allocate_array<T>(1)) T(std::move(v));
        this->own(arena);
    }
    Box(Box&&) noexcept = default;
    Box& operator=(Box&&) noexcept = default;

    explicit operator bool() const noexcept { return p_ != nullptr; }
    T& operator*() noexcept { return *p_; }
    const T& operator*() const noexcept { return *p_; }
    T* operator->() noexcept { return p_; }
    const T* operator->() const noexcept { return p_; }
    T* get() noexcept { return p_; }
    const T* get() const noexcept { return p_; }
};

// A record's block of rarely set members, out of line in an arena: null
// until one of them is set. Read through an absent block, every member has
// its empty value (an absent optional, an empty list); `make` creates the
// block, with members at those values, to set one.
template <class T>
class Rare : public ArenaPtr<T> {
    using ArenaPtr<T>::p_;

public:
    Rare() noexcept = default;
    Rare(Rare&&) noexcept = default;
    Rare& operator=(Rare&&) noexcept = default;

    const T& operator*() const noexcept { return p_ ? *p_ : empty(); }
    const T* operator->() const noexcept { return &**this; }
    // The block, or null when none was made (nothing to change in place).
    T* get() noexcept { return p_; }
    const T* get() const noexcept { return p_; }
    // The block, made in `arena` when there is none; its members are then
    // set with the same arena.
    T& make(Arena& arena) {
        this->own(arena, "a rare block used with another document's arena");
        if (!p_) p_ = new (arena.allocate_array<T>(1)) T();
        return *p_;
    }

private:
    static const T& empty() noexcept {
        static const T none{};
        return none;
    }
};

}  // namespace qev

// JSON import. from_json maps the reader's events straight to Define and
// Prose nodes, without a generic value in between.
//
// Objects are visited in key order. The events arrive in text order, so
// every member is mapped as it arrives and its output (its nodes, its field,
// or its compact text) is marked as one segment; an object whose keys did
// not arrive in strictly increasing order has its segments put in key order
// when it closes, the last member of a repeated key kept. Input whose keys
// are already sorted (most machine-written JSON) is mapped in one pass.
#include "qev/convert/from_json.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "qev/json/reader.hpp"
#include "qev/json/writer.hpp"
#include "qev/out_buffer.hpp"

namespace qev::convert {

namespace {

// A scalar event, so that each place a scalar can stand is written once.
enum class Kind : std::uint8_t { kNull, kBool, kUint, kInt, kDouble, kString };
struct Scalar {
    Kind kind = Kind::kNull;
    bool boolean = false;
    bool scratch = false;  // a string in the reader's scratch buffer
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double d = 0;
    std::string_view s;
};

// Byte order of keys, written out: keys are short and mostly differ early,
// where a call to memcmp costs more than the compare.
bool key_less(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
}

// The text of a scalar on a prose line: a string bare.
template <class Out>
void append_primitive(Out& out, const Scalar& x) {
    switch (x.kind) {
        case Kind::kNull: out.append("nil", 3); return;
        case Kind::kBool:
            if (x.boolean) out.append("true", 4);
            else out.append("false", 5);
            return;
        case Kind::kUint: json::write_uint(out, x.u); return;
        case Kind::kInt: json::write_int(out, x.i); return;
        case Kind::kDouble: json::write_double(out, x.d); return;
        default: out.append(x.s.data(), x.s.size()); return;
    }
}

// The JSON form of a string that the reader found without escapes: it lies
// between its quotes in the source and holds no byte that needs an escape
// (no quote, backslash or control byte), so the source's bytes, quotes
// included, are its JSON form. Empty for any other string.
std::string_view quoted_in_source(std::string_view s, bool scratch, std::string_view source) {
    if (!scratch && Text::within(s, source) && s.data() != source.data() &&
        s.data() + s.size() != source.data() + source.size()) {
        const char* q = s.data() - 1;
        if (q[0] == '"' && q[s.size() + 1] == '"') return {q, s.size() + 2};
    }
    return {};
}

// The texts that the import makes (prose lines, compact JSON) written
// straight into the document's arena, where they stay: a text grows in place
// at the arena's end (or moves, should the arena need a new block), and once
// finished the rest of its block goes back and the next text begins after it.
class ArenaText final : public OutputBuffer::Storage {
public:
    explicit ArenaText(Arena& arena) : arena_(arena) {}
    void reserve(std::size_t) override {}
    char* grow(std::size_t used, std::size_t need, std::size_t& got) override {
        std::size_t to = cap_ * 2 > need ? cap_ * 2 : need;
        if (to < 256) to = 256;
        if (!block_ || !arena_.extend(block_, cap_, to)) {
            char* moved = static_cast<char*>(arena_.allocate(to, 1));
            if (used != 0) std::memcpy(moved, block_, used);
            block_ = moved;
        }
        cap_ = to;
        got = to;
        return block_;
    }
    // The first n bytes written, as a text of the arena.
    Text finish(std::size_t n) {
        const std::string_view t(block_, n);
        if (block_) arena_.release(block_ + n, cap_ - n);
        block_ = nullptr;
        cap_ = 0;
        return Text::slice(t);
    }

private:
    Arena& arena_;
    char* block_ = nullptr;
    std::size_t cap_ = 0;
};

// Maps reader events to the nodes of `doc`. The reader alone decides
// between a document and an error, so errors and their positions are the
// reader's.
class Importer {
public:
    Importer(Document& doc, std::string_view source)
        : doc_(doc), arena_(doc.arena()), source_(source), store_(arena_), compact_(store_, 0), json_(compact_) {}

    void null() { scalar({}); }
    void boolean(bool b) {
        Scalar x;
        x.kind = Kind::kBool;
        x.boolean = b;
        scalar(x);
    }
    void uint64(std::uint64_t u) {
        Scalar x;
        x.kind = Kind::kUint;
        x.u = u;
        scalar(x);
    }
    void int64(std::int64_t i) {
        Scalar x;
        x.kind = Kind::kInt;
        x.i = i;
        scalar(x);
    }
    void number(double d) {
        // Most doubles of large inputs stand in compact JSON.
        if (!dropped_ && role() == Role::kCompact) {
            json_.number(d);
            return;
        }
        Scalar x;
        x.kind = Kind::kDouble;
        x.d = d;
        scalar(x);
    }
    void string(std::string_view s, bool scratch) {
        Scalar x;
        x.kind = Kind::kString;
        x.s = s;
        x.scratch = scratch;
        scalar(x);
    }
    void key(std::string_view k, bool scratch);
    void start_object();
    void end_object();
    void start_array();
    void end_array();

private:
    // What the values inside a container become.
    enum class Role : std::uint8_t {
        kNodes,        // the top level, or an array there: each value its nodes
        kMembers,      // an object there: each member its nodes
        kMemberArray,  // an array under a key of kMembers: each element a node
        kFields,       // an object that becomes a Define: each member a field
        kCompact,      // a container inside a value written as compact JSON
    };
    struct Frame {
        explicit Frame(Role r) : role(r) {}
        Role role;
        bool first = true;   // no member or element yet
        bool sorted = true;  // the keys so far strictly increase
        std::size_t begin = 0;     // kMembers: first node; kCompact object: offset of '{'
        std::size_t segments = 0;  // kMembers, kCompact: its first entry in the segment list
        std::string_view key;      // kMembers, kMemberArray: the key of the current member
        std::string_view last;     // the previous key
    };
    // One member's output: nodes from `begin` (kMembers), or compact text
    // from the offset `begin` (kCompact).
    struct Segment {
        std::string_view key;
        std::size_t begin;
    };

    Role role() const { return frames_.empty() ? Role::kNodes : frames_.back().role; }
    // The text written in compact_, kept in the arena; compact_ starts anew.
    Text take_text() {
        const Text t = store_.finish(compact_.size());
        compact_ = OutputBuffer(store_, 0);
        return t;
    }
    Text text(std::string_view s) { return Text::slice_or_copy(source_, arena_, s); }
    // Notes `k` as the frame's latest key; a key that does not sort after
    // the previous one puts the frame out of order.
    static void note_key(Frame& f, std::string_view k) {
        if (!f.first && f.sorted && !key_less(f.last, k)) f.sorted = false;
        f.first = false;
        f.last = k;
    }

    void scalar(const Scalar& x);
    void prose(Text t) {
        Prose p;
        p.text = t;
        doc_.nodes().emplace_back(arena_, arena_, std::move(p));
    }
    // Starts compact text in `compact_` for a container inside a value; the
    // outermost one (`outer`) begins a new JSON value after what `compact_`
    // holds.
    void open_compact(bool array, bool outer) {
        if (outer) json_.restart();
        Frame f(Role::kCompact);
        if (array) json_.start_array();
        else json_.start_object();
        f.begin = compact_.size() - 1;
        f.segments = compact_segments_.size();
        frames_.push_back(f);
    }
    // A scalar as compact JSON; a string without escapes is copied from the
    // source.
    void compact_scalar(const Scalar& x) {
        switch (x.kind) {
            case Kind::kNull: json_.null(); return;
            case Kind::kBool: json_.boolean(x.boolean); return;
            case Kind::kUint: json_.uint64(x.u); return;
            case Kind::kInt: json_.int64(x.i); return;
            case Kind::kDouble: json_.number(x.d); return;
            case Kind::kString:
                if (const std::string_view q = quoted_in_source(x.s, x.scratch, source_); !q.empty())
                    json_.raw_value(q);
                else
                    json_.string(x.s);
                return;
        }
    }
    void close_compact();
    void open_define(std::string_view entity) {
        entity_ = Text::slice(entity);
        fields_.clear();
        frames_.emplace_back(Role::kFields);
    }
    // Ends the Define being built: its fields in name order, one per name.
    void close_define(bool sorted);
    // Put the member segments of an object whose keys came out of order in
    // key order, keeping only the last member of a repeated key.
    void sort_members(const Frame& f);
    void sort_compact(const Frame& f);
    // Fills order_ with the segments [from, to) of `segs` to keep, in that
    // order: by key, stable, only the last of a repeated key.
    void key_order(const std::vector<Segment>& segs, std::size_t from, std::size_t to);

    Document& doc_;
    Arena& arena_;
    std::string_view source_;
    std::vector<Frame> frames_;
    // Open containers inside an array that is a field's value: their
    // elements are dropped.
    std::size_t dropped_ = 0;
    ArenaText store_;
    OutputBuffer compact_;  // the text being written into the arena: a prose line or compact JSON
    json::Writer<json::Compact, OutputBuffer> json_;  // writes the JSON in compact_
    std::vector<Segment> node_segments_;
    std::vector<Segment> compact_segments_;
    Text entity_;                  // the Define being built
    std::vector<FieldDef> fields_;  // its fields, as they arrive
    Arena keys_;                   // escaped keys inside compact text, kept for sorting
    // Scratch of the reordering.
    std::vector<std::uint32_t> order_;
    std::vector<Node> moved_nodes_;
    OutputBuffer moved_text_;
};

void Importer::scalar(const Scalar& x) {
    if (dropped_) return;
    switch (role()) {
        case Role::kNodes:
            if (x.kind == Kind::kString) {
                prose(text(x.s));
            } else {
                append_primitive(compact_, x);
                prose(take_text());
            }
            break;
        case Role::kMembers:
        case Role::kMemberArray: {
            const std::string_view k = frames_.back().key;
            compact_.append(k);
            compact_.append(": ", 2);
            if (role() == Role::kMembers) {
                append_primitive(compact_, x);
            } else {  // a value of its own, in JSON: a string keeps its quotes
                json_.restart();
                compact_scalar(x);
            }
            prose(take_text());
            break;
        }
        case Role::kFields: {
            FieldDefault& d = fields_.back().default_;
            switch (x.kind) {
                case Kind::kNull: d.v.emplace<FieldDefault::Nil>(); break;
                case Kind::kBool: d.v.emplace<FieldDefault::Bool>(x.boolean); break;
                case Kind::kUint:
                    // Integers beyond the signed range become the nearest double.
                    if (x.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                        d.v.emplace<FieldDefault::Int>(static_cast<std::int64_t>(x.u));
                    else
                        d.v.emplace<FieldDefault::Float>(static_cast<double>(x.u));
                    break;
                case Kind::kInt: d.v.emplace<FieldDefault::Int>(x.i); break;
                case Kind::kDouble: d.v.emplace<FieldDefault::Float>(x.d); break;
                default: d.v.emplace<FieldDefault::Str>(text(x.s)); break;
            }
            break;
        }
        case Role::kCompact: compact_scalar(x); break;
    }
}

void Importer::key(std::string_view k, bool scratch) {
    if (dropped_) return;
    Frame& f = frames_.back();
    switch (f.role) {
        case Role::kMembers: {
            const std::string_view kept = text(k);
            note_key(f, kept);
            f.key = kept;
            node_segments_.push_back({kept, doc_.nodes().size()});
            break;
        }
        case Role::kFields: {
            FieldDef& field = fields_.emplace_back();
            field.name = text(k);
            note_key(f, field.name);
            break;
        }
        default: {  // kCompact, an object
            // A member's segment begins at its key, or at the comma before it.
            compact_segments_.push_back({scratch ? keys_.copy(k) : k, compact_.size()});
            note_key(f, compact_segments_.back().key);
            if (const std::string_view q = quoted_in_source(k, scratch, source_); !q.empty()) json_.quoted_key(q);
            else json_.key(k);
            break;
        }
    }
}

void Importer::start_object() {
    if (dropped_) {
        ++dropped_;
        return;
    }
    switch (role()) {
        case Role::kNodes: {
            Frame f(Role::kMembers);
            f.begin = doc_.nodes().size();
            f.segments = node_segments_.size();
            frames_.push_back(f);
            break;
        }
        case Role::kMembers:
        case Role::kMemberArray: open_define(frames_.back().key); break;
        case Role::kFields:
            // An object as a field's value: a string of its compact text.
            open_compact(false, true);
            break;
        case Role::kCompact: open_compact(false, false); break;
    }
}

void Importer::start_array() {
    if (dropped_) {
        ++dropped_;
        return;
    }
    switch (role()) {
        case Role::kNodes: frames_.emplace_back(Role::kNodes); break;
        case Role::kMembers: {
            Frame f(Role::kMemberArray);
            f.key = frames_.back().key;
            frames_.push_back(f);
            break;
        }
        case Role::kMemberArray:
            // An array among the elements: one prose line of its compact text.
            compact_.append(frames_.back().key);
            compact_.append(": ", 2);
            open_compact(true, true);
            break;
        case Role::kFields:
            // An array as a field's value: a List; its elements are dropped.
            fields_.back().default_.v.emplace<FieldDefault::List>();
            dropped_ = 1;
            break;
        case Role::kCompact: open_compact(true, false); break;
    }
}

void Importer::end_array() {
    if (dropped_) {
        --dropped_;
        return;
    }
    if (frames_.back().role == Role::kCompact) {
        json_.end_array();
        close_compact();
    } else {
        frames_.pop_back();
    }
}

void Importer::end_object() {
    if (dropped_) {
        --dropped_;
        return;
    }
    const Frame& f = frames_.back();
    switch (f.role) {
        case Role::kCompact:
            if (!f.sorted) sort_compact(f);
            compact_segments_.resize(f.segments);
            json_.end_object();
            close_compact();
            break;
        case Role::kFields: {
            const bool sorted = f.sorted;
            frames_.pop_back();
            close_define(sorted);
            break;
        }
        default:  // kMembers
            if (!f.sorted) sort_members(f);
            node_segments_.resize(f.segments);
            frames_.pop_back();
            break;
    }
}

// Pops a closed compact container; when it was the outermost one, the text
// becomes what its place asks for.
void Importer::close_compact() {
    frames_.pop_back();
    switch (role()) {
        case Role::kFields:
            fields_.back().default_.v.emplace<FieldDefault::Str>(take_text());
            break;
        case Role::kMemberArray: prose(take_text()); break;
        default: break;  // still inside compact text
    }
}

void Importer::close_define(bool sorted) {
    if (!sorted) {
        std::stable_sort(fields_.begin(), fields_.end(),
                         [](const FieldDef& a, const FieldDef& b) { return key_less(a.name, b.name); });
    }
    Define def;
    def.entity = entity_;
    def.fields.reserve(arena_, fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Of a repeated name the last field wins (the sort is stable).
        if (i + 1 < fields_.size() && fields_[i + 1].name.view() == fields_[i].name.view()) continue;
        def.fields.push_back(arena_, std::move(fields_[i]));
    }
    fields_.clear();
    doc_.nodes().push_back(arena_, Node(arena_, std::move(def)));
}

void Importer::key_order(const std::vector<Segment>& segs, std::size_t from, std::size_t to) {
    order_.clear();
    for (std::size_t i = from; i < to; ++i) order_.push_back(static_cast<std::uint32_t>(i));
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key_less(segs[a].key, segs[b].key); });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (i + 1 < order_.size() && segs[order_[i + 1]].key == segs[order_[i]].key) continue;
        order_[kept++] = order_[i];
    }
    order_.resize(kept);
}

void Importer::sort_members(const Frame& f) {
    const std::size_t to = node_segments_.size();
    key_order(node_segments_, f.segments, to);
    Nodes& nodes = doc_.nodes();
    const auto end_of = [&](std::size_t i) { return i + 1 < to ? node_segments_[i + 1].begin : nodes.size(); };
    moved_nodes_.clear();
    for (const std::uint32_t i : order_)
        for (std::size_t n = node_segments_[i].begin; n < end_of(i); ++n) moved_nodes_.push_back(std::move(nodes[n]));
    for (std::size_t n = 0; n < moved_nodes_.size(); ++n) nodes[f.begin + n] = std::move(moved_nodes_[n]);
    nodes.truncate(f.begin + moved_nodes_.size());
    moved_nodes_.clear();
}

void Importer::sort_compact(const Frame& f) {
    const std::size_t to = compact_segments_.size();
    key_order(compact_segments_, f.segments, to);
    // A member's text runs from its key to the comma before the next one,
    // the last to the end of the text; every segment but the first begins
    // with that comma (a key begins with its quote).
    const auto end_of = [&](std::size_t i) { return i + 1 < to ? compact_segments_[i + 1].begin : compact_.size(); };
    moved_text_.clear();
    for (const std::uint32_t i : order_) {
        if (!moved_text_.empty()) moved_text_.push_back(',');
        std::size_t b = compact_segments_[i].begin;
        if (compact_[b] == ',') ++b;
        moved_text_.append(compact_.data() + b, end_of(i) - b);
    }
    compact_.resize(f.begin + 1);
    compact_.append(moved_text_.view());
}

}  // namespace

namespace {

Result<Document, ConvertError> import_json(Borrowed text, SourceMode mode) {
    const std::string_view json = text.view();
    // The nodes slice the document's copy of the text; the texts made here
    // (prose lines, compact JSON, escaped strings) go to its arena once.
    Document doc(json.size() + json.size() / 2);
    const std::string_view source = doc.take_source(text, mode);
    Importer importer(doc, source);
    const json::Status status = json::read_events(source, importer);
    if (!status.ok()) return Err{ConvertError::json(json::read_error(source, status).display())};
    return doc;
}

}  // namespace

Result<Document, ConvertError> from_json(std::string_view json) {
    // Borrowed for the call only: the document keeps a copy.
    return import_json(Borrowed::promised(json), SourceMode::Copy);
}

Result<Document, ConvertError> from_json(Borrowed json) { return import_json(json, SourceMode::Borrow); }

}  // namespace qev::convert

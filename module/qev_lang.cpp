// The CPython extension module `qev_lang`: module initialisation, the seven
// functions with their argument binding, and the mapping of library errors to
// Python exceptions. This is the only file that includes Python.h.
//
// Every call runs to completion on the caller's thread with the interpreter
// lock held; when the thread has too little stack left for the library's
// deepest walk, the library switches to a stack of its own for the call
// (qev/stack.hpp). Library errors are values and become ValueError here;
// anything thrown inside the library is caught at the boundary and raised as
// PanicException, so no C++ exception ever reaches the interpreter.
//
// A result is written once, into its final home where it can be: for an
// ASCII argument every function writes straight into the memory of the str
// returned (ResultStr), which is kept when the result is ASCII; other results
// are decoded from the library's UTF-8 into a str of the right width.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "qev/lib.hpp"
#include "qev/mapping.hpp"
#include "qev/out_buffer.hpp"
#include "qev/stack.hpp"
#include "qev/transcode.hpp"

namespace {

// ------------------------------------------------------------ library steps

// The argument of one call as the library reads it: its UTF-8 text. The
// text outlives every library step of the call, so the documents built from
// it slice it instead of copying it.
struct Input {
    std::string_view text;
};

// What one library step hands back: success (the result text is in the
// call's output buffer), or the text of the ValueError to raise.
struct Outcome {
    bool ok = true;
    std::string error;
};

Outcome success() { return {}; }
Outcome failure(std::string text) {
    Outcome o;
    o.ok = false;
    o.error = std::move(text);
    return o;
}

Outcome run_parse(const Input& in, qev::OutputBuffer& out) {
    // The tree's JSON is 2-7 times the source (Markdown prose, .qev
    // documents); the unwritten pages of a large block cost nothing, and it
    // grows by moving pages, not bytes.
    out.reserve(in.text.size() * 8 + 128);
    if (auto error = qev_core::parse_json(in.text, out)) return failure(error->display());
    return success();
}

Outcome run_fmt(const Input& in, qev::OutputBuffer& out) {
    if (auto error = qev_core::fmt(in.text, out)) return failure(error->display());
    return success();
}

Outcome run_render(const Input& in, qev::OutputBuffer& out) {
    // The .qev text is under half of its pretty JSON syntax tree, and closer
    // to its size when the JSON is compact.
    out.reserve(in.text.size() + 64);
    if (auto error = qev_core::render_json(in.text, out)) return failure(error->display());
    return success();
}

Outcome run_to_json(const Input& in, qev::OutputBuffer& out) {
    out.reserve(in.text.size() + 128);
    if (auto error = qev_core::to_json(in.text, out)) return failure(qev_core::display(*error));
    return success();
}

Outcome run_build_index(const Input& in, qev::OutputBuffer& out) {
    if (auto error = qev_core::build_index(in.text, out)) return failure(error->display());
    return success();
}

// from_json and from_markdown: the import, then the renderer; a ConvertError
// raises its display text.
template <auto Import>
Outcome run_import(const Input& in, qev::OutputBuffer& out) {
    // The argument's text lives until the call returns, the document too.
    auto doc = Import(qev::Borrowed::promised(in.text));
    if (!doc) return failure(doc.error().display());
    // The text is about as long as its input.
    out.reserve(in.text.size() + in.text.size() / 8 + 16);
    qev_core::render_doc(doc.value(), out);
    return success();
}

#ifdef QEV_TEST_FAULT_ENTRY
// Test builds only: raises inside the library, so that the tests can check
// the fault barrier ("std", "bad_alloc", anything else: a non-standard
// exception without a message). "wide" and "malformed" (alone, or followed
// by a character that makes the argument wider than ASCII) instead return
// 3 MiB of ASCII followed by characters of every width (or by a byte that is
// not UTF-8), which no function gives for an ASCII argument, nor, for a
// function whose result is never wider than its argument (as this one
// claims to be), for a wider one: the result str's way back when the
// argument's width does not bound the result's.
Outcome run_fault(const Input& in, qev::OutputBuffer& out) {
    const std::string_view what = in.text;
    const bool wide = what.starts_with("wide");
    if (wide || what.starts_with("malformed")) {
        out.append(std::size_t{3} << 20, 'a');
        out.append(wide ? std::string_view("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z")
                        : std::string_view("\xC3\xA9\xFF"));
        return success();
    }
    if (what == "std") throw std::logic_error("test fault");
    if (what == "bad_alloc") throw std::bad_alloc();
    throw 42;
}
#endif

using Step = Outcome (*)(const Input&, qev::OutputBuffer&);

// One module function: its name, its parameter, its docstring ("name(param)
// \n--\n\n" gives the text signature, then the text), its library steps,
// and whether its result is never wider than its argument (it holds no
// character that the argument does not: no escapes are decoded).
struct Function {
    const char* name;
    const char* param;
    const char* doc;
    Step step;
    bool narrow = false;
};

// The imports' borrowing overload.
using ImportFn = qev::Result<qev::Document, qev_core::ConvertError> (*)(qev::Borrowed);

// Registration order.
constexpr Function kFunctions[] = {
    {"parse", "source", "parse(source)\n--\n\nParse .qev source text, return JSON AST string.",
     run_parse, true},
    {"fmt", "source", "fmt(source)\n--\n\nFormat .qev source text with consistent indentation.",
     run_fmt, true},
    {"render", "doc_json", "render(doc_json)\n--\n\nRender a JSON AST back to .qev text.",
     run_render},
    {"from_json", "json", "from_json(json)\n--\n\nConvert JSON to .qev text.",
     run_import<static_cast<ImportFn>(qev_core::from_json)>},
    {"from_markdown", "md", "from_markdown(md)\n--\n\nConvert Markdown to .qev text.",
     run_import<static_cast<ImportFn>(qev_core::from_markdown)>, true},
    {"to_json", "source", "to_json(source)\n--\n\nConvert .qev source to JSON string.",
     run_to_json, true},
    {"build_index", "source", "build_index(source)\n--\n\nBuild document index as JSON string.",
     run_build_index, true},
#ifdef QEV_TEST_FAULT_ENTRY
    {"_fault", "what", "_fault(what)\n--\n\nTest builds only: raise inside the library.",
     run_fault, true},
#endif
};
constexpr std::size_t kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);

// ------------------------------------------------------- process-wide state

// Identity of the interpreter that first imported the module successfully;
// -1 before. Written only under the interpreter lock, at the end of an import
// that succeeded, so a refused import leaves no trace.
std::int64_t g_interpreter_id = -1;
// The module object, once created (owned reference kept for the process).
PyObject* g_module = nullptr;
// The exception type for internal faults, created on first use.
PyObject* g_panic_type = nullptr;

// ------------------------------------------------------------------ errors

// Decodes library text (UTF-8) for an exception message; a malformed byte
// becomes U+FFFD rather than replacing the error with a decoding error.
PyObject* message_object(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

void raise_with_text(PyObject* type, std::string_view text) {
    PyObject* msg = message_object(text);
    if (!msg) return;
    PyErr_SetObject(type, msg);
    Py_DECREF(msg);
}

PyObject* panic_type() {
    if (!g_panic_type) {
        g_panic_type = PyErr_NewExceptionWithDoc(
            "qev_lang.PanicException",
            "An internal fault of the qev library (a broken invariant). Derives from "
            "BaseException, so `except Exception` does not catch it.",
            PyExc_BaseException, nullptr);
    }
    return g_panic_type;
}

// Reports an internal fault on standard error and raises PanicException.
void raise_panic(const char* what) {
    std::string_view text = (what && *what) ? what : "internal fault in qev_lang";
    std::fprintf(stderr, "qev_lang: internal fault: %.*s\n", static_cast<int>(text.size()),
                 text.data());
    std::fflush(stderr);
    PyObject* type = panic_type();
    if (!type) return;  // creating the type failed; its exception is set
    raise_with_text(type, text);
}

// The fault barrier: runs f, turning any C++ exception into a Python one
// (MemoryError for an allocation failure, PanicException for anything else),
// so that none ever reaches the interpreter.
template <class F>
PyObject* guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_panic(e.what());
    } catch (...) {
        raise_panic(nullptr);
    }
    return nullptr;
}

// --------------------------------------------------------- argument binding

// Binds the single parameter of `fn` from a fast call with keywords. Returns
// a borrowed reference, or null with TypeError set.
PyObject* bind_argument(const Function& fn, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    if (nargs > 1) {
        PyErr_Format(PyExc_TypeError, "%s() takes 1 positional arguments but %zd were given",
                     fn.name, nargs);
        return nullptr;
    }
    PyObject* value = nargs == 1 ? args[0] : nullptr;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        if (PyUnicode_CompareWithASCIIString(key, fn.param) != 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", fn.name,
                         key);
            return nullptr;
        }
        if (value) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", fn.name,
                         fn.param);
            return nullptr;
        }
        value = args[nargs + k];
    }
    if (!value) {
        PyErr_Format(PyExc_TypeError, "%s() missing 1 required positional argument: '%s'",
                     fn.name, fn.param);
        return nullptr;
    }
    return value;
}

// The argument's UTF-8 text for one call. An ASCII str's characters are
// already UTF-8 and are read in place; any other str is encoded into a buffer
// that the call owns and frees, so nothing is cached on the caller's str
// (PyUnicode_AsUTF8AndSize would keep a UTF-8 copy attached to it for as
// long as it lives).
struct Argument {
    Input input{};
    qev::OutputBuffer encoded;
};

// Raises the UnicodeEncodeError of CPython's strict UTF-8 encoder for the
// surrogates at [start, end) of `str`: same type, arguments and message.
void raise_surrogates(PyObject* str, std::size_t start, std::size_t end) {
    PyObject* exc = PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnns", "utf-8", str,
                                          static_cast<Py_ssize_t>(start),
                                          static_cast<Py_ssize_t>(end), "surrogates not allowed");
    if (!exc) return;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc);
    Py_DECREF(exc);
}

// Fills `arg` from a str argument. Returns false with TypeError (not a str)
// or UnicodeEncodeError (a surrogate, which UTF-8 cannot carry) set; throws
// std::bad_alloc when the buffer cannot be had.
bool argument_text(const Function& fn, PyObject* obj, Argument& arg) {
    if (!PyUnicode_Check(obj)) {
        PyObject* type_name = PyType_GetQualName(Py_TYPE(obj));
        if (!type_name) return false;
        PyErr_Format(PyExc_TypeError,
                     "argument '%s': '%U' object cannot be converted to 'PyString'", fn.param,
                     type_name);
        Py_DECREF(type_name);
        return false;
    }
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj));
    const void* data = PyUnicode_DATA(obj);
    if (PyUnicode_IS_ASCII(obj)) {
        arg.input.text = std::string_view(static_cast<const char*>(data), length);
        return true;
    }
    const int kind = PyUnicode_KIND(obj);
    arg.encoded.reserve(qev::transcode::utf8_capacity(length, kind));  // may throw bad_alloc
    using qev::transcode::encode_utf8;
    char* out = arg.encoded.data();
    const qev::transcode::Encoded done =
        kind == PyUnicode_1BYTE_KIND   ? encode_utf8(static_cast<const Py_UCS1*>(data), length, out)
        : kind == PyUnicode_2BYTE_KIND ? encode_utf8(static_cast<const Py_UCS2*>(data), length, out)
                                       : encode_utf8(static_cast<const Py_UCS4*>(data), length, out);
    if (!done.ok()) {
        raise_surrogates(obj, done.bad_start, done.bad_end);
        return false;
    }
    arg.encoded.set_size(done.size);
    arg.input.text = arg.encoded.view();
    return true;
}

// ------------------------------------------------------------------- calls

// A fresh str for a result of `length` characters up to `max_char`. A large
// one that glibc mapped on its own is marked for huge pages (the advice goes
// with the mapping when the str is freed; see prefer_huge_pages_if_alone):
// the result is written straight after, and one fault per 2 MiB instead of
// one per 4 KiB is a good part of the call.
void prefer_huge_pages(PyObject* str) noexcept {
    const std::size_t head = static_cast<std::size_t>(static_cast<char*>(PyUnicode_DATA(str)) -
                                                      reinterpret_cast<char*>(str));
    const auto chars = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str)) + 1;
    qev::prefer_huge_pages_if_alone(str, head + chars * PyUnicode_KIND(str));
}

PyObject* new_result_str(std::size_t length, Py_UCS4 max_char) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(length), max_char);
    if (str) prefer_huge_pages(str);
    return str;
}

// True when the pages of `str` are fresh ones that glibc mapped for it alone:
// worth faulting in with one call before they are written. A str in a heap
// may have its pages already, and that call would only walk them.
bool fresh_pages(PyObject* str) noexcept {
    const std::size_t head = static_cast<std::size_t>(static_cast<char*>(PyUnicode_DATA(str)) -
                                                      reinterpret_cast<char*>(str));
    const auto chars = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str)) + 1;
    return qev::mapped_alone_by_malloc(str, head + chars * PyUnicode_KIND(str));
}

// The result str as the library's output buffer's block: a compact ASCII str
// that grows with the output (PyUnicode_Resize, doubling). When the output turns out to be ASCII, the str is cut to its
// length and returned: the result is written once. Otherwise its bytes are
// UTF-8 to decode into a str of the right width, and it is freed.
class ResultStr final : public qev::OutputBuffer::Storage {
public:
    ResultStr() = default;
    ResultStr(const ResultStr&) = delete;
    ResultStr& operator=(const ResultStr&) = delete;
    ~ResultStr() { Py_XDECREF(str_); }

    void reserve(std::size_t capacity) override { hint_ = std::max(hint_, capacity); }

    char* grow(std::size_t, std::size_t need, std::size_t& got) override {
        if (need > length_) {
            // The hinted size first, then doubling.
            const std::size_t length = std::max({need, hint_, 2 * length_});
            if (length > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
            // A new str of one or more characters is the caller's own, so it
            // can be resized in place; its bytes up to the old length are
            // kept.
            if (!str_) {
                str_ = new_result_str(length, 127);
                if (!str_) fail();
            } else if (PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(length)) < 0) {
                fail();
            } else {
                prefer_huge_pages(str_);
            }
            length_ = length;
        }
        got = length_;
        return static_cast<char*>(PyUnicode_DATA(str_));
    }

    // The str of the first `size` bytes written (all ASCII), handed over.
    PyObject* finish(std::size_t size) {
        if (PyUnicode_Resize(&str_, static_cast<Py_ssize_t>(size)) < 0) return nullptr;
        return std::exchange(str_, nullptr);
    }

private:
    // The fault barrier raises MemoryError for the std::bad_alloc.
    [[noreturn]] static void fail() {
        PyErr_Clear();
        throw std::bad_alloc();
    }

    PyObject* str_ = nullptr;
    std::size_t length_ = 0;  // the str's length
    std::size_t hint_ = 0;
};

// The result str is built from UTF-8 in steps of this many bytes; a mapped
// output buffer gives back each step's pages once they are in the str, so
// the output and the str are not both resident in full. The pages of the
// str that a step writes are faulted in first, with one system call.
constexpr std::size_t kResultStep = std::size_t{1} << 20;

// True when no byte of s is above 0x7F; eight bytes at a time.
bool is_ascii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t acc = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        acc |= w;
    }
    for (; n > 0; ++p, --n) acc |= static_cast<unsigned char>(*p);
    return (acc & 0x8080808080808080ull) == 0;
}

// Copies the ASCII text into the compact ASCII str `str` of its length, a
// step at a time, giving back the pages of `buffer` (when the text is in a
// mapped one) behind it.
void copy_ascii(qev::OutputBuffer* buffer, std::string_view text, PyObject* str) {
    auto* dst = static_cast<char*>(PyUnicode_DATA(str));
    const bool fresh = fresh_pages(str);
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t n = std::min(kResultStep, text.size() - from);
        if (fresh) qev::populate(dst + from, n);
        std::memcpy(dst + from, text.data() + from, n);
        from += n;
        if (buffer) buffer->release_front(from);
    }
}

// Decodes the text into `str`, a step at a time.
template <class Char>
bool fill_wide(qev::OutputBuffer* buffer, std::string_view text, PyObject* str) {
    Char* at = static_cast<Char*>(PyUnicode_DATA(str));
    std::size_t from = 0;
    Char* const end = at + PyUnicode_GET_LENGTH(str);
    const bool fresh = fresh_pages(str);
    while (from < text.size()) {
        const std::size_t to = qev::transcode::boundary_before(text, from + kResultStep);
        // At most one character per byte.
        if (fresh) qev::populate(at, sizeof(Char) * std::min<std::size_t>(to - from, end - at));
        const std::size_t n = qev::transcode::decode_utf8(text.substr(from, to - from), at);
        if (n == qev::transcode::kNone) return false;
        at += n;
        from = to;
        if (buffer) buffer->release_front(from);
    }
    return true;
}

// Results shorter than this go to CPython's decoder: it is as quick on a few
// bytes, and gives a text of one character as its shared str.
constexpr std::size_t kDecodeInPlaceFrom = 64;

// The result str decoded from the UTF-8 `text` (in `buffer` when that is a
// mapped output buffer, else null): the text is measured once (length,
// widest character, validity) and copied or decoded straight into a str of
// the right width. Malformed UTF-8, which the library does not produce, goes
// to CPython's decoder for its exact error.
PyObject* decoded_str(qev::OutputBuffer* buffer, std::string_view text) {
    const std::size_t size = text.size();
    if (size < kDecodeInPlaceFrom)
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(size), "strict");
    const qev::transcode::Shape shape = qev::transcode::scan_utf8(text);
    if (!shape.valid) return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(size), "strict");
    const int width = qev::transcode::unit_bytes_for(shape.max_byte);
    if (width == 0) {
        PyObject* str = new_result_str(size, 127);
        if (str) copy_ascii(buffer, text, str);
        return str;
    }
    const Py_UCS4 max_char = width == 1 ? 0xFF : width == 2 ? 0xFFFF : 0x10FFFF;
    PyObject* str = new_result_str(shape.chars, max_char);
    if (!str) return nullptr;
    const bool ok = width == 1   ? fill_wide<Py_UCS1>(buffer, text, str)
                    : width == 2 ? fill_wide<Py_UCS2>(buffer, text, str)
                                 : fill_wide<Py_UCS4>(buffer, text, str);
    if (!ok) {
        Py_DECREF(str);
        PyErr_SetString(PyExc_SystemError, "qev_lang: result text changed while decoded");
        return nullptr;
    }
    return str;
}

// The largest character a str of `kind` bytes per character holds.
Py_UCS4 max_char_of(int kind) { return kind == 1 ? 0xFF : kind == 2 ? 0xFFFF : 0x10FFFF; }

// Copies n characters into a wider str's buffer.
template <class From, class To>
void widen_chars(const void* from, void* to, std::size_t n) {
    const auto* f = static_cast<const From*>(from);
    auto* t = static_cast<To*>(to);
    for (std::size_t i = 0; i < n; ++i) t[i] = f[i];
}

void widen_chars(int from_kind, const void* from, int to_kind, void* to, std::size_t n) {
    if (from_kind == 1 && to_kind == 2) widen_chars<Py_UCS1, Py_UCS2>(from, to, n);
    else if (from_kind == 1) widen_chars<Py_UCS1, Py_UCS4>(from, to, n);
    else widen_chars<Py_UCS2, Py_UCS4>(from, to, n);
}

// Decodes the UTF-8 piece into the str's buffer from character `at` on (a
// str of `kind` bytes per character); the characters written, or kNone.
std::size_t decode_piece(std::string_view piece, void* data, int kind, std::size_t at,
                         std::uint32_t& widest) {
    using qev::transcode::decode_utf8;
    if (kind == 1) return decode_utf8(piece, static_cast<Py_UCS1*>(data) + at, widest);
    if (kind == 2) return decode_utf8(piece, static_cast<Py_UCS2*>(data) + at, widest);
    return decode_utf8(piece, static_cast<Py_UCS4*>(data) + at, widest);
}

// The result str decoded from the UTF-8 `text` (in `buffer` when that is a
// mapped output buffer, else null) for a result that is no wider than its
// argument, whose str has `kind` bytes per character: decoded in one pass,
// with no scan before it, into a str of that width and of as many characters
// as the text has bytes, then cut to the characters written. Should a wider
// character turn up after all, the rest of the text is measured and the str
// widened; a result narrower than its argument is copied into a str of its
// own width, as every str must be.
PyObject* decoded_in_width(qev::OutputBuffer* buffer, std::string_view text, int kind) {
    const std::size_t size = text.size();
    if (size < kDecodeInPlaceFrom)
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(size), "strict");
    PyObject* str = new_result_str(size, max_char_of(kind));
    if (!str) return nullptr;
    bool fresh = fresh_pages(str);
    std::size_t chars = 0;
    std::size_t capacity = size;
    std::uint32_t widest = 0;
    bool released = false;
    for (std::size_t from = 0; from < size;) {
        const std::size_t to = qev::transcode::boundary_before(text, from + kResultStep);
        void* data = PyUnicode_DATA(str);
        if (fresh)
            qev::populate(static_cast<char*>(data) + chars * kind,
                          kind * std::min(to - from, capacity - chars));
        const std::size_t n = decode_piece(text.substr(from, to - from), data, kind, chars, widest);
        if (n == qev::transcode::kNone) {
            // A wider character, or text that is not UTF-8: the rest decides.
            const qev::transcode::Shape rest = qev::transcode::scan_utf8(text.substr(from));
            const int need = qev::transcode::unit_bytes_for(rest.max_byte);
            if (!rest.valid || need <= kind) {
                Py_DECREF(str);
                if (!released)
                    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(size), "strict");
                PyErr_SetString(PyExc_SystemError, "qev_lang: result text is not UTF-8");
                return nullptr;
            }
            PyObject* wide = new_result_str(chars + rest.chars, max_char_of(need));
            if (!wide) {
                Py_DECREF(str);
                return nullptr;
            }
            widen_chars(kind, data, need, PyUnicode_DATA(wide), chars);
            Py_DECREF(str);
            str = wide;
            kind = need;
            capacity = chars + rest.chars;
            fresh = fresh_pages(str);
            continue;  // the same piece again, in the new width
        }
        chars += n;
        from = to;
        if (buffer && buffer->release_front(from) != 0) released = true;
    }
    const int fits = widest < 0x80 ? 0 : widest < 0x100 ? 1 : widest < 0x10000 ? 2 : 4;
    if (fits < kind || (fits == 0 && kind == 1)) {
        // Narrower than the str: CPython's copy finds the width.
        PyObject* narrow =
            PyUnicode_FromKindAndData(kind, PyUnicode_DATA(str), static_cast<Py_ssize_t>(chars));
        Py_DECREF(str);
        return narrow;
    }
    // A str that cannot be cut stays the caller's to free.
    if (chars != capacity && PyUnicode_Resize(&str, static_cast<Py_ssize_t>(chars)) < 0) {
        Py_DECREF(str);
        return nullptr;
    }
    return str;
}

PyObject* call(const Function& fn, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* obj = bind_argument(fn, args, nargs, kwnames);
    if (!obj) return nullptr;
    return guarded([&]() -> PyObject* {
        // An ASCII argument gives an ASCII result but for the few that JSON
        // escapes widen: its output buffer is the result str. Any other
        // result is decoded from a buffer of the library's own.
        const bool ascii_argument = PyUnicode_IS_ASCII(obj);
        ResultStr result;
        qev::OutputBuffer out = ascii_argument ? qev::OutputBuffer(result, 0) : qev::OutputBuffer();
        Outcome outcome;
        {
            Argument arg;
            if (!argument_text(fn, obj, arg)) return nullptr;
            // The step runs on this thread, on the library's stack when this
            // thread's is short; the result str grows from inside it.
            qev::run_with_stack([&] { outcome = fn.step(arg.input, out); });
            // The argument's buffer is freed here, before the str is built.
        }
        if (!outcome.ok) {
            raise_with_text(PyExc_ValueError, outcome.error);
            return nullptr;
        }
        const std::string_view text = out.view();
        if (!ascii_argument) {
            if (fn.narrow) return decoded_in_width(&out, text, PyUnicode_KIND(obj));
            return decoded_str(&out, text);
        }
        // Checked for every function: JSON escapes give render and from_json
        // characters that the argument does not hold, and a str marked ASCII
        // must hold nothing else.
        // A short one too: the str is there already (CPython's decoder would
        // make another), but for the shared strs of no or one character.
        if (text.size() >= 2 && is_ascii(text)) return result.finish(text.size());
        return decoded_str(nullptr, text);
    });
}

template <std::size_t I>
PyObject* entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return call(kFunctions[I], args, nargs, kwnames);
}

template <std::size_t I>
PyCFunction entry_pointer() {
    // The fast-call-with-keywords signature travels as a PyCFunction; the
    // detour through void(*)() keeps the cast free of warnings.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&entry<I>));
}

// The method definitions of kFunctions, one for each, in its order.
template <std::size_t... I>
std::array<PyMethodDef, kFunctionCount> method_defs(std::index_sequence<I...>) {
    return {PyMethodDef{kFunctions[I].name, entry_pointer<I>(), METH_FASTCALL | METH_KEYWORDS,
                        kFunctions[I].doc}...};
}
std::array<PyMethodDef, kFunctionCount> g_methods =
    method_defs(std::make_index_sequence<kFunctionCount>());

// --------------------------------------------------------------- the module
//
// Multi-phase initialisation, for the one reason that it lets the module
// declare itself to the interpreter as not supporting several interpreters:
// an isolated sub-interpreter then refuses the import before any of this
// code runs. The create slot returns the one module object of the process,
// so a second import (after removal from sys.modules, or a reload) yields the
// same object, and it refuses, with ImportError, an interpreter other than the
// one that imported it first. The owner is recorded only after an import has
// succeeded: a refused import changes nothing.

PyObject* create_module(PyObject* spec, PyModuleDef*);

PyModuleDef_Slot g_module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(&create_module)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "qev_lang",       // m_name
    "",               // m_doc
    0,                // m_size: no per-module state
    nullptr,          // m_methods: added by create_module
    g_module_slots,   // m_slots
    nullptr,          // m_traverse
    nullptr,          // m_clear
    nullptr,          // m_free
};

// Appends `name` to the module's __all__, creating the list on first use.
bool append_to_all(PyObject* module, PyObject* name) {
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        all = PyList_New(0);
        if (!all) return false;
        if (PyObject_SetAttrString(module, "__all__", all) < 0) {
            Py_DECREF(all);
            return false;
        }
    }
    int rc = PyList_Check(all) ? PyList_Append(all, name) : -1;
    if (rc < 0 && !PyErr_Occurred()) {
        PyErr_SetString(PyExc_TypeError, "qev_lang.__all__ is not a list");
    }
    Py_DECREF(all);
    return rc == 0;
}

bool add_function(PyObject* module, PyObject* module_name, PyMethodDef* def) {
    PyObject* func = PyCMethod_New(def, module, module_name, nullptr);
    if (!func) return false;
    PyObject* name = PyObject_GetAttrString(func, "__name__");
    bool ok = name && append_to_all(module, name) && PyObject_SetAttr(module, name, func) == 0;
    Py_XDECREF(name);
    Py_DECREF(func);
    return ok;
}

// A new module object named after the import spec, with the functions.
PyObject* new_module(PyObject* spec) {
    PyObject* spec_name = PyObject_GetAttrString(spec, "name");
    if (!spec_name) return nullptr;
    PyObject* module = PyModule_NewObject(spec_name);
    Py_DECREF(spec_name);
    if (!module) return nullptr;
    PyObject* module_name = PyModule_GetNameObject(module);
    bool ok = module_name != nullptr;
    for (std::size_t i = 0; ok && i < kFunctionCount; ++i) {
        ok = add_function(module, module_name, &g_methods[i]);
    }
    Py_XDECREF(module_name);
    if (!ok) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

PyObject* create_module_unguarded(PyObject* spec) {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id == -1) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
        }
        return nullptr;
    }
    if (g_interpreter_id != -1 && g_interpreter_id != id) {
        PyErr_SetString(PyExc_ImportError,
                        "qev_lang does not yet support sub-interpreters: it can be imported only "
                        "in the interpreter that first imported it");
        return nullptr;
    }
    if (g_module) return Py_NewRef(g_module);
    PyObject* module = new_module(spec);
    if (!module) return nullptr;
    g_module = module;
    g_interpreter_id = id;
    return Py_NewRef(g_module);
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    return guarded([&] { return create_module_unguarded(spec); });
}

}  // namespace

// The only exported symbol (PyMODINIT_FUNC gives it C linkage and default
// visibility; everything else is hidden).
PyMODINIT_FUNC PyInit_qev_lang() { return PyModuleDef_Init(&g_module_def); }

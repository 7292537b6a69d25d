// The JSON data object: source in, exact JSON text out. Covers the members
// per kind, the replacement rules between headings, the fixed arrays and
// entity definitions, key order, field default values and the error text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "qev/convert/to_json.hpp"
#include "qev/index/doc_index.hpp"
#include "qev/index/doc_index_json.hpp"
#include "build_support.hpp"
#include "json_value.hpp"
#include "test_support.hpp"

namespace qev::convert {
namespace {

std::string data_of(std::string_view src) {
    auto r = to_json(testing::parse_ok(src));
    if (!r) {
        ADD_FAILURE() << r.error().display();
        return {};
    }
    return std::move(r).value();
}

struct Row {
    const char* name;
    const char* source;
    const char* json;
};

const Row kRows[] = {
    {"only skipped kinds give an empty object",
     "flow:\n  a --> b\nx = 1\n// note\n---\nremember: \"r\"\n", "{}"},
    {"a heading without children",
     "# Empty\n",
     R"j({
  "Empty": {}
})j"},
    {"tasks, prose and code blocks in document order; status words; subtasks left out",
     "First line\n"
     "[ ] open one\n"
     "  [x] subtask left out\n"
     "  Prose under a task, left out\n"
     "[!] required\n"
     "[o] optional\n"
     "[x] done\n"
     "```python\n"
     "print(1)\n"
     "```\n"
     "```\n"
     "plain\n"
     "```\n"
     "Second line\n",
     R"j({
  "code_blocks": [
    {
      "content": "print(1)",
      "lang": "python"
    },
    {
      "content": "plain"
    }
  ],
  "prose": [
    "First line",
    "Second line"
  ],
  "tasks": [
    {
      "status": "open",
      "text": "open one"
    },
    {
      "status": "pending",
      "text": "required"
    },
    {
      "status": "optional",
      "text": "optional"
    },
    {
      "status": "completed",
      "text": "done"
    }
  ]
})j"},
    {"a language of one letter",
     "```c\nint x;\n```\n",
     R"j({
  "code_blocks": [
    {
      "content": "int x;",
      "lang": "c"
    }
  ]
})j"},
    {"nested headings nest; tasks stay in their heading's object",
     "# Outer\n"
     "  [ ] outer task\n"
     "  ## Inner\n"
     "    deep words\n"
     "[x] top task\n",
     R"j({
  "Outer": {
    "Inner": {
      "prose": [
        "deep words"
      ]
    },
    "tasks": [
      {
        "status": "open",
        "text": "outer task"
      }
    ]
  },
  "tasks": [
    {
      "status": "completed",
      "text": "top task"
    }
  ]
})j"},
    {"two headings of one name: the later one's object",
     "# Same\n  first\n# Same\n  second\n",
     R"j({
  "Same": {
    "prose": [
      "second"
    ]
  }
})j"},
    {"a heading named tasks replaces the tasks before it and drops those after it",
     "[ ] before\n# tasks\n  inside\n[ ] after\n",
     R"j({
  "tasks": {
    "prose": [
      "inside"
    ]
  }
})j"},
    {"a heading named prose before any prose",
     "# prose\nlater words\n",
     R"j({
  "prose": {}
})j"},
    {"an entity named prose replaces the array wherever it stands",
     "define:@prose\n  a: 1\nwords\n# prose\n",
     R"j({
  "prose": {
    "a": 1
  }
})j"},
    {"an entity replaces a heading of its name in either order",
     "# Task\n  x\ndefine:@Task\n  a: 1\ndefine:@Item\n  b: 2\n# Item\n",
     R"j({
  "Item": {
    "b": 2
  },
  "Task": {
    "a": 1
  }
})j"},
    {"an entity defined twice at one level gives an array in document order",
     "define:@Task\n  a: 1\ndefine:@Other\n  c: 3\ndefine:@Task\n  b: 2\n",
     R"j({
  "Other": {
    "c": 3
  },
  "Task": [
    {
      "a": 1
    },
    {
      "b": 2
    }
  ]
})j"},
    {"field defaults by kind; a later field of one name wins; byte order of keys",
     "define:@Rec\n"
     "  title: \"T\"\n"
     "  n: -5\n"
     "  r: nan\n"
     "  ok: true\n"
     "  st: :open\n"
     "  e: :a/:b\n"
     "  who: @User\n"
     "  due: |now|\n"
     "  tags: []\n"
     "  note: nil\n"
     "  f: 2.5\n"
     "  big: 1e300\n"
     "  n: 7\n"
     "  Upper: false\n"
     "  quote: \"a\\\"b\"\n",
     R"j({
  "Rec": {
    "Upper": false,
    "big": 1e+300,
    "due": "now",
    "e": [
      "a",
      "b"
    ],
    "f": 2.5,
    "n": 7,
    "note": null,
    "ok": true,
    "quote": "a\\\"b",
    "r": null,
    "st": "open",
    "tags": [],
    "title": "T",
    "who": "@User"
  }
})j"},
    {"keys in byte order: upper case, then lower case, then non-ASCII",
     "# \xc3\xa9t\xc3\xa9\n# beta\n# Zed\n# alpha\n[ ] t\n",
     "{\n"
     "  \"Zed\": {},\n"
     "  \"alpha\": {},\n"
     "  \"beta\": {},\n"
     "  \"tasks\": [\n"
     "    {\n"
     "      \"status\": \"open\",\n"
     "      \"text\": \"t\"\n"
     "    }\n"
     "  ],\n"
     "  \"\xc3\xa9t\xc3\xa9\": {}\n"
     "}"},
    {"kinds with children other than headings are not entered",
     "validate v:\n  [ ] hidden\nif |c|:\n  hidden words\ngate:g\n  [ ] hidden\n",
     "{}"},
};

TEST(ToJson, DataObjectOfSource) {
    for (const Row& r : kRows) {
        EXPECT_EQ(data_of(r.source), r.json) << r.name;
    }
}

// The data object of `src` gathered the way a streaming parse hands nodes
// over: every top-level heading opened, its children passed one at a time,
// and each node's memory gone before the object is written (a copy of the
// document per node, dropped at once; under AddressSanitizer a text kept by
// reference is a use after free). Texts in the source itself may be kept.
std::string data_of_handed_over(std::string_view src) {
    DataCollector data(src);
    {
        auto parsed = parse::parse_borrowed(Borrowed::promised(src));
        if (!parsed) return "(error)";
        auto hand_over = [&](const Node& n) {
            Document copy;
            copy.append(n);
            data.node(copy.nodes()[0]);
        };
        for (const Node& n : parsed.value().nodes()) {
            const Group* g = n.get<Group>();
            if (!g) {
                hand_over(n);
                continue;
            }
            data.open_group(*g);
            for (const Node& child : g->children) hand_over(child);
            data.close_group();
        }
    }  // the tree is gone too
    OutputBuffer out;
    if (auto error = data.write(out)) return error->display();
    return std::string(out.view());
}

TEST(ToJson, NodesHandedOverOneByOne) {
    for (const Row& r : kRows) EXPECT_EQ(data_of_handed_over(r.source), r.json) << r.name;
    for (const auto& file : testing::files_in(std::filesystem::path(QEV_SOURCE_DIR) / "fuzz" / "corpus")) {
        const std::string src = testing::read_file(file);
        auto parsed = parse::parse_borrowed(Borrowed::promised(src));
        if (!parsed) continue;
        auto whole = to_json(parsed.value());
        ASSERT_TRUE(whole.ok());
        EXPECT_EQ(data_of_handed_over(src), whole.value()) << file.filename();
    }
}

TEST(ToJson, ValuesOnlyTheTreeCanHold) {
    // A trit, an infinite float and an empty document, which come only from
    // the syntax tree or are hard to write as source.
    Define def;
    def.entity = "E";
    FieldDef trit;
    trit.name = "t";
    trit.default_.v.emplace<FieldDefault::Trit>(std::int8_t{-1});
    FieldDef inf;
    inf.name = "u";
    inf.default_.v.emplace<FieldDefault::Float>(std::numeric_limits<double>::infinity());
    FieldDef zero;
    zero.name = "z";
    zero.default_.v.emplace<FieldDefault::Float>(-0.0);
    def.fields = testing::vec_of(std::move(trit), std::move(inf), std::move(zero));
    Document doc;
    testing::add(doc, std::move(def));
    auto r = to_json(doc);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), "{\n  \"E\": {\n    \"t\": -1,\n    \"u\": null,\n    \"z\": -0.0\n  }\n}");

    auto empty = to_json(Document{});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), "{}");
}

TEST(ToJson, OnlyTheWrittenKindsAppear) {
    // A node of every kind, with a heading and a task in every node list it
    // can hold: the data object is empty exactly for the kinds left out.
    Group below;
    below.name = "below";
    testing::add(below.children, Task{});
    testing::for_each_kind_node(testing::node(std::move(below)), [](Node& n, std::size_t) {
        const bool written = kKindFacts[n.kind()].data == kind_table::Data::kWritten;
        Document doc;
        testing::add(doc, std::move(n));
        auto r = to_json(doc);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value() != "{}", written) << doc.nodes()[0].kind_name();
    });
}

TEST(ToJson, TextsAreEscaped) {
    EXPECT_EQ(data_of("a \"quoted\" \\ back\x01 \xc3\xa9\n"),
              "{\n  \"prose\": [\n    \"a \\\"quoted\\\" \\\\ back\\u0001 \xc3\xa9\"\n  ]\n}");
}

// Every seed document through both exports: the texts read back as JSON, and
// the data object, whose members are sorted and unique, is written again
// byte for byte from what was read.
TEST(ToJson, SeedDocumentsGiveValidJson) {
    const auto dir = std::filesystem::path(QEV_SOURCE_DIR) / "fuzz" / "corpus";
    std::size_t exported = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto parsed = parse::parse(text.str());
        if (!parsed) continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto data = to_json(parsed.value());
        ASSERT_TRUE(data.ok());
        auto value = json::parse_value(data.value());
        ASSERT_TRUE(value.ok()) << value.error().display();
        std::string again;
        json::PrettyWriter w(again);
        json::emit(value.value(), w);
        EXPECT_EQ(again, data.value());

        const std::string index = index::to_json(index::DocIndex::build(parsed.value()));
        auto index_value = json::parse_value(index);
        EXPECT_TRUE(index_value.ok()) << index_value.error().display();
        ++exported;
    }
    EXPECT_GT(exported, 40u);
}

TEST(ConvertErrorDisplay, TemplatesPerKind) {
    EXPECT_EQ(ConvertError::json("bad").display(), "JSON conversion error: bad");
    EXPECT_EQ(ConvertError::markdown("m").display(), "Markdown conversion error: m");
    EXPECT_EQ(ConvertError::serialization("s").display(), "Serialization error: s");
}

}  // namespace
}  // namespace qev::convert

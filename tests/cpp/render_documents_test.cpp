// Render templates of the document kinds: headings, tasks, running text,
// comments, code blocks, variables, conditionals and the one-line keyword
// kinds.
#include <gtest/gtest.h>

#include <string>

#include "render_support.hpp"

namespace {

using namespace qev;
using namespace qev::testing;
using Case = RenderCase;

// ---------------------------------------------------------------- headings

TEST(RenderHeadings, Groups) {
    // The on:lead atom gains a leading colon and the gate moves to the end of the heading line. A
    // blank line follows each heading before its children, which go four blanks deeper per level.
    const Case cases[] = {
        // Atoms are written, gates are not.
        {"# Plan {review} :phase:1 on:lead\n  text", "# Plan :phase:1 :on:lead {review}\n\n    text"},
        {"### Deep\nafter", "### Deep\n\nafter"},
        // The '#' marks follow the group's own level, the indentation its depth.
        {"# A\n  # B\n    x", "# A\n\n    # B\n\n        x"},
    };
    expect_renders(cases);

    // A depth of zero writes no '#' marks, so the heading line starts with the blank that would
    // follow them; the gate keeps its body here.
    Document doc = build_doc([](Nodes& n) {
        Group g;
        g.depth = 0;
        g.name = "Nameless level";
        g.atoms.push_back(test_arena(), Atom{"a", {}});
        g.gates.push_back(test_arena(), Gate{"g", Text("body")});
        add(g.children, prose("child"));
        add(n, std::move(g));
    });
    EXPECT_EQ(render::render(doc), " Nameless level :a {g body}\n\n    child");
}

TEST(RenderHeadings, VariablesAndConditionals) {
    // An empty value is written as "x = "; that blank does not end the text because the END line
    // follows.
    const Case cases[] = {
        {"x = 5", "x = 5"},
        {"x =\nEND", "x = \nEND"},
        {"y = |x * 2|", "y = |x * 2|"},
        {"z = ||live||", "z = ||live||"},
        {"if |x > 1|:\n  [ ] t", "if |x > 1|:\n    [ ] t"},
        {"if ||a||:\n  b", "if ||a||:\n    b"},
        // A condition without bars is written between single bars.
        {"if x:", "if |x|:"},
    };
    expect_renders(cases);

    // A reference value: the path joined by ':'; plural mark and scopes are lost.
    Document doc = build_doc([](Nodes& n) {
        // The expected line keeps the workspace scope and the plural mark after the joined path,
        // and drops the module scope m.
        Variable v;
        v.name = "r";
        Ref ref;
        ref.path = txts({"a", "b"});
        ref.plural = true;
        ref.mod_scope = "m";
        ref.workspace_scope = "w";
        v.value.v.emplace<VarValue::Ref>(std::move(ref));
        add(n, std::move(v));
        Variable lit;
        lit.name = "q";
        // A literal is written as stored, quotes and line break included, so it runs onto a second
        // line.
        lit.value.v.emplace<VarValue::Literal>(Text("say \"x\"\nnext"));
        add(n, std::move(lit));
    });
    EXPECT_EQ(render::render(doc), "r = @workspace:w.@a:b(s)\nq = say \"x\"\nnext");
}

// ---------------------------------------------------------------- tasks

TEST(RenderTasks, TaskLines) {
    // "on pass:" is written as on_pass, and an arm line after a bare "match:" goes under it one
    // level deeper. Prefix marks such as -- and +, and the marks in brackets, stay as written.
    const Case cases[] = {
        {"[ ] Open", "[ ] Open"},
        {"[x] Done git:closes #12", "[x] Done git:closes #12"},
        {"[ ] git:closes #4 see git:closes #x", "[ ] git:closes #4 see git:closes #x"},
        {"--[x] Sub", "--[x] Sub"},
        {"+[2!] Tag", "+[2!] Tag"},
        {"++[lead?] Pick", "++[lead?] Pick"},
        // Gate bodies are lost.
        {"[ ] Ship {a first} {b second}", "[ ] Ship {a first} {b second}"},
        // Key lines in a fixed order, before the children.
        {"[ ] T\n  status: blocked\n  child\n  validate: v\n  depends: d",
         "[ ] T\n    depends: d\n    validate: v\n    status: blocked\n    child"},
        {"[ ] T\n  on pass:\n    [x] A\n  on_fail:\n    [ ] B\n  match:\n  ok:\n    [o] C",
         "[ ] T\n    on_pass:\n        [x] A\n    on_fail:\n        [ ] B\n    match:\n        ok:\n"
         "            [o] C"},
    };
    expect_renders(cases);
}

// Each task below holds its rare part in the test arena. An empty but present branch writes its
// header alone, and U, with no rare part, writes its text only. V shows both headers, so the
// second make call keeps the on_fail set by the first.
TEST(RenderTasks, PresentButEmptyBranchesWriteTheirHeader) {
    Document doc = build_doc([](Nodes& n) {
        Task t;
        t.text = "T";
        t.rare.make(test_arena()).on_pass = Nodes{};
        add(n, std::move(t));
        Task absent;
        absent.text = "U";
        add(n, std::move(absent));
        Task all;
        all.text = "V";
        all.rare.make(test_arena()).on_fail = Nodes{};
        all.rare.make(test_arena()).match_arms = Vec<MatchArm>{};
        add(n, std::move(all));
    });
    EXPECT_EQ(render::render(doc), "[ ] T\n    on_pass:\n[ ] U\n[ ] V\n    on_fail:\n    match:");
}

// closes becomes " git:closes #7" after the text, and the inline text does not appear. Children
// come first, then on_pass, then match; the arm with no children writes only its pattern line.
TEST(RenderTasks, MatchArmsAtDepthOne) {
    Document doc = build_doc([](Nodes& n) {
        Task t;
        t.text = "T";
        t.rare.make(test_arena()).closes = 7;
        t.inline_.push_back(test_arena(), Inline{inl::Text{"ignored"}});
        add(t.children, prose("child"));
        MatchArm arm;
        arm.pattern = "ok";
        add(arm.children, prose("armed"));
        t.rare.make(test_arena()).match_arms = Vec<MatchArm>{};
        t.rare.make(test_arena()).match_arms->push_back(test_arena(), std::move(arm));
        t.rare.make(test_arena()).match_arms->push_back(test_arena(), MatchArm{"empty", {}});
        Nodes pass;
        add(pass, prose("passed"));
        t.rare.make(test_arena()).on_pass = std::move(pass);
        add(n, std::move(t));
    });
    EXPECT_EQ(render_first(doc, 1),
              "    [ ] T git:closes #7\n"
              "        child\n"
              "        on_pass:\n"
              "            passed\n"
              "        match:\n"
              "            ok:\n"
              "                armed\n"
              "            empty:\n"
              "END");
}

// ---------------------------------------------------------------- lines

TEST(RenderTextLines, OneLineKinds) {
    // Snap, status option and recall values gain quotes, and status options are joined by '/'
    // without blanks. The history limit loses its leading zeros, routine is written with colons
    // and keeps its bars, and an empty comment becomes "// ".
    const Case cases[] = {
        {"Plain **text** @ref", "Plain **text** @ref"},
        {"// note", "// note"},
        {"//\nEND", "// \nEND"},
        {"**Bold line**", "**Bold line**"},
        {"snap: weekly", "snap: \"weekly\""},
        {"diff: main from snap:weekly", "diff: main from snap:weekly"},
        {"diff: main", "diff: main"},
        {"history: Task limit: 007", "history: Task limit: 7"},
        {"history: Task", "history: Task"},
        {"status: open / closed", "status: \"open\"/\"closed\""},
        {"routine: daily | x + 1 |", "routine:daily:| x + 1 |"},
        {"remember: \"fact\"", "remember: \"fact\""},
        {"recall: q", "recall: \"q\""},
        {"^tag", "^tag"},
        {"escalate: lead", "escalate: lead"},
    };
    expect_renders(cases);
}

TEST(RenderTextLines, CodeBlocksKeepTheirContentLines) {
    // An empty code block gets one empty content line between its fences.
    const Case cases[] = {
        {"```sh\necho x\n  indented\n```", "```sh\necho x\n  indented\n```"},
        {"```\n```", "```\n\n```"},
        // At depth 1 the fences are indented, the content is not touched.
        {"# G\n  ```py\n  code\n  ```", "# G\n\n    ```py\n  code\n    ```"},
    };
    expect_renders(cases);
}

TEST(RenderTextLines, KindsThatOnlyHandBuiltTreesHoldInThisShape) {
    // An option holding a quote is written inside quotes without escaping, an empty option as "",
    // and a StatusDef with no options as "status: ". Content ending in a line break gets one more
    // before the fence, and an empty but present snapshot still writes " from snap:".
    Document doc = build_doc([](Nodes& n) {
        StatusDef s;
        s.options = txts({"a\"b", ""});
        add(n, std::move(s));
        add(n, StatusDef{});
        CodeBlock c;
        c.content = "x\n";
        add(n, std::move(c));
        Diff d;
        d.target = "t";
        d.from_snapshot = "";
        add(n, std::move(d));
    });
    EXPECT_EQ(render::render(doc), "status: \"a\"b\"/\"\"\nstatus: \n```\nx\n\n```\ndiff: t from snap:");
}

}  // namespace

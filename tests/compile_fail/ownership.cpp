// Misuses of borrowed text and of records that the compiler refuses. Built
// once per case: QEV_CASE=0 holds the legal forms and must compile; every
// other case must fail, on the line marked "refused:", with a diagnostic
// that the regular expression after the mark matches (check.cmake), so that
// a typo elsewhere does not pass for the refusal.
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "qev/lib.hpp"
#include "qev/parse/parser.hpp"

std::string make() { return "# made\n"; }

int main() {
    std::string kept = "# kept\n";
#if QEV_CASE == 0
    qev::Text literal("static storage");
    qev::OptText opt_literal("static storage");
    auto a = qev_core::parse_source_borrowed(qev::Borrowed(kept));
    auto b = qev_core::parse_source_borrowed(qev::Borrowed("# literal\n"));
    auto c = qev_core::from_json(std::string("{}"));  // a copy, whatever the string
    auto d = qev::parse::parse_borrowed(qev::Borrowed(kept));
    auto f = qev_core::from_markdown(qev::Borrowed::promised(std::string_view(kept)));
    auto g = qev_core::from_json(make());
    std::pmr::string pmr = "# pmr\n";
    auto h = qev_core::parse_source_borrowed(qev::Borrowed(pmr));
    qev::Document doc;
    const std::string_view source = doc.take_source(make());  // copied into the arena
    const qev::Text sliced = qev::Text::slice(source);
    return literal.size() + opt_literal->size() + a.ok() + b.ok() + c.ok() + d.ok() +
                       f.ok() + g.ok() + h.ok() + sliced.size() > 0
               ? 0
               : 1;
#elif QEV_CASE == 1
    char local[] = "on the stack";
    qev::Text t(local);  // refused: is not a constant expression|not a constant expression
    return t.size() > 0;
#elif QEV_CASE == 2
    char local[] = "on the stack";
    qev::OptText t(local);  // refused: is not a constant expression|not a constant expression
    return t.has_value();
#elif QEV_CASE == 3
    // A string gone at the semicolon.
    auto r = qev_core::parse_source_borrowed(std::string("# x\n"));  // refused: could not convert|no matching function
    return r.ok();
#elif QEV_CASE == 4
    auto r = qev_core::parse_source_borrowed(qev::Borrowed(make()));  // refused: deleted
    return r.ok();
#elif QEV_CASE == 5
    // A view does not say who keeps its bytes.
    auto r = qev_core::parse_source_borrowed(std::string_view(make()));  // refused: could not convert|no matching function
    return r.ok();
#elif QEV_CASE == 6
    auto r = qev_core::parse_source_borrowed(qev::Borrowed(make().c_str()));  // refused: no matching function for call to .*Borrowed
    return r.ok();
#elif QEV_CASE == 7
    auto r = qev_core::parse_source_borrowed(qev::Borrowed(std::pmr::string("# x\n")));  // refused: deleted
    return r.ok();
#elif QEV_CASE == 8
    auto r = qev_core::from_json(std::string_view(make()), qev::SourceMode::Borrow);  // refused: no matching function for call to .*from_json
    return r.ok();
#elif QEV_CASE == 9
    auto r = qev_core::from_markdown(qev::Borrowed(kept + "x"));  // refused: deleted
    return r.ok();
#elif QEV_CASE == 10
    qev::Document doc;
    doc.take_source(make(), qev::SourceMode::Borrow);  // refused: no matching function for call to .*take_source
    return 0;
#elif QEV_CASE == 11
    char local[] = "on the stack";
    const qev::Text t = qev::Text::slice(local);  // refused: deleted
    return t.size() > 0;
#elif QEV_CASE == 12
    const qev::Text t = qev::Text::slice(make());  // refused: deleted
    return t.size() > 0;
#elif QEV_CASE == 13
    // Not even a view of a string that outlives the call: only Borrowed says so.
    auto r = qev::parse::parse_borrowed(std::string_view(kept));  // refused: could not convert|no matching function
    return r.ok();
#elif QEV_CASE == 14
    auto r = qev::parse::parse_borrowed(kept + "x");  // refused: could not convert|no matching function
    return r.ok();
#elif QEV_CASE == 15
    qev::Document doc;
    qev::Document copy = doc;  // refused: deleted
    return copy.nodes().size();
#elif QEV_CASE == 16
    qev::Document doc;
    qev::Node n(doc.arena(), qev::Comment{qev::Text("c")});
    qev::Node copy = n;  // refused: deleted
    return copy.kind() == 0;
#endif
}

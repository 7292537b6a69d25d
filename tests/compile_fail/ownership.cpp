// Borrows the compiler refuses. Built once per case: QEV_CASE=0 holds the
// legal forms and must compile (so that a failure of the others is the
// refused line, not a typo); every other case must fail to compile.
#include <string>

#include "qev/json/tree_reader.hpp"
#include "qev/lib.hpp"
#include "qev/parse/parser.hpp"

int main() {
    std::string kept = "# kept\n";
#if QEV_CASE == 0
    qev::Text literal("static storage");
    qev::OptText opt_literal("static storage");
    auto a = qev_core::parse_source_borrowed(kept);
    auto b = qev_core::parse_source_borrowed("# literal\n");
    auto c = qev_core::from_json(std::string("{}"));  // a copy, whatever the string
    auto d = qev::parse::parse_borrowed(kept);
    auto e = qev::json::read_document_borrowed(kept);
    return literal.size() + opt_literal->size() + a.ok() + b.ok() + c.ok() + d.ok() + e.ok() > 0 ? 0 : 1;
#elif QEV_CASE == 1
    char local[] = "on the stack";
    qev::Text t(local);  // a "literal" that is not one
    return t.size() > 0;
#elif QEV_CASE == 2
    auto r = qev_core::parse_source_borrowed(std::string("# gone at the semicolon\n"));
    return r.ok();
#elif QEV_CASE == 3
    auto r = qev_core::from_json(kept + "{}", qev::SourceMode::Borrow);
    return r.ok();
#elif QEV_CASE == 4
    auto r = qev::json::read_document_borrowed(std::string("[]"));
    return r.ok();
#elif QEV_CASE == 5
    auto r = qev::parse::parse_borrowed(kept + "x");
    return r.ok();
#elif QEV_CASE == 6
    char local[] = "on the stack";
    qev::OptText t(local);
    return t.has_value();
#endif
}

// The formatter's templates, one per node kind, as one overload set: a kind
// without its operator() here makes Formatter::node's visit fail to compile.
// Each family file defines the operators of its kinds. A template writes its
// node's first line at the current indentation and everything below it one
// or more levels deeper (Indent, Formatter::children).
#pragma once

#include <optional>
#include <string>

#include "qev/format/formatter.hpp"

namespace qev::format {

struct NodeWriters {
    Formatter& f;

    // tasks.cpp
    void operator()(const Task&) const;
    // headings.cpp
    void operator()(const Group&) const;
    void operator()(const Variable&) const;
    void operator()(const Conditional&) const;
    // classify.cpp: the one-line kinds, code blocks
    void operator()(const Prose&) const;
    void operator()(const Comment&) const;
    void operator()(Spawn) const;
    void operator()(const Divider&) const;
    void operator()(const Bold&) const;
    void operator()(const Snap&) const;
    void operator()(const Remember&) const;
    void operator()(const RecallOp&) const;
    void operator()(const EmbedMarker&) const;
    void operator()(const Escalate&) const;
    void operator()(const Diff&) const;
    void operator()(const HistoryOp&) const;
    void operator()(const StatusDef&) const;
    void operator()(const Routine&) const;
    void operator()(const CodeBlock&) const;
    // entities.cpp
    void operator()(const Define&) const;
    void operator()(const Mutate&) const;
    void operator()(const Delete&) const;
    void operator()(const EntityDef&) const;
    // queries.cpp
    void operator()(const Query&) const;
    void operator()(const MetricDef&) const;
    // flows.cpp
    void operator()(const Flow&) const;
    void operator()(const StatesDef&) const;
    // checks.cpp
    void operator()(const ValidateDef&) const;
    void operator()(const CheckDef&) const;
    void operator()(const GateDef&) const;
    void operator()(const PolicyDef&) const;
    void operator()(const FilesDef&) const;
    void operator()(const Webhook&) const;
    // forms.cpp
    void operator()(const FormDef&) const;
    // modules.cpp
    void operator()(const ModDef&) const;
    void operator()(const ModInvoke&) const;
    void operator()(const UseBlock&) const;
    // projects.cpp
    void operator()(const GitOp&) const;
    void operator()(const ServeDef&) const;
    void operator()(const CommandsDef&) const;
    void operator()(const ProjectDef&) const;
    void operator()(const ProjectScope&) const;
    void operator()(const BoundDef&) const;
    void operator()(const BuildDef&) const;
    void operator()(const RunDef&) const;
    void operator()(const DirectiveDef&) const;
    // issues.cpp
    void operator()(const IssueDef&) const;
    void operator()(const ThreadComment&) const;
    // sync.cpp
    void operator()(const SyncDef&) const;
    // lattice.cpp
    void operator()(const LatticeValidatesDef&) const;
    void operator()(const LatticeConstraintDef&) const;
    void operator()(const LatticeSchemaDef&) const;
    void operator()(const LatticeFrontierDef&) const;
    void operator()(const PressureEffectDef&) const;
    void operator()(const UnitCellDef&) const;
    void operator()(const SymmetryDef&) const;
};

// A line of a keyword and a name (project scopes, bound, build and run
// blocks); named_block adds the children one level deeper.
void named_line(Formatter& f, std::string_view keyword, std::string_view name);
void named_block(Formatter& f, std::string_view keyword, std::string_view name, const Nodes& children);
// True when the parser reads exactly `gates` from a header text: an opening
// brace before them (in a name or text) may pair with their closing brace
// (gates.cpp).
bool gates_read_back(std::string_view header, const Vec<Gate>& gates);
// The first spelling of a webhook's line that reads back as the webhook;
// none when a value holds the key of another in every order (checks.cpp).
std::optional<std::string> webhook_line(const Webhook& hook);
// One line: `prefix`, then the value between double quotes.
void quoted_line(Formatter& f, std::string_view prefix, std::string_view value);

}  // namespace qev::format

// Export of a document as a JSON data object: headings become nested objects
// under their names, tasks, prose lines and code blocks become arrays under
// "tasks", "prose" and "code_blocks", entity definitions become objects of
// their field defaults under the entity's name; other kinds are left out.
// Members of every object come in byte order of their keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qev/arena.hpp"
#include "qev/convert/error.hpp"
#include "qev/node_sink.hpp"
#include "qev/out_buffer.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"
#include "qev/workspace.hpp"

namespace qev::convert {

// The data object of the document's top-level nodes as pretty JSON text (no
// final newline), or a serialization error when the text cannot be written.
Result<std::string, ConvertError> to_json(const Document& doc);
// The same text appended to `out`; the error of writing it, with nothing
// usable in `out`, when it fails.
std::optional<ConvertError> to_json(const Document& doc, OutputBuffer& out);

// One node that the data object uses, as much of it as the object needs.
struct DataItem {
    enum Kind : std::uint8_t { kTask, kProse, kCodeBlock, kHeading, kDefine };
    Kind kind = kTask;
    TaskKind status = TaskKind::Open;  // a task's
    // A task's or prose line's text, a code block's content, a heading's or
    // entity's name.
    Text text;
    OptText lang;             // a code block's
    std::uint32_t index = 0;  // a heading's list, a definition's fields
};

// What the data object keeps of a document, gathered node by node: for each
// node list its tasks, prose lines, code blocks, headings and entity
// definitions; every other node is dropped as it arrives, with everything
// below it. Nothing kept points into the nodes handed in, except texts that
// lie in `source` (which must outlive the collector): a caller may free a
// node once it has been handed over.
//
// The collector's lists, and the writer's, are the thread's, kept between
// collectors within the workspace's cap (workspace::Kept), so that the data
// object of a short document allocates nothing.
class DataCollector final : public NodeSink {
public:
    explicit DataCollector(std::string_view source = {});
    ~DataCollector();
    DataCollector(const DataCollector&) = delete;
    DataCollector& operator=(const DataCollector&) = delete;

    // A heading whose children follow one by one, up to close_group().
    void open_group(const Group& heading) override;
    void close_group() override;
    // A finished node of the list open now (a whole heading included).
    void node(const Node& n) override;

    // The data object of the top-level list.
    std::optional<ConvertError> write(OutputBuffer& out) const;

private:
    template <class W>
    friend class DataWriter;

    struct Lists;

    Text keep(const Text& t);
    std::vector<DataItem>& open_list();

    std::string_view source_;
    Arena arena_;  // texts not in the source, definitions' fields
    workspace::Kept<Lists, workspace::Holder::kDataState>::Loan lists_;
};

}  // namespace qev::convert

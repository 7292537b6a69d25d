// Export of a document as a JSON data object: headings become nested objects
// under their names, tasks, prose lines and code blocks become arrays under
// "tasks", "prose" and "code_blocks", entity definitions become objects of
// their field defaults under the entity's name; other kinds are left out.
// Members of every object come in byte order of their keys.
#pragma once

#include <optional>
#include <string>

#include "qev/convert/error.hpp"
#include "qev/out_buffer.hpp"
#include "qev/result.hpp"
#include "qev/types.hpp"

namespace qev::convert {

// The data object of the document's top-level nodes as pretty JSON text (no
// final newline), or a serialization error when the text cannot be written.
Result<std::string, ConvertError> to_json(const Document& doc);
// The same text appended to `out`; the error of writing it, with nothing
// usable in `out`, when it fails.
std::optional<ConvertError> to_json(const Document& doc, OutputBuffer& out);

}  // namespace qev::convert

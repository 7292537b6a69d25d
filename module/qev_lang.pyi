"""Type stubs of the qev_lang extension module.

Every function takes one ``str`` (by position or by its keyword) and returns
one ``str``. Besides the errors named per function, each one raises
``TypeError`` for a wrong call or a non-``str`` argument,
``UnicodeEncodeError`` for a string without a UTF-8 form (a lone surrogate)
and ``MemoryError`` when memory runs out. An internal fault of the library
raises ``PanicException``, derived from ``BaseException`` and not a module
attribute.
"""

__all__ = ["parse", "fmt", "render", "from_json", "from_markdown", "to_json", "build_index"]

def parse(source: str) -> str:
    """Parse .qev source text; return its JSON syntax tree (two-space indent).

    Raises ValueError ("parse_error: ...") for a nameless ``sync:`` line or an
    invalid class under a Sync heading; TypeError, UnicodeEncodeError,
    MemoryError.
    """

def fmt(source: str) -> str:
    """Format .qev source text in one fixed layout; the result parses back
    into the same tree and formats to itself (the few values that no
    spelling holds are listed in docs/fmt.md).

    Raises ValueError ("parse_error: ...") when the source does not parse;
    TypeError, UnicodeEncodeError, MemoryError.
    """

def render(doc_json: str) -> str:
    """Write .qev text (the render dialect) from a JSON syntax tree.

    Raises ValueError with the JSON reader's message and position for text
    that is not JSON or not a syntax tree it reads; TypeError,
    UnicodeEncodeError, MemoryError.
    """

def from_json(json: str) -> str:
    """Convert any JSON value to .qev text.

    Raises ValueError ("JSON conversion error: ...") for text that is not
    JSON; TypeError, UnicodeEncodeError, MemoryError.
    """

def from_markdown(md: str) -> str:
    """Convert Markdown to .qev text.

    Never raises ValueError; TypeError, UnicodeEncodeError, MemoryError.
    """

def to_json(source: str) -> str:
    """Return the document as a simplified JSON data object.

    Raises ValueError ("parse_error: ...") when the source does not parse;
    TypeError, UnicodeEncodeError, MemoryError.
    """

def build_index(source: str) -> str:
    """Return a JSON index of the document's tasks, references and declarations.

    Raises ValueError ("parse_error: ...") when the source does not parse;
    TypeError, UnicodeEncodeError, MemoryError.
    """

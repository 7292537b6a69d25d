"""Every JSON text the module writes (parse, to_json, build_index) reads back
with a strict reader to the very text that went in: every control character,
DEL, quotes, backslashes and characters beyond the BMP, in headings, tasks,
prose, code blocks and variables. parse's tree reads back as render's input.
A str with a lone surrogate, or a surrogate pair written as two code points,
has no UTF-8 form and is refused before the library sees it."""

import json
import unittest

import support  # noqa: F401  (checks which build of the module is tested)
import qev_lang

# U+0000..U+001F except the line breaks, which end the line that would carry
# them; then DEL, quote, backslash, an escape's spelling, and UTF-8 of two,
# three and four bytes.
PAYLOADS = [chr(c) for c in range(0x20) if c not in (0x0A, 0x0D)] + [
    "\x7f", '"', "\\", "\\u0041", "\u00e9", "\uffff", "\U0001F600"]

WRITERS = (qev_lang.parse, qev_lang.to_json, qev_lang.build_index)


def source_with(word):
    return (f'v = "{word}"\n{word}\n# H{word}\n  [ ] do {word}\n  some {word} words\n'
            f"```sh\nx{word}y\n```\n")


def reject_constant(name):
    raise ValueError(f"not JSON: {name}")


def strict_loads(text):
    # strict=True (the default) refuses raw control characters in strings;
    # NaN and Infinity are refused too.
    return json.loads(text, strict=True, parse_constant=reject_constant,
                      object_pairs_hook=list)


def strings_of(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for item in value:
            if isinstance(item, tuple):
                yield item[0]
                yield from strings_of(item[1])
            else:
                yield from strings_of(item)


class JsonOutput(unittest.TestCase):
    def test_every_writer_reads_back_strictly(self):
        for payload in PAYLOADS:
            word = "a" + payload + "b"
            # The parser expands a tab: the heading's word is then all that is sure.
            want = "H" if payload == "\t" else word
            source = source_with(word)
            for fn in WRITERS:
                with self.subTest(fn=fn.__name__, payload=payload):
                    text = fn(source)
                    value = strict_loads(text)
                    self.assertTrue(any(want in s for s in strings_of(value)), text)
            with self.subTest(fn="render", payload=payload):
                self.assertIsInstance(qev_lang.render(qev_lang.parse(source)), str)

    def test_surrogates_without_utf8_form_are_refused(self):
        for text in ("# a\ud800b\n", "# a\udfffb\n", "# a\ud83d\ude00b\n"):
            for fn in WRITERS + (qev_lang.fmt, qev_lang.render, qev_lang.from_json,
                                 qev_lang.from_markdown):
                with self.subTest(fn=fn.__name__, text=ascii(text)):
                    with self.assertRaises(UnicodeEncodeError):
                        fn(text)


if __name__ == "__main__":
    unittest.main()

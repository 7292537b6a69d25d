"""from_json and from_markdown through the module: exact texts for the main
paths and the errors, the shared JSON benchmark documents checked against an
independent model of the JSON mapping, and the Markdown corpus imported and
parsed again."""

import json
import lzma
import math
import unittest

import support
import qev_lang


# ------------------------------------------------------------------ a model of from_json

def json_number_text(x):
    """The JSON writer's number text of a double."""
    if x == 0:
        return "-0.0" if math.copysign(1.0, x) < 0 else "0.0"
    sign = "-" if x < 0 else ""
    mantissa, _, exp = repr(abs(x)).partition("e")
    whole, _, frac = mantissa.partition(".")
    digits = (whole + frac).lstrip("0")
    # Decimal exponent of the first significant digit.
    if whole != "0":
        e = len(whole) - 1
    else:
        e = -(len(frac) - len(frac.lstrip("0"))) - 1
    e += int(exp or 0)
    digits = digits.rstrip("0") or "0"
    n = len(digits)
    if -5 <= e <= 15:
        if n - 1 <= e:
            return sign + digits + "0" * (e + 1 - n) + ".0"
        if e >= 0:
            return sign + digits[:e + 1] + "." + digits[e + 1:]
        return sign + "0." + "0" * (-e - 1) + digits
    text = digits[0] + ("." + digits[1:] if n > 1 else "")
    return sign + text + "e" + ("+" if e >= 0 else "-") + str(abs(e))


def qev_number_text(x):
    """The .qev writers' number text of a finite double (positional)."""
    if x == 0:
        return "-0" if math.copysign(1.0, x) < 0 else "0"
    text = json_number_text(x)
    sign = "-" if text.startswith("-") else ""
    text = text.lstrip("-")
    if "e" in text:
        mantissa, exp = text.split("e")
        whole, _, frac = mantissa.partition(".")
        digits, point = whole + frac, len(whole) + int(exp)
        if point <= 0:
            text = "0." + "0" * -point + digits
        elif point >= len(digits):
            text = digits + "0" * (point - len(digits))
        else:
            text = digits[:point] + "." + digits[point:]
    elif text.endswith(".0"):
        text = text[:-2]
    return sign + text


def compact(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return json_number_text(value)
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False).replace("\\u007f", "\x7f")
    if isinstance(value, list):
        return "[" + ",".join(compact(v) for v in value) + "]"
    return "{" + ",".join(compact(k) + ":" + compact(v) for k, v in sorted(value.items())) + "}"


def primitive(value):
    if value is None:
        return "nil"
    if isinstance(value, str):
        return value
    return compact(value)


def field_default(value):
    if value is None:
        return "nil"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value) if value <= 2**63 - 1 else qev_number_text(float(value))
    if isinstance(value, float):
        return qev_number_text(value)
    if isinstance(value, str):
        return '"' + value + '"'
    if isinstance(value, list):
        return "[]"
    return '"' + compact(value) + '"'


def define(key, obj, out):
    out.append("define:@" + key + "\n")
    for name, value in sorted(obj.items()):
        out.append("    " + name + ": " + field_default(value) + "\n")
    out.append("\n")


def model(value, out):
    if isinstance(value, list):
        for element in value:
            model(element, out)
    elif isinstance(value, dict):
        for key, x in sorted(value.items()):
            if isinstance(x, dict):
                define(key, x, out)
            elif isinstance(x, list):
                for e in x:
                    if isinstance(e, dict):
                        define(key, e, out)
                    else:
                        out.append(key + ": " + compact(e) + "\n")
            else:
                out.append(key + ": " + primitive(x) + "\n")
    else:
        out.append(primitive(value) + "\n")


def expected_from_json(text):
    out = []
    model(json.loads(text), out)
    return "".join(out).rstrip(" \t\n\r\x0b\x0c\x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004"
                                "\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000")


# ------------------------------------------------------------------ tests

class FromJson(unittest.TestCase):
    def test_texts(self):
        cases = [
            ("[]", ""),
            ("{}", ""),
            ('"hi"', "hi"),
            ("null", "nil"),
            ("3", "3"),
            ("1e2", "100.0"),
            ("-0", "-0.0"),
            ("[true, \"a\", [null]]", "true\na\nnil"),
            ('{"user": {"name": "ann", "age": 3}}', 'define:@user\n    age: 3\n    name: "ann"'),
            ('{"b": 1, "a": "x"}', "a: x\nb: 1"),
            ('{"k": ["s", null, {"f": 1.5}, [1, 2.0], {}]}',
             'k: "s"\nk: null\ndefine:@k\n    f: 1.5\n\nk: [1,2.0]\ndefine:@k'),
            ('{"k": []}', ""),
            ('{"e": {"big": 18446744073709551615, "neg": -1, "l": [1], "o": {"z": 1, "a": "\\""}}}',
             'define:@e\n    big: 18446744073709552000\n    l: []\n    neg: -1\n'
             '    o: "{"a":"\\"","z":1}"'),
            # A key repeated inside one object: the last member wins.
            ('{"a": 1, "a": 2}', "a: 2"),
            ('{"e": {"f": "x", "f": true}}', "define:@e\n    f: true"),
        ]
        for source, expected in cases:
            with self.subTest(source):
                self.assertEqual(qev_lang.from_json(source), expected)
        self.assertEqual(qev_lang.from_json(json="[1]"), "1")

    def test_errors(self):
        cases = [
            ("", "EOF while parsing a value at line 1 column 0"),
            ("[1,]", "trailing comma at line 1 column 4"),
            ('{"a": 1} x', "trailing characters at line 1 column 10"),
            ("\ufeff{}", "expected value at line 1 column 1"),
            ("[" * 128 + "]" * 128, "recursion limit exceeded at line 1 column 128"),
            ("1e400", "number out of range at line 1 column 5"),
        ]
        for source, message in cases:
            with self.subTest(source):
                with self.assertRaises(ValueError) as caught:
                    qev_lang.from_json(source)
                self.assertEqual(str(caught.exception), "JSON conversion error: " + message)
        self.assertEqual(qev_lang.from_json("[" * 127 + "]" * 127), "")

    def test_model_agrees_on_small_documents(self):
        for source in ['{"a": [1e-7, 1e16, 0.000025, -2.5, 1e300]}',
                       '{"n": {"x": 1e20, "y": 1e-7, "z": 123456.789}}',
                       '{"s": ["\\u0001\\t\\n\\u00e9\\u007f/"]}']:
            with self.subTest(source):
                self.assertEqual(qev_lang.from_json(source), expected_from_json(source))

    def test_benchmark_documents(self):
        folder = support.corpus(self, "json-bench")
        for name in ["twitter", "citm_catalog", "canada", "github"]:
            with self.subTest(name):
                text = lzma.decompress((folder / (name + ".json.xz")).read_bytes()).decode()
                self.assertEqual(qev_lang.from_json(text), expected_from_json(text))


class FromMarkdown(unittest.TestCase):
    def test_texts(self):
        cases = [
            ("", ""),
            ("\n \n", ""),
            ("# Title\n\nfirst line\nsecond line\n", "# Title\n\nfirst line second line"),
            ("##  Two  \n", "## Two"),
            ("- [ ] alpha\n- [X] beta\n  - gamma\n", "[!] alpha\n[x] beta\n[!] gamma"),
            ("* star\n1. one\n", "* star 1. one"),
            ("```py\nprint(1)\n```\nafter", "```py\nprint(1)\n```\nafter"),
            ("````\n\nx\n", "```\nx\n```"),
            # A '#' line that is no heading is kept as a line of its own.
            ("para\n  # indented\n####### seven", "para\n# indented\n####### seven"),
        ]
        for source, expected in cases:
            with self.subTest(source):
                self.assertEqual(qev_lang.from_markdown(source), expected)
        self.assertEqual(qev_lang.from_markdown(md="- x"), "[!] x")

    def test_corpus_imports_and_parses_again(self):
        folder = support.corpus(self, "markdown")
        for path in sorted(folder.iterdir()):
            if path.name == "SOURCES.txt":
                continue
            with self.subTest(path.name):
                text = qev_lang.from_markdown(path.read_text(encoding="utf-8"))
                self.assertTrue(text)
                try:
                    qev_lang.parse(text)
                except ValueError as error:
                    # A line "sync:" with nothing after it parses as a nameless
                    # sync declaration, the one kind of line the parser refuses.
                    self.assertRegex(str(error), "^parse_error: sync: declaration on line")


if __name__ == "__main__":
    unittest.main()

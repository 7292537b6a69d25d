"""What the build backend puts in the sdist and the wheel: the licence file and
the metadata fields that name it. Installed (QEV_LANG_INSTALLED=1), the same
is checked on the distribution pip installed, and the module must be stripped."""

import importlib.metadata
import os
import sys
import tarfile
import tempfile
import unittest

import support
import qev_lang

sys.path.insert(0, str(support.REPO / "pep517"))
import qev_backend  # noqa: E402

LICENSE = (support.REPO / "LICENSE").read_text(encoding="utf-8")


def installed():
    return os.environ.get("QEV_LANG_INSTALLED", "0") not in ("", "0")


def fields(metadata_text):
    """The header fields of a METADATA / PKG-INFO text, as (name, value) pairs."""
    head = metadata_text.split("\n\n", 1)[0]
    return [tuple(line.split(": ", 1)) for line in head.splitlines()]


class Licence(unittest.TestCase):
    def check_fields(self, pairs):
        self.assertIn(("License", "MIT"), pairs)
        self.assertIn(("License-File", "LICENSE"), pairs)
        classifiers = [value for name, value in pairs if name == "Classifier"]
        self.assertIn("Programming Language :: Python :: 3.12", classifiers)
        self.assertIn("Operating System :: POSIX :: Linux", classifiers)

    def test_sdist_holds_the_licence_and_names_it(self):
        with tempfile.TemporaryDirectory() as tmp:
            name = qev_backend.build_sdist(tmp)
            with tarfile.open(os.path.join(tmp, name)) as sdist:
                base = name.removesuffix(".tar.gz")
                read = lambda member: sdist.extractfile(f"{base}/{member}").read().decode()
                self.assertEqual(read("LICENSE"), LICENSE)
                self.check_fields(fields(read("PKG-INFO")))
                # Everything the build reads is there; nothing the build writes.
                names = sdist.getnames()
                for member in ("pyproject.toml", "CMakeLists.txt", "pep517/qev_backend.py",
                               "module/qev_lang.cpp", "README.md"):
                    self.assertIn(f"{base}/{member}", names)
                self.assertFalse([n for n in names if "/build-" in n or "__pycache__" in n])

    def test_prepared_metadata_names_the_licence(self):
        with tempfile.TemporaryDirectory() as tmp:
            dist_info = qev_backend.prepare_metadata_for_build_wheel(tmp)
            with open(os.path.join(tmp, dist_info, "METADATA"), encoding="utf-8") as f:
                self.check_fields(fields(f.read()))
            with open(os.path.join(tmp, dist_info, "licenses", "LICENSE"), encoding="utf-8") as f:
                self.assertEqual(f.read(), LICENSE)

    def test_installed_distribution(self):
        if not installed():
            self.skipTest("runs on the installed wheel (QEV_LANG_INSTALLED=1)")
        dist = importlib.metadata.distribution("qev-lang")
        self.check_fields(list(dist.metadata.items()))
        licence = [f for f in dist.files if f.parts[-2:] == ("licenses", "LICENSE")]
        self.assertEqual(len(licence), 1, dist.files)
        self.assertEqual(licence[0].read_text(encoding="utf-8"), LICENSE)

    def test_installed_module_is_stripped(self):
        if not installed():
            self.skipTest("runs on the installed wheel (QEV_LANG_INSTALLED=1)")
        with open(qev_lang.__file__, "rb") as f:
            elf = f.read()
        self.assertTrue(elf.startswith(b"\x7fELF"))
        # Section names live in .shstrtab; a stripped object has no .symtab.
        self.assertNotIn(b".symtab\0", elf)
        self.assertIn(b"PyInit_qev_lang", elf)


if __name__ == "__main__":
    unittest.main()

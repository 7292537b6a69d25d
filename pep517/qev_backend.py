"""The PEP 517 build backend of qev_lang (pyproject.toml names it through
backend-path, so `pip install .` needs nothing from a package index).

It configures and builds the extension module with CMake and Ninja for the
interpreter that runs the hook (the one pip installs into), then writes the
wheel itself with the standard library: the module, its stubs `qev_lang.pyi`
beside it, the same stubs as the stub-only package `qev_lang-stubs`, and the
dist-info with the licence under .dist-info/licenses/. The module in the
wheel is stripped of its symbol table (the build tree keeps it). Type
checkers differ in where they look for the stubs of a single-module
distribution: pyright and IDEs read `qev_lang.pyi` beside the module; mypy
reads stubs in site-packages only from a package, a typed one or a
`<name>-stubs` one (PEP 561). Also builds the sdist and an editable wheel (a
.pth naming the build's module directory).

config_settings: "build-dir" overrides the CMake build directory (default
build-wheel/<version key> in the source tree, reused by the next build). A
build directory that is already configured to build the module for this
interpreter (build-default, say) is built as it is, not configured again.
CMAKE_BUILD_PARALLEL_LEVEL limits the build's parallel jobs as usual.
"""

import base64
import hashlib
import io
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import tomllib
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
STUBS = ROOT / "module" / "qev_lang.pyi"
# What the sdist holds: enough to build the module, plus the example.
SDIST_ENTRIES = ["pyproject.toml", "README.md", "LICENSE", "CMakeLists.txt",
                 "CMakePresets.json", "pep517", "cmake", "module", "src", "examples"]


# ------------------------------------------------------------------ metadata

def _project():
    with open(ROOT / "pyproject.toml", "rb") as f:
        return tomllib.load(f)["project"]


def _dist_name(project):
    """The distribution name as file names spell it (PEP 427, PEP 625)."""
    return project["name"].replace("-", "_").lower()


def _license_files(project):
    return [ROOT / name for name in project.get("license-files", [])]


def _metadata(project):
    # pyproject.toml holds the licence as an SPDX expression. It is written as
    # the License field, which `pip show` prints (pip up to 24.2 at least does
    # not read License-Expression, and the two fields exclude each other).
    lines = [
        "Metadata-Version: 2.4",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"License: {project['license']}",
    ]
    lines += [f"License-File: {path.name}" for path in _license_files(project)]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    lines.append(f"Requires-Python: {project['requires-python']}")
    readme = ROOT / project.get("readme", "README.md")
    if readme.is_file():
        lines.append("Description-Content-Type: text/markdown")
        return "\n".join(lines) + "\n\n" + readme.read_text(encoding="utf-8")
    return "\n".join(lines) + "\n"


def _python_key():
    """The build's key for this interpreter: "3.12", or "3.13t" when free-threaded."""
    free_threaded = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
    return "%d.%d%s" % (*sys.version_info[:2], "t" if free_threaded else "")


def _wheel_tag():
    key = _python_key()
    interpreter = "cp" + key.rstrip("t").replace(".", "")
    abi = "cp" + key.replace(".", "")
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{abi}-{platform}"


def _check_interpreter():
    if sys.implementation.name != "cpython" or sys.version_info < (3, 12):
        raise RuntimeError(f"qev_lang needs CPython >= 3.12; this is {sys.implementation.name} "
                           f"{sys.version.split()[0]} ({sys.executable})")


# --------------------------------------------------------------------- build

def _builds_for(build_dir, key):
    """True when build_dir is configured and builds the module for this
    interpreter (py/pythons.txt lists "key<TAB>interpreter" per line)."""
    pythons = build_dir / "py" / "pythons.txt"
    if not (build_dir / "CMakeCache.txt").is_file() or not pythons.is_file():
        return False
    this = os.path.realpath(sys.executable)
    for line in pythons.read_text(encoding="utf-8").splitlines():
        found_key, _, exe = line.partition("\t")
        if found_key == key and os.path.realpath(exe) == this:
            return True
    return False


def _build_module(config_settings):
    """Configures and builds the module for the running interpreter; returns
    the directory holding it."""
    _check_interpreter()
    for tool, package in (("cmake", "cmake"), ("ninja", "ninja-build"), ("c++", "g++")):
        if not shutil.which(tool):
            raise RuntimeError(f"building qev_lang needs `{tool}` on PATH "
                               f"(Debian: apt-get install {package})")
    key = _python_key()
    build_dir = (config_settings or {}).get("build-dir") or ROOT / "build-wheel" / key
    build_dir = pathlib.Path(build_dir).resolve()
    # Warnings stay warnings here: a newer compiler than CI's must not stop
    # an install (CI builds with -Werror).
    configure = ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                 "-DCMAKE_BUILD_TYPE=Release", f"-DQEV_PYTHON_EXECUTABLES={sys.executable}",
                 "-DQEV_BUILD_TESTS=OFF", "-DQEV_BUILD_BENCH=OFF", "-DQEV_WERROR=OFF"]
    target = "qev_lang_py" + key.replace(".", "")
    commands = [configure, ["cmake", "--build", str(build_dir), "--target", target]]
    if _builds_for(build_dir, key):
        # A build of the project's own (e.g. build-default) that already makes
        # the module for this interpreter is used as it is configured.
        commands = commands[1:]
    # pip shows the hook's output with -v; the build's own lines go to stderr
    # so that a front end reading stdout sees none of them.
    for command in commands:
        subprocess.run(command, check=True, stdout=sys.stderr)
    out_dir = build_dir / "py" / key
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    if not (out_dir / f"qev_lang{suffix}").is_file():
        raise RuntimeError(f"the build left no qev_lang{suffix} in {out_dir}")
    return out_dir


# ---------------------------------------------------------------------- wheel

def _zip_time():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))  # 1980-01-01
    return time.gmtime(max(epoch, 315532800))[:6]


def _write_wheel(wheel_directory, files):
    """Writes a wheel of `files` (archive name -> bytes) plus its dist-info;
    returns the wheel's file name."""
    project = _project()
    name, version, tag = _dist_name(project), project["version"], _wheel_tag()
    dist_info = f"{name}-{version}.dist-info"
    files = dict(files)
    files[f"{dist_info}/METADATA"] = _metadata(project).encode()
    for path in _license_files(project):
        files[f"{dist_info}/licenses/{path.name}"] = path.read_bytes()
    files[f"{dist_info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: qev_backend\n"
                                   f"Root-Is-Purelib: false\nTag: {tag}\n").encode()
    record = []
    for path, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{path},sha256={digest},{len(data)}")
    record.append(f"{dist_info}/RECORD,,")
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()

    wheel_name = f"{name}-{version}-{tag}.whl"
    date_time = _zip_time()
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w",
                         compression=zipfile.ZIP_DEFLATED) as wheel:
        for path, data in files.items():
            info = zipfile.ZipInfo(path, date_time)
            mode = 0o755 if path.endswith(".so") else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name


def _stripped(module):
    """The module's bytes without its symbol table, which only debuggers and
    profilers read; the dynamic symbols the loader needs stay."""
    strip = shutil.which("strip")
    if not strip:
        return module.read_bytes()
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / module.name
        subprocess.run([strip, "--strip-unneeded", "-o", str(out), str(module)], check=True,
                       stdout=sys.stderr)
        return out.read_bytes()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    module_dir = _build_module(config_settings)
    module = module_dir / f"qev_lang{sysconfig.get_config_var('EXT_SUFFIX')}"
    return _write_wheel(wheel_directory, {
        module.name: _stripped(module),
        "qev_lang.pyi": STUBS.read_bytes(),
        "qev_lang-stubs/__init__.pyi": STUBS.read_bytes(),
    })


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel whose .pth puts the build's module directory on sys.path; after
    a change, `cmake --build build-wheel/<version>` updates the installed
    module in place."""
    module_dir = _build_module(config_settings)
    shutil.copyfile(STUBS, module_dir / STUBS.name)
    return _write_wheel(wheel_directory, {
        "qev_lang_editable.pth": (str(module_dir) + "\n").encode(),
        "qev_lang-stubs/__init__.pyi": STUBS.read_bytes(),
    })


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    dist_info = pathlib.Path(metadata_directory) / f"{_dist_name(project)}-{project['version']}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(_metadata(project), encoding="utf-8")
    for path in _license_files(project):
        (dist_info / "licenses").mkdir(exist_ok=True)
        shutil.copyfile(path, dist_info / "licenses" / path.name)
    return dist_info.name


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def get_requires_for_build_wheel(config_settings=None):
    return []


get_requires_for_build_editable = get_requires_for_build_wheel
get_requires_for_build_sdist = get_requires_for_build_wheel


# ---------------------------------------------------------------------- sdist

def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = f"{_dist_name(project)}-{project['version']}"
    mtime = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))

    def add(tar, arcname, data, mode=0o644):
        info = tarfile.TarInfo(f"{base}/{arcname}")
        info.size, info.mtime, info.mode = len(data), mtime, mode
        tar.addfile(info, io.BytesIO(data))

    paths = []
    for entry in SDIST_ENTRIES:
        path = ROOT / entry
        if path.is_dir():
            paths += [p for p in sorted(path.rglob("*"))
                      if p.is_file() and "__pycache__" not in p.parts and p.suffix != ".pyc"]
        elif path.is_file():
            paths.append(path)
    sdist_name = f"{base}.tar.gz"
    with tarfile.open(pathlib.Path(sdist_directory) / sdist_name, "w:gz",
                      format=tarfile.PAX_FORMAT) as tar:
        add(tar, "PKG-INFO", _metadata(project).encode())
        for path in paths:
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            add(tar, path.relative_to(ROOT).as_posix(), path.read_bytes(), mode)
    return sdist_name

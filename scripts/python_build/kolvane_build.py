"""The build backend of `pip install .`: configures the CMake build for the interpreter that
runs pip, builds the extension module only, and packs it with the package's Python files into
a wheel. Standard library only, so that it works offline with --no-build-isolation."""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "kolvane"


def _version():
    text = open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read()
    found = re.search(r"project\s*\(\s*\w+[^)]*VERSION\s+([0-9.]+)", text)
    return found.group(1) if found else "0"


def _tag():
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\n"
            "Summary: Read, write, encrypt and extract ZIP archives; zipfile's interface on "
            "the Kolvane control\nRequires-Python: >=3.8\n")


def _build_module(build_dir):
    """Builds the extension for this interpreter; returns the folder holding the package."""
    configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DKOLVANE_PYTHON=ON", "-DKOLVANE_TESTS=OFF",
                 f"-DPython_EXECUTABLE={sys.executable}"]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    subprocess.run(configure, check=True, stdout=sys.stderr)
    jobs = os.environ.get("KOLVANE_BUILD_JOBS", "6")
    subprocess.run(["cmake", "--build", build_dir, "--target", "kolvane_python", "-j", jobs],
                   check=True, stdout=sys.stderr)
    return os.path.join(build_dir, "python", NAME)


def _record_line(archive_name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{archive_name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    build_dir = os.environ.get("KOLVANE_BUILD_DIR") or tempfile.mkdtemp(prefix="kolvane-wheel-")
    package = _build_module(build_dir)
    version = _version()
    dist_info = f"{NAME}-{version}.dist-info"
    wheel_name = f"{NAME}-{version}-{_tag()}.whl"
    files = {}
    for name in sorted(os.listdir(package)):
        if name.endswith(".py") or name.startswith("_kolvane") and name.endswith(".so"):
            with open(os.path.join(package, name), "rb") as f:
                files[f"{NAME}/{name}"] = f.read()
    if not any(name.endswith(".so") for name in files):
        raise RuntimeError("the build made no extension module")
    files[f"{dist_info}/METADATA"] = _metadata().encode()
    files[f"{dist_info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: kolvane_build\n"
                                   f"Root-Is-Purelib: false\nTag: {_tag()}\n").encode()
    files[f"{dist_info}/top_level.txt"] = f"{NAME}\n".encode()
    record = [_record_line(name, data) for name, data in files.items()]
    record.append(f"{dist_info}/RECORD,,")
    files[f"{dist_info}/RECORD"] = ("\n".join(record) + "\n").encode()
    path = os.path.join(wheel_directory, wheel_name)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files.items():
            wheel.writestr(name, data)
    if not os.environ.get("KOLVANE_BUILD_DIR"):
        shutil.rmtree(build_dir, ignore_errors=True)
    return wheel_name

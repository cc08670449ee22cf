"""Runs the code blocks of the README as a reader would, in a scratch folder:

- the two set-up commands at the top (indented, not fenced) are what CI itself runs, so
  they are only checked to be there as they are;
- a block marked <!-- readme-check: installs --> configures, builds and installs: its
  configure line is run against a scratch build folder (configure only: the build that
  runs this check stands for its build line) and its install line installs that build into
  a private DESTDIR, which the other blocks then use;
- a block marked <!-- readme-check: skip (reason) --> is named with its reason;
- C++ blocks are compiled against the private install through pkg-config and run (a
  block whose comment says "Run as: host ARGUMENTS" gets those arguments);
- Python blocks run against the module of the build; shell blocks run with bash -e;
- blocks without a language are text.
Every block runs in a folder of its own holding documents/, notes/ and todo.md, which the
README's examples name.

    readme_blocks.py README.md BUILD_DIR
Exit status 0 when every block ran, 1 when one failed, 77 when one could not be run for a
missing tool (and none failed).
"""
import glob, os, re, shutil, subprocess, sys, tempfile

SETUP_COMMANDS = ["    scripts/demo.sh", "    scripts/test.sh"]
MARKER = re.compile(r"<!--\s*readme-check:\s*(\w+)\s*(.*?)\s*-->")

readme_path, build_dir = sys.argv[1], os.path.abspath(sys.argv[2])
source_dir = os.path.dirname(os.path.abspath(readme_path))
lines = open(readme_path, encoding="utf-8").read().split("\n")


def blocks():
    """(line number, language, marker, marker note, text) of each fenced block."""
    found, i = [], 0
    while i < len(lines):
        opening = re.match(r"^```(\S*)\s*$", lines[i])
        if not opening:
            i += 1
            continue
        start, language = i + 1, opening.group(1)
        j = i + 1
        while j < len(lines) and lines[j] != "```":
            j += 1
        before = next((lines[k] for k in range(i - 1, -1, -1) if lines[k].strip()), "")
        marker = MARKER.search(before)
        found.append((start, language, marker.group(1) if marker else None,
                      marker.group(2) if marker else "", "\n".join(lines[i + 1:j]) + "\n"))
        i = j + 1
    return found


failures, missing = [], []
scratch = tempfile.mkdtemp(prefix="kolvane-readme-")


def run(command, cwd, env=None, what=""):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                            timeout=600)
    if result.returncode != 0:
        failures.append("%s: %s exited with %d\n%s%s" % (what, " ".join(command),
                                                          result.returncode, result.stdout,
                                                          result.stderr))
    return result


def block_folder(number):
    folder = os.path.join(scratch, "block-%d" % number)
    os.makedirs(os.path.join(folder, "documents", "reports"))
    os.makedirs(os.path.join(folder, "notes"))
    for name, text in [("documents/plan.txt", "the plan\n"),
                       ("documents/reports/q1.txt", "first quarter\n" * 100),
                       ("notes/monday.txt", "notes of monday\n"), ("notes/draft.md", "draft\n"),
                       ("todo.md", "- everything\n")]:
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)
    return folder


try:
    for command in SETUP_COMMANDS:
        if command not in lines:
            failures.append("the set-up command %r is no longer in the README" % command.strip())

    prefix = None
    environment = dict(os.environ)
    for number, language, marker, note, text in blocks():
        where = "README.md:%d (%s)" % (number, language or "text")
        if marker == "skip":
            print("%s: left out %s" % (where, note))
            continue
        if marker == "installs":
            root = os.path.join(scratch, "root")
            for line in text.strip().split("\n"):
                words = line.split()
                if words[:2] == ["cmake", "-S"]:
                    # The configure line as written, into a scratch build folder.
                    configure = ["cmake", "-S", source_dir, "-B", os.path.join(scratch, "build")]
                    configure += words[words.index("-B") + 2:]
                    run(configure, scratch, what=where)
                elif words[:2] == ["cmake", "--build"]:
                    pass  # the build that runs this check
                elif words[:2] == ["cmake", "--install"]:
                    install = ["cmake", "--install", build_dir] + words[3:]
                    run(install, scratch, dict(environment, DESTDIR=root), where)
                    prefix = root + words[words.index("--prefix") + 1]
                else:
                    failures.append("%s: a line this check does not know: %s" % (where, line))
            pcs = glob.glob(os.path.join(prefix or root, "lib*", "**", "kolvane.pc"),
                            recursive=True)
            if not pcs:
                failures.append("%s: the install holds no kolvane.pc" % where)
                break
            environment["PKG_CONFIG_PATH"] = os.path.dirname(pcs[0])
            environment["PATH"] = os.path.join(prefix, "bin") + os.pathsep + environment["PATH"]
            print("%s: configured, installed into %s" % (where, prefix))
            continue
        if language in ("cpp", "c++"):
            if prefix is None:
                failures.append("%s: a C++ block before the install block" % where)
                continue
            folder = block_folder(number)
            with open(os.path.join(folder, "host.cpp"), "w") as out:
                out.write(text)
            flags = run(["pkg-config", "--cflags", "--libs", "kolvane"], folder, environment,
                        where).stdout.split()
            if run(["g++", "-std=c++20", "host.cpp", "-o", "host"] + flags, folder, environment,
                   where).returncode != 0:
                continue
            arguments = []
            run_as = re.search(r"Run as: host (.*?)(?: \(|$)", text, re.M)
            if run_as:
                arguments = subprocess.run(["bash", "-c", "printf '%s\\n' " + run_as.group(1)],
                                           env=environment, capture_output=True, text=True,
                                           check=True).stdout.split("\n")[:-1]
            run(["./host"] + arguments, folder, environment, where)
            print("%s: compiled and ran" % where)
        elif language == "python":
            module = os.path.join(build_dir, "python")
            if not os.path.isdir(os.path.join(module, "kolvane")):
                missing.append("%s: the build has no Python module" % where)
                continue
            folder = block_folder(number)
            with open(os.path.join(folder, "block.py"), "w") as out:
                out.write(text)
            run([sys.executable, "block.py"], folder, dict(environment, PYTHONPATH=module), where)
            print("%s: ran" % where)
        elif language in ("sh", "bash", "shell"):
            folder = block_folder(number)
            run(["bash", "-e", "-c", text], folder, environment, where)
            print("%s: ran" % where)
finally:
    shutil.rmtree(scratch, ignore_errors=True)

for failure in failures:
    print("FAILED " + failure)
for reason in missing:
    print("SKIPPED " + reason)
sys.exit(1 if failures else 77 if missing else 0)

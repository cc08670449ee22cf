"""Runs a command on a new pseudo-terminal as its controlling terminal and holds a dialogue
with it: waits for each expected text and then types the answer (never a fixed sleep).

    pty_session.py SESSION.json

SESSION: {"argv": [...], "stdin": "tty" | "null", "stderr": "tty" | "<file>",
          "steps": [[expected text, answer(, shell command)], ...], "timeout": seconds}
A step's shell command, when given, runs (in the current folder) after its text came and
before its answer is typed: what another process does while the command waits.
Writes all that the terminal showed to SESSION.json.seen and prints one line: the exit
status (-1 when it had to be killed at the timeout), the seconds from start to exit, and the
index of the first expected text that never came (-1 when every one came).
"""
import fcntl, json, os, select, subprocess, sys, termios, time

session = json.load(open(sys.argv[1]))
master, slave = os.openpty()


def take_terminal():
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)


stdin = slave if session.get("stdin", "tty") == "tty" else subprocess.DEVNULL
stderr_target = session.get("stderr", "tty")
stderr = slave if stderr_target == "tty" else open(stderr_target, "wb")
started = time.monotonic()
child = subprocess.Popen(session["argv"], stdin=stdin, stdout=slave, stderr=stderr,
                         preexec_fn=take_terminal)
os.close(slave)
deadline = started + session.get("timeout", 60)
seen = b""
missing = -1


def pump(wait):
    """Reads what the terminal shows; false once the child closed its side."""
    global seen
    if select.select([master], [], [], wait)[0]:
        try:
            data = os.read(master, 65536)
        except OSError:
            return False
        if not data:
            return False
        seen += data
    return True


position = 0
for index, step in enumerate(session.get("steps", [])):
    expected, answer = step[0], step[1]
    want = expected.encode()
    while seen.find(want, position) < 0 and time.monotonic() < deadline:
        if not pump(0.05) and child.poll() is not None:
            break
    found = seen.find(want, position)
    if found < 0:
        missing = index
        break
    position = found + len(want)
    if len(step) > 2:
        subprocess.run(step[2], shell=True, check=False)
    os.write(master, answer.encode())

while time.monotonic() < deadline:
    alive = pump(0.05)
    if child.poll() is not None and not alive:
        break
timed_out = child.poll() is None
if timed_out:
    child.kill()
status = child.wait()
elapsed = time.monotonic() - started
open(sys.argv[1] + ".seen", "wb").write(seen)
print(-1 if timed_out else status, "%.3f" % elapsed, missing)

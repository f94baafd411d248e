#!/usr/bin/env python3
"""Times iso2tlv against the floor of reading its source, on generated programs.

For every case and size, in the same run and on the same file, after the page
cache has been warmed, each the median of several rounds:
- convert: the batch conversion, iso2tlv -q -s STEP SOURCE (the bore program
  written next to the source, in the temporary directory, and synced);
- stdout: the same with -o - to /dev/null (gathered in TMPDIR, copied out);
- awk: the peer, bench/peer.awk (the same rules in a short awk script, with
  mawk where it is installed), its bore program to /dev/null;
- wc -l SOURCE and cat SOURCE > /dev/null: the read floor;
- write: dd of the bore program into a new file, the write floor (dd reads
  and writes; cat would let the kernel copy the file itself);
- sync: the same dd with conv=fsync, the floor of a bore program that must
  be on the disk before it is renamed into place;
- peak resident memory of the conversion, as /usr/bin/time reports it.
At 10^6 lines also the check: iso2tlv --check -q -s STEP SOURCE, and the
conversion without it (-w), with their peak memory; the conversion's check
costs the difference between the two conversions.
Every command is started through /usr/bin/time, so its small start-up cost is
in all of them alike. At 10^6 lines the dialogue runs as well, under a tmux
server of its own: from the moment the last Enter is sent until the screen
shows the final report, nothing subtracted. The Enter and the looks at the
screen go through a control-mode client of that server, which reports each
piece of the program's output as it comes: the clock waits for no poll and
starts no process (about half a millisecond from a write to its look).

Started by bench/run.sh, which builds the binaries first.
"""

import argparse
import hashlib
import os
import platform
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

# The step each case is written for (see bench/generator/source_program.h).
CASE_STEPS = {"contour": "5", "dense": "2", "sparse": "10"}
# Lines of the copied head that every generated program starts with.
HEAD_LINES = 10
SEED = 1
INTERACTIVE_SIZE = 10**6
# Rough bytes per source line and per bore program line, for the space check.
SOURCE_BYTES_PER_LINE = 25
OUTPUT_BYTES_PER_LINE = 40

# The targets.
DENSE_OVER_WC = 5.0
STDOUT_OVER_WC = 8.0
FILE_OVER_SYNC = 2.0
INTERACTIVE_OVER_BATCH = 1.10
AWK_OVER_CONVERT = 20.0
# The check beside the conversion costs at most one more read of the source:
# what the conversion without it (-w) costs, its one pass over the source.
CHECK_SIZE = 10**6
RSS_LIMIT_MIB = 8.0
RSS_FLAT_MIB = 1.0
LINEAR_SPREAD = 1.25


def parse_args():
    parser = argparse.ArgumentParser(prog="bench/run.sh", description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="build directory with app/iso2tlv")
    parser.add_argument("--sizes", default="1e4,1e5,1e6,1e7",
                        help="source lines, comma separated (default 1e4,1e5,1e6,1e7)")
    parser.add_argument("--cases", default="contour,dense,sparse",
                        help="comma separated, from contour, dense, sparse (default all)")
    parser.add_argument("--runs", type=int, default=5,
                        help="runs per figure, median taken (default 5; at most 3 at 10^7 lines)")
    args = parser.parse_args()
    try:
        args.sizes = [int(float(size)) for size in args.sizes.split(",")]
    except ValueError:
        parser.error("--sizes takes numbers such as 1e4,100000")
    args.cases = args.cases.split(",")
    unknown = [case for case in args.cases if case not in CASE_STEPS]
    if unknown:
        parser.error("unknown case: " + ", ".join(unknown))
    if args.runs < 1 or any(size < HEAD_LINES for size in args.sizes):
        parser.error("--runs must be at least 1 and every size at least %d" % HEAD_LINES)
    return args


@dataclass
class Tools:
    iso2tlv: str
    generator: str
    wc: str
    cat: str
    dd: str
    awk: str   # mawk where installed, else awk
    peer: str  # bench/peer.awk
    work_dir: str  # a fresh temporary directory, removed at the end
    tmux: "Tmux | None"


# The kernel counts in a child's peak the memory it had before exec: with
# Python's vfork that is the whole interpreter. /usr/bin/time forks from a
# small process, so its figure is the program's own.
TIME = "/usr/bin/time"


def run_timed(argv, work_dir, stdout_path=os.devnull, expect=(0,)):
    """Runs argv to its end; returns (seconds, peak RSS in KiB). Fails loudly
    on an exit status not in expect."""
    err_path = os.path.join(work_dir, "stderr.txt")
    rss_path = os.path.join(work_dir, "rss.txt")
    argv = [TIME, "-f", "%M", "-o", rss_path] + argv
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
        (os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
    ]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in expect:
        with open(err_path, errors="replace") as err:
            sys.exit("%s exited with %d:\n%s" % (" ".join(argv), code, err.read()))
    with open(rss_path) as rss:
        return seconds, int(rss.read().split()[-1])


def count_lines(path):
    lines = 0
    with open(path, "rb") as file:
        while chunk := file.read(1 << 22):
            lines += chunk.count(b"\n")
    return lines


def digest(path):
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").hexdigest()


def warm(path):
    with open(path, "rb") as file:
        while file.read(1 << 22):
            pass


class Tmux:
    """A tmux server of our own, its socket in the work directory, so no other
    session is touched and nothing is left behind."""

    def __init__(self, work_dir):
        self.base = ["tmux", "-S", os.path.join(work_dir, "tmux.socket"), "-f", "/dev/null"]
        self.started = False

    def __call__(self, *args):
        return subprocess.run(self.base + list(args), check=True, capture_output=True,
                              text=True, errors="replace").stdout

    def start(self, directory, command):
        env_prefix = ["env", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"]
        subprocess.run(env_prefix + self.base + [
            "new-session", "-d", "-s", "bench", "-x", "80", "-y", "25", "-c", directory,
            command, ";", "set-option", "-g", "remain-on-exit", "on"], check=True)
        self.started = True

    def screen(self):
        """The pane's rows, and whether its program has ended."""
        out = self("capture-pane", "-p", "-t", "bench", ";",
                   "display-message", "-p", "-t", "bench", "#{pane_dead}")
        rows = out.split("\n")
        while rows and rows[-1] == "":
            rows.pop()
        dead = rows.pop() == "1" if rows else False
        return rows, dead

    def stop(self):
        if self.started:
            subprocess.run(self.base + ["kill-server"], capture_output=True)
            self.started = False

    def control(self):
        return TmuxControl(self.base)


class TmuxControl:
    """A control-mode client of the server (tmux -C), which leaves the window's
    size alone: commands go down one pipe, their replies and the pane's output
    come back as lines, so that a look at the screen costs no new process."""

    def __init__(self, base):
        self.process = subprocess.Popen(
            base + ["-C", "attach-session", "-f", "ignore-size", "-t", "bench"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.pending = b""
        self.output_seen = False
        self.command("refresh-client")  # its reply comes once the client is attached

    def close(self):
        self.process.stdin.close()
        self.process.wait()

    def read_line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                sys.exit("interactive iso2tlv: tmux's control client went silent")
            chunk = os.read(self.process.stdout.fileno(), 1 << 16)
            if not chunk:
                sys.exit("interactive iso2tlv: tmux's control client ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode(errors="replace")

    def command(self, text, timeout=20.0):
        """Sends one command; returns the lines of its reply."""
        self.process.stdin.write(text.encode() + b"\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        reply = None
        while True:
            line = self.read_line(deadline)
            if line.startswith("%begin"):
                reply = []
            elif line.startswith("%end") or line.startswith("%error"):
                if reply is not None:
                    return reply
            elif reply is not None:
                reply.append(line)
            elif line.startswith("%"):
                self.output_seen = True

    def screen(self):
        """The pane's rows, and whether its program has ended."""
        rows = self.command("capture-pane -p -t bench")
        dead = self.command("display-message -p -t bench '#{pane_dead}'") == ["1"]
        return rows, dead

    def wait_for_news(self, timeout=60.0):
        """Returns once the pane has written something since the last look, or
        tmux tells of anything else (the program's end among it)."""
        deadline = time.monotonic() + timeout
        while not self.output_seen:
            if self.read_line(deadline).startswith("%"):
                self.output_seen = True
        self.output_seen = False


def wait_for(tmux, predicate, what, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        rows, dead = tmux.screen()
        if predicate(rows):
            return
        if dead:
            sys.exit("interactive iso2tlv ended while waiting for %s:\n%s" % (what, "\n".join(rows)))
        time.sleep(0.01)
    sys.exit("interactive iso2tlv: no %s after %.0f s:\n%s" % (what, timeout, "\n".join(rows)))


def prompt_shown(row_number):
    # Each of the five prompts ends in "> " at columns 47-48 of rows 10 to 14.
    return lambda rows: len(rows) >= row_number and rows[row_number - 1][46:47] == ">"


def run_interactive(tools, source, step, output):
    """One interactive conversion; returns (seconds, peak RSS in KiB, what ended it)."""
    if os.path.exists(output):
        os.unlink(output)
    tmux = tools.tmux
    rss_path = os.path.join(tools.work_dir, "interactive-rss.txt")
    tmux.start(tools.work_dir, "%s -f %%M -o %s %s" % (TIME, rss_path, tools.iso2tlv))
    try:
        entries = [os.path.basename(source), step, "", "", ""]
        for row, entry in enumerate(entries, start=10):
            wait_for(tmux, prompt_shown(row), "prompt on row %d" % row)
            if entry:
                tmux("send-keys", "-t", "bench", "-l", entry)
            if row < 14:
                tmux("send-keys", "-t", "bench", "Enter")
        time.sleep(0.05)  # let the last entry's echo settle before the clock starts
        control = tmux.control()
        try:
            control.screen()
            control.output_seen = False  # what came before the clock
            start = time.perf_counter()
            control.command("send-keys -t bench Enter")
            while True:
                control.wait_for_news()
                rows, dead = control.screen()
                if any("!!!" in row for row in rows):
                    ended_by = "report"
                    break
                if dead:
                    ended_by = "exit"
                    break
            seconds = time.perf_counter() - start
        finally:
            control.close()
        deadline = time.monotonic() + 30
        while not dead and time.monotonic() < deadline:
            time.sleep(0.01)
            rows, dead = tmux.screen()
    finally:
        tmux.stop()
    with open(rss_path) as rss:
        peak = int(rss.read().split()[-1])
    return seconds, peak, ended_by


def median(values):
    return statistics.median(values)


def measure(args, tools, case, lines):
    step = CASE_STEPS[case]
    work_dir = tools.work_dir
    source = os.path.join(work_dir, "%s-%d.iso" % (case, lines))
    output = os.path.join(work_dir, "%s-%d.tlv" % (case, lines))
    needed = lines * (SOURCE_BYTES_PER_LINE + 2 * OUTPUT_BYTES_PER_LINE)
    free = shutil.disk_usage(work_dir).free
    if free < needed:
        print("skipping %s at %d lines: %d MB free in %s, about %d MB needed"
              % (case, lines, free // 10**6, work_dir, needed // 10**6))
        return None
    run_timed([tools.generator, case, str(lines), str(SEED), source], work_dir)
    size = os.path.getsize(source)
    runs = min(args.runs, 3) if lines >= 10**7 else args.runs
    warm(source)
    copy = os.path.join(work_dir, "copy.tlv")
    interactive = lines == INTERACTIVE_SIZE and tools.tmux is not None
    convert, stdout, awk, wc, cat, write, sync, rss = [], [], [], [], [], [], [], []
    checking = lines == CHECK_SIZE
    check, check_rss, unchecked, unchecked_rss = [], [], [], []
    dialogue, dialogue_rss, ends = [], [], []
    batch_digest = None
    # One round runs each command once, so that a change in the machine's
    # load falls on all of them alike.
    for _ in range(runs):
        for path in (output, copy):
            if os.path.exists(path):
                os.unlink(path)  # an emptied old file would be timed too
        seconds, peak = run_timed([tools.iso2tlv, "-q", "-s", step, source], work_dir)
        convert.append(seconds)
        rss.append(peak)
        batch_digest = batch_digest or digest(output)
        stdout.append(run_timed([tools.iso2tlv, "-q", "-s", step, "-o", "-", source], work_dir)[0])
        awk.append(run_timed([tools.awk, "-v", "step=" + step, "-f", tools.peer, source],
                             work_dir)[0])
        wc.append(run_timed([tools.wc, "-l", source], work_dir)[0])
        cat.append(run_timed([tools.cat, source], work_dir)[0])
        write.append(run_timed([tools.dd, "if=" + output, "of=" + copy, "bs=64K", "status=none"],
                               work_dir)[0])
        os.unlink(copy)
        sync.append(run_timed([tools.dd, "if=" + output, "of=" + copy, "bs=64K", "conv=fsync",
                               "status=none"], work_dir)[0])
        if checking:
            seconds, peak = run_timed([tools.iso2tlv, "--check", "-q", "-s", step, source],
                                      work_dir, expect=(0, 1))
            check.append(seconds)
            check_rss.append(peak)
            os.unlink(output)
            seconds, peak = run_timed([tools.iso2tlv, "-qw", "-s", step, source], work_dir)
            unchecked.append(seconds)
            unchecked_rss.append(peak)
            if digest(output) != batch_digest:
                print("warning: the bore program of %s differs without the check" % source)
        if interactive:
            seconds, peak, ended_by = run_interactive(tools, source, step, output)
            dialogue.append(seconds)
            dialogue_rss.append(peak)
            ends.append(ended_by)
    os.unlink(copy)
    if interactive and digest(output) != batch_digest:
        print("warning: the dialogue's bore program of %s differs from batch mode's" % source)
    out_lines = count_lines(output)
    row = {
        "case": case, "lines": lines, "bytes": size, "runs": runs,
        "convert": median(convert), "stdout": median(stdout), "awk": median(awk), "wc": median(wc), "cat": median(cat),
        "write": median(write), "sync": median(sync),
        "rss": max(rss), "blocks": (out_lines - HEAD_LINES - 3) // 3,
    }
    if checking:
        row.update(check=median(check), check_rss=max(check_rss), unchecked=median(unchecked),
                   unchecked_rss=max(unchecked_rss))
    if interactive:
        row.update(interactive=median(dialogue), interactive_rss=max(dialogue_rss),
                   interactive_end=",".join(sorted(set(ends))))
    if case == "dense" and row["blocks"] != lines - HEAD_LINES:
        print("warning: dense %d gave %d bore blocks, not one per line after the head"
              % (lines, row["blocks"]))
    for path in (source, output):
        if os.path.exists(path):
            os.unlink(path)
    return row


def print_row(row):
    lines, seconds = row["lines"], row["convert"]
    interactive = ""
    if "interactive" in row:
        interactive = "%9.4f %6.2f %6.2f" % (row["interactive"],
                                             row["interactive"] / row.get("unchecked", seconds),
                                             row["interactive_rss"] / 1024)
    floor = row["cat"] + row["write"]
    print("%-8s %9d %7.1f %8.4f %7.4f %7.4f %7.4f %7.4f %7.4f %7.4f %6.1f %6.1f %6.1f %6.1f %6.1f"
          " %6.2f %7.2f %6.1f %5.2f %9d %s" % (
        row["case"], lines, row["bytes"] / 1e6, seconds, row["stdout"], row["awk"], row["wc"],
        row["cat"], row["write"], row["sync"], seconds / row["wc"], row["stdout"] / row["wc"],
        row["awk"] / row["stdout"], seconds / row["cat"], seconds / floor, seconds / row["sync"],
        lines / seconds / 1e6, row["bytes"] / seconds / 1e6, row["rss"] / 1024, row["blocks"],
        interactive), flush=True)


def verdict(ok):
    return "PASS" if ok else "MISS"


def summary(rows):
    print("\nTargets")
    dense = [row for row in rows if row["case"] == "dense" and row["lines"] == INTERACTIVE_SIZE]
    if dense:
        ratio = dense[0]["convert"] / dense[0]["wc"]
        print("  %s  dense 10^6 lines: conversion %.4f s = %.1fx wc -l %.4f s (target <= %.0fx)"
              % (verdict(ratio <= DENSE_OVER_WC), dense[0]["convert"], ratio, dense[0]["wc"],
                 DENSE_OVER_WC))
        ratio = dense[0]["stdout"] / dense[0]["wc"]
        print("  %s  dense 10^6 lines: -o - to /dev/null %.4f s = %.1fx wc -l (target <= %.0fx)"
              % (verdict(ratio <= STDOUT_OVER_WC), dense[0]["stdout"], ratio, STDOUT_OVER_WC))
    else:
        print("  ----  dense 10^6 lines vs wc -l: not measured")
    for row in rows:
        if row["lines"] == INTERACTIVE_SIZE:
            ratio = row["convert"] / row["sync"]
            print("  %s  %s 10^6 lines: -o FILE %.4f s = %.2fx dd conv=fsync %.4f s of the same"
                  " bytes (target <= %.0fx)" % (verdict(ratio <= FILE_OVER_SYNC), row["case"],
                                                 row["convert"], ratio, row["sync"], FILE_OVER_SYNC))
    for row in rows:
        ratio = row["awk"] / row["stdout"]
        print("  %s  %s %d lines: the awk peer %.4f s = %.1fx -o - (target >= %.0fx)"
              % (verdict(ratio >= AWK_OVER_CONVERT), row["case"], row["lines"], row["awk"], ratio,
                 AWK_OVER_CONVERT))
    for row in rows:
        if "interactive" in row:
            # The dialogue does not check: it is held against batch mode
            # without the check.
            batch = row.get("unchecked", row["convert"])
            ratio = row["interactive"] / batch
            print("  %s  %s 10^6 lines: interactive %.4f s = %.3fx batch -w %.4f s (target <= %.2fx;"
                  " ended by %s)" % (verdict(ratio <= INTERACTIVE_OVER_BATCH), row["case"],
                                     row["interactive"], ratio, batch,
                                     INTERACTIVE_OVER_BATCH, row["interactive_end"]))
    if not any("interactive" in row for row in rows):
        print("  ----  interactive vs batch: not measured (needs size 1e6)")
    for row in rows:
        if "check" in row:
            added = row["convert"] - row["unchecked"]
            print("  %s  %s 10^6 lines: the check adds %.4f s = %.2fx the conversion without it"
                  " (%.4f s with, %.4f s with -w; target <= 1x); --check alone %.4f s;"
                  " RSS %.2f with, %.2f without, %.2f --check MiB"
                  % (verdict(added <= row["unchecked"]), row["case"], added,
                     added / row["unchecked"], row["convert"], row["unchecked"], row["check"],
                     row["rss"] / 1024, row["unchecked_rss"] / 1024, row["check_rss"] / 1024))
    if not any("check" in row for row in rows):
        print("  ----  the check: not measured (needs size 1e6)")
    peaks = [row["rss"] for row in rows] + [row[key] for row in rows
                                            for key in ("interactive_rss", "check_rss")
                                            if key in row]
    highest = max(peaks) / 1024
    spread = (max(row["rss"] for row in rows) - min(row["rss"] for row in rows)) / 1024
    sizes = sorted({row["lines"] for row in rows})
    print("  %s  peak RSS %.2f MiB at most (target < %.0f MiB)"
          % (verdict(highest < RSS_LIMIT_MIB), highest, RSS_LIMIT_MIB))
    print("  %s  peak RSS flat: %.2f MiB between lowest and highest batch run from %d to %d lines"
          " (target <= %.1f MiB)" % (verdict(spread <= RSS_FLAT_MIB), spread, sizes[0], sizes[-1],
                                     RSS_FLAT_MIB))
    for case in dict.fromkeys(row["case"] for row in rows):
        # The cost of each further line, between neighbouring sizes: process
        # start-up cancels out, growth faster than linear shows as a rise.
        points = sorted((row["lines"], row["convert"]) for row in rows if row["case"] == case)
        steps = [(low, high, (t_high - t_low) / (high - low) * 1e9)
                 for (low, t_low), (high, t_high) in zip(points, points[1:])]
        if len(steps) > 2:
            steps = [step for step in steps if step[0] >= 10**5] or steps
        if len(steps) < 2:
            print("  ----  %s linear: needs three sizes" % case)
            continue
        # Only a rise counts: a later line may well come cheaper (start-up
        # work, a final fsync that has a smaller share).
        costs = [cost for _, _, cost in steps]
        ratio = costs[-1] / min(costs) if min(costs) > 0 else float("inf")
        print("  %s  %s linear: ns per further line %s (largest sizes/lowest %.2f, target <= %.2f)" % (
            verdict(ratio <= LINEAR_SPREAD), case,
            ", ".join("%.1f from %.0e to %.0e" % (cost, low, high) for low, high, cost in steps),
            ratio, LINEAR_SPREAD))


def main():
    args = parse_args()
    if not os.access(TIME, os.X_OK):
        sys.exit("bench/run.sh needs GNU time as %s (Debian package time)" % TIME)
    work_dir = tempfile.mkdtemp(prefix="iso2tlv-bench-")
    tools = Tools(iso2tlv=os.path.join(args.build, "app", "iso2tlv"),
                  generator=os.path.join(args.build, "bench", "generator", "generate_source"),
                  wc=shutil.which("wc"), cat=shutil.which("cat"), dd=shutil.which("dd"),
                  awk=shutil.which("mawk") or shutil.which("awk"),
                  peer=os.path.join(os.path.dirname(os.path.abspath(__file__)), "peer.awk"),
                  work_dir=work_dir, tmux=Tmux(work_dir) if shutil.which("tmux") else None)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    try:
        print("iso2tlv benchmark: %s, %d cores, %s, load %.1f, work dir %s"
              % (platform.node(), os.cpu_count(), platform.release(), os.getloadavg()[0],
                 tools.work_dir))
        print("seconds are medians of %d runs (at most 3 at 10^7 lines); MB = 10^6 bytes;"
              " RSS = peak resident set in MiB" % args.runs)
        if not tools.tmux:
            print("no tmux: the interactive converter is not measured")
        print("stdout: -o - to /dev/null; awk: the awk peer to /dev/null; sync: dd conv=fsync of"
              " the bore program;")
        print("floor = cat + write; x wc, x cat, x floor, x sync: the conversion's time over"
              " theirs; o/wc: stdout's over wc -l; awk x: the awk peer's over stdout's;")
        print("interact: the dialogue, last Enter to the final report on the tmux screen;"
              " x bat: over batch mode without the check (-w), which the dialogue does not make")
        print("\n%-8s %9s %7s %8s %7s %7s %7s %7s %7s %7s %6s %6s %6s %6s %6s %6s %7s %6s %5s %9s %s" % (
            "case", "lines", "MB", "convert", "stdout", "awk", "wc -l", "cat", "write", "sync",
            "x wc", "o/wc", "awk x", "x cat", "xfloor", "x sync", "Mline/s", "MB/s", "RSS",
            "blocks", "[interact  x bat  RSS]"))
        rows = []
        for lines in args.sizes:
            for case in args.cases:
                row = measure(args, tools, case, lines)
                if row:
                    rows.append(row)
                    print_row(row)
        if rows:
            summary(rows)
    finally:
        if tools.tmux:
            tools.tmux.stop()
        shutil.rmtree(tools.work_dir, ignore_errors=True)


if __name__ == "__main__":
    main()

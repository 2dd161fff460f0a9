#!/usr/bin/env python3
"""Memory per door where many doors run: the proportional set size (PSS).

Starts N doors (default 200) of one build, each in its own node directory with
its caller on a socketpair handed over as VELK_COM1=fd:N and no local console
(VELK_CONSOLE=none), brings every one to the menu, and reads the Pss of each
from /proc/PID/smaps_rollup. PSS shares every page that several doors map
among them, so the mean is what one more door costs the machine: its private
pages plus its share of the program's and the libraries' pages.

    memory_bench.py --door NAME=PATH [--door NAME=PATH ...] [--doors N]
                    [--goal NAME=KIB ...] [--detail] [--results FILE]

Each door build is measured on its own (its doors ended before the next build
starts), so that two builds never share pages of the libraries between them.
Every process it starts is ended on every way out; its temporary directories
are removed.
"""

import argparse
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# The peer door of the same kind, measured side by side on this machine
# (200 doors at the menu, the C library shared): the reference of the goals.
PEER_PSS_KIB = 127
MENU_DRAWN = b"\x1b[14;27H"  # the menu screen leaves the cursor at column 27, row 14

PROCS = []
TEMP_DIRS = []


def cleanup():
    for p in PROCS:
        if p.poll() is None:
            try:
                p.kill()
            except OSError:
                pass
    for p in PROCS:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    PROCS.clear()
    for d in TEMP_DIRS:
        shutil.rmtree(d, ignore_errors=True)
    TEMP_DIRS.clear()


def on_signal(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")


def write_node(path):
    """DORINFO1.DEF, EXITINFO.BBS with a handle, host/Config.RA naming txt/."""
    host = os.path.join(path, "host")
    txt = os.path.join(path, "txt") + "/"
    os.makedirs(host)
    os.makedirs(txt)
    if len(txt) > 60:
        raise SystemExit(f"text-files path {txt!r} is longer than Config.RA holds (60)")
    lines = ["Bench Board", "Sy", "Sop", "COM1", "38400 BAUD", "", "Bench", "Caller",
             "Loopback", "1", "100", "120"]
    with open(os.path.join(path, "DORINFO1.DEF"), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("ascii"))
    rec = bytearray(2363)
    rec[507] = 6
    rec[508:514] = b"Benchy"
    with open(os.path.join(path, "EXITINFO.BBS"), "wb") as f:
        f.write(rec)
    cfg = bytearray(6331)
    t = txt.encode("ascii")
    cfg[812] = len(t)
    cfg[813:813 + len(t)] = t
    with open(os.path.join(host, "Config.RA"), "wb") as f:
        f.write(cfg)
    return host


class Door:
    """One velkdoor in its node directory; the caller on our end of a socketpair."""

    def __init__(self, exe, node_dir):
        host = write_node(node_dir)
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": node_dir,
            "TERM": "dumb",
            "VELK_COM1": f"fd:{theirs.fileno()}",
            "VELK_CONSOLE": "none",
            "RA": host,
        }
        self.stderr_path = os.path.join(node_dir, "stderr.txt")
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen([exe], cwd=node_dir, env=env, pass_fds=[theirs.fileno()],
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=err)
        PROCS.append(self.proc)
        theirs.close()
        self.sock = ours
        self.buf = bytearray()
        self.eof = False

    def fileno(self):
        return self.sock.fileno()

    def pump(self):
        try:
            data = self.sock.recv(1 << 16)
        except OSError:
            data = b""
        if not data:
            self.eof = True
        self.buf += data

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read()[-300:].decode("latin-1").strip()
        except OSError:
            return ""


def pump_until(doors, done, limit, what):
    """Reads every door until done(door) holds for each one."""
    deadline = time.monotonic() + limit
    waiting = [d for d in doors if not done(d)]
    while waiting:
        if time.monotonic() > deadline:
            d = waiting[0]
            raise RuntimeError(f"{len(waiting)} doors never reached {what}; one: exit "
                               f"{d.proc.poll()}, last bytes {bytes(d.buf[-60:])!r}, "
                               f"stderr: {d.stderr()}")
        r, _, _ = select.select(waiting, [], [], 0.5)
        for d in r:
            d.pump()
            if d.eof:
                raise RuntimeError(f"a door hung up before {what}: exit {d.proc.poll()}, "
                                   f"stderr: {d.stderr()}")
        waiting = [d for d in waiting if not done(d)]


def settle_all(doors, quiet, limit):
    """Reads every door until none has sent anything for quiet seconds."""
    deadline = time.monotonic() + limit
    last = time.monotonic()
    while time.monotonic() - last < quiet:
        if time.monotonic() > deadline:
            raise RuntimeError("the doors did not settle")
        r, _, _ = select.select(doors, [], [], quiet)
        for d in r:
            d.pump()
            if d.eof:
                raise RuntimeError(f"a door hung up: exit {d.proc.poll()}, stderr: {d.stderr()}")
            last = time.monotonic()


def rollup(pid):
    """The kB fields of /proc/PID/smaps_rollup."""
    out = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            m = re.match(r"(\w+):\s+(\d+) kB", line)
            if m:
                out[m.group(1)] = int(m.group(2))
    return out


def pss_by_mapping(pid):
    """Pss in kB of each mapped object (file name, or [heap], [stack], anon)."""
    out = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            if re.match(r"[0-9a-f]+-[0-9a-f]+ ", line):
                parts = line.split(None, 5)
                name = parts[5].strip() if len(parts) > 5 else "[anonymous]"
            elif line.startswith("Pss:"):
                out[name] = out.get(name, 0) + int(line.split()[1])
    return out


def measure(exe, n, settle, detail):
    """Mean PSS, RSS and private memory (KiB) of n doors of exe at the menu."""
    base = tempfile.mkdtemp(prefix="velk-mem-", dir="/tmp")
    TEMP_DIRS.append(base)
    doors = []
    try:
        for i in range(n):
            doors.append(Door(exe, os.path.join(base, f"n{i}")))
        # The title screen: every door has sent something, and none has sent
        # anything for half a second (each waits for its key).
        pump_until(doors, lambda d: len(d.buf) > 0, 120, "the title")
        settle_all(doors, 0.5, 120)
        for d in doors:
            d.pump_mark = len(d.buf)
            d.sock.sendall(b" ")
        pump_until(doors, lambda d: MENU_DRAWN in d.buf[d.pump_mark:], 120, "the menu")
        time.sleep(settle)
        for d in doors:
            if d.proc.poll() is not None:
                raise RuntimeError(f"a door ended at the menu; stderr: {d.stderr()}")
        rolls = [rollup(d.proc.pid) for d in doors]
        maps = {}
        if detail:
            for d in doors:
                for k, v in pss_by_mapping(d.proc.pid).items():
                    maps[k] = maps.get(k, 0) + v
    finally:
        for d in doors:
            try:
                d.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            d.sock.close()
        for d in doors:
            try:
                d.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                d.proc.kill()
                d.proc.wait(timeout=5)
            PROCS.remove(d.proc)
        shutil.rmtree(base, ignore_errors=True)
        TEMP_DIRS.remove(base)

    def mean(key):
        return sum(r.get(key, 0) for r in rolls) / len(rolls)

    return {
        "pss": mean("Pss"),
        "pss_max": max(r.get("Pss", 0) for r in rolls),
        "rss": mean("Rss"),
        "private": mean("Private_Clean") + mean("Private_Dirty"),
        "anon": mean("Pss_Anon"),
        "file": mean("Pss_File"),
        "maps": {k: v / len(rolls) for k, v in maps.items()},
    }


def linkage(exe):
    """'static' or the shared libraries the program names (readelf -d)."""
    try:
        out = subprocess.run(["readelf", "-d", exe], capture_output=True, text=True).stdout
    except OSError:
        return "?"
    libs = re.findall(r"NEEDED.*\[(.*)\]", out)
    return ", ".join(libs) if libs else "static"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--door", action="append", required=True, metavar="NAME=PATH",
                    help="a build to measure, by name (repeatable)")
    ap.add_argument("--goal", action="append", default=[], metavar="NAME=KIB",
                    help="the PSS goal of that build in KiB")
    ap.add_argument("--doors", type=int, default=200)
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds at the menu before the figures are read")
    ap.add_argument("--detail", action="store_true", help="PSS per mapped object")
    ap.add_argument("--results", help="also write the table (markdown) here")
    args = ap.parse_args()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    goals = dict(g.split("=", 1) for g in args.goal)
    rows = []
    failed = False
    try:
        for given in args.door:
            name, _, exe = given.partition("=")
            exe = os.path.abspath(exe)
            # The machine's load beside each build's figure: PSS does not move
            # with it, but a loaded machine may hold pages back under pressure.
            load_start = os.getloadavg()[0]
            m = measure(exe, args.doors, args.settle, args.detail)
            m["load"] = (load_start, os.getloadavg()[0])
            goal = float(goals[name]) if name in goals else None
            met = goal is None or m["pss"] <= goal
            failed |= not met
            rows.append((name, exe, m, goal, met))
            if args.detail:
                print(f"PSS per door by mapping, {name}:")
                for k, v in sorted(m["maps"].items(), key=lambda kv: -kv[1]):
                    if v >= 0.5:
                        print(f"  {v:8.1f} KiB  {k}")
    except KeyboardInterrupt as e:
        print(f"interrupted ({e})", file=sys.stderr)
        return 130
    finally:
        cleanup()

    lines = [f"PSS per door, {args.doors} doors at the menu (socketpair, no local terminal); "
             f"the peer door: {PEER_PSS_KIB} KiB",
             "",
             "| build | PSS a door | goal | to the peer door | RSS / private a door | load at start, end "
             "| result |",
             "|---|---|---|---|---|---|---|"]
    for name, exe, m, goal, met in rows:
        g = f"<= {goal:.0f} KiB" if goal is not None else "-"
        res = "-" if goal is None else ("met" if met else "MISSED")
        lines.append(f"| {name} ({linkage(exe)}) | {m['pss']:.1f} KiB (max {m['pss_max']} KiB) | {g} | "
                     f"{m['pss'] / PEER_PSS_KIB:.2f}x | {m['rss']:.0f} / {m['private']:.0f} KiB | "
                     f"{m['load'][0]:.1f}, {m['load'][1]:.1f} | {res} |")
    text = "\n".join(lines)
    print(text)
    if args.results:
        with open(args.results, "w") as f:
            f.write(text + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

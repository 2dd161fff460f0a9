#!/usr/bin/env python3
"""The figures of velkdoor, measured on the real program.

Each figure runs build/velkdoor as a BBS host would: a node directory with the
drop file and the caller record, a host directory with Config.RA (named by RA),
a text-files directory for the message pair, the caller on one end of a
socketpair handed over as VELK_COM1=fd:N, and no local console
(VELK_CONSOLE=none). This script plays the caller on the other end.

Everything it starts is recorded and ended on every way out (normal end, an
error, Ctrl-C, SIGTERM); its temporary directories are removed.
"""

import argparse
import hashlib
import json
import os
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ESC = b"\x1b"
QUIET = 0.15  # seconds without output that mean "the door now waits for a key"
SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[@-~]")  # an ANSI control sequence
MENU_DRAWN = b"\x1b[14;27H"  # the menu screen leaves the cursor at column 27, row 14


# --------------------------------------------------------------------------
# Processes and cleanup


class Children:
    """Every process this script started, so that none outlives it."""

    def __init__(self):
        self.procs = []

    def add(self, proc):
        self.procs.append(proc)
        return proc

    def end_all(self):
        pids = [p.pid for p in self.procs if p.poll() is None]
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        for p in self.procs:
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        self.procs.clear()


CHILDREN = Children()
TEMP_DIRS = []


def cleanup():
    CHILDREN.end_all()
    for d in TEMP_DIRS:
        shutil.rmtree(d, ignore_errors=True)
    TEMP_DIRS.clear()


def on_signal(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")


# --------------------------------------------------------------------------
# Node directories: what the host leaves for the door


def write_node(path, name="Bench", handle="Benchy"):
    """A node directory with DORINFO1.DEF, EXITINFO.BBS, host/Config.RA and txt/."""
    host = os.path.join(path, "host")
    txt = os.path.join(path, "txt") + "/"
    os.makedirs(host)
    os.makedirs(txt)
    if len(txt) > 60:
        raise SystemExit(f"text-files path {txt!r} is longer than Config.RA holds (60)")
    lines = ["Bench Board", "Sy", "Sop", "COM1", "38400 BAUD", "", name, "Caller",
             "Loopback", "1", "100", "120"]
    with open(os.path.join(path, "DORINFO1.DEF"), "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("ascii"))
    rec = bytearray(2363)
    h = handle.encode("ascii")
    rec[507] = len(h)
    rec[508:508 + len(h)] = h
    with open(os.path.join(path, "EXITINFO.BBS"), "wb") as f:
        f.write(rec)
    cfg = bytearray(6331)
    t = txt.encode("ascii")
    cfg[812] = len(t)
    cfg[813:813 + len(t)] = t
    with open(os.path.join(host, "Config.RA"), "wb") as f:
        f.write(cfg)
    return {"dir": path, "host": host, "txt": txt}


def files_digest(txt):
    """Names and contents of the text-files directory, to prove it untouched."""
    out = {}
    for n in sorted(os.listdir(txt)):
        p = os.path.join(txt, n)
        if n.upper() == "VELK.LCK":
            continue  # the lock file of saves and readers: not a stored message
        if os.path.isfile(p):
            with open(p, "rb") as f:
                out[n] = hashlib.sha256(f.read()).hexdigest()
        else:
            out[n] = "dir"
    return out


def ansi_art(size):
    """size bytes of colour ANSI text in CR LF lines, the kind a caller leaves."""
    colours = [b"\x1b[0;1;31m", b"\x1b[0;36m", b"\x1b[0;1;33m", b"\x1b[0;32m", b"\x1b[1;44m",
               b"\x1b[0m", b"\x1b[0;1;37m", b"\x1b[0;35m"]
    words = [b"Hello", b"there", b"next", b"caller", b"\xdb\xdb\xb2\xb1\xb0", b"\xc4\xc4\xc4\xcd\xcd",
             b"greetings", b"from", b"node", b"one", b"\xfa\xf9\xfe"]
    out = bytearray()
    i = 0
    while len(out) < size:
        line = bytearray()
        while len(line) < 120:
            line += colours[i % len(colours)] + words[(i * 7) % len(words)] + b" "
            i += 1
        out += line + b"\x1b[0m\r\n"
    del out[size - 2:]
    out += b"\r\n"
    return bytes(out)


# --------------------------------------------------------------------------
# One door and its caller


def proc_cpu_ns(pid):
    """CPU time the process has used, in nanoseconds (scheduler accounting)."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])


def proc_status(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            k, _, v = line.partition(":")
            out[k] = v.strip()
    return out


def proc_switches(pid):
    """(voluntary, nonvoluntary) context switches of pid."""
    st = proc_status(pid)
    return int(st["voluntary_ctxt_switches"]), int(st["nonvoluntary_ctxt_switches"])


def proc_wakeups(pid):
    s = proc_status(pid)
    return int(s["voluntary_ctxt_switches"]) + int(s["nonvoluntary_ctxt_switches"])


def proc_hwm_kib(pid):
    return int(proc_status(pid)["VmHWM"].split()[0])


TRACED = "write,writev,pwrite64,pwritev,sendto,sendmsg,sendmmsg,read,readv,recvfrom,recvmsg"
TRANSPORTS = ("unix", "tcp")
TRANSPORT_NAMES = {"unix": "socketpair", "tcp": "TCP loopback"}


def line_pair(transport):
    """(ours, theirs): the caller's end and the door's end of one line. A host
    hands its door the accepted TCP socket as it is; the caller's own end has
    TCP_NODELAY, as telnet clients set it."""
    if transport == "unix":
        return socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        ls.bind(("127.0.0.1", 0))
        ls.listen(1)
        ours = socket.create_connection(ls.getsockname())
        theirs, _ = ls.accept()
    finally:
        ls.close()
    ours.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return ours, theirs


def wait_traced(pid, limit=5.0):
    """Waits until a tracer is attached to pid (TracerPid in its status)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            if int(proc_status(pid).get("TracerPid", "0")) != 0:
                return
        except FileNotFoundError:
            break
        time.sleep(0.002)
    raise RuntimeError(f"strace did not attach to {pid}")


class Door:
    """velkdoor in a node directory, its caller on our end of a socketpair or
    of a TCP connection on loopback."""

    def __init__(self, exe, node, trace=None, trace_calls=TRACED, transport="unix", console=None, cpus=None,
                 wrap=(), args=()):
        ours, theirs = line_pair(transport)
        self.line_fd = theirs.fileno()
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": node["dir"],
            "TERM": "dumb",
            "VELK_COM1": f"fd:{self.line_fd}",
            "VELK_CONSOLE": console or "none",
            "RA": node["host"],
        }
        if console:
            env.update({"TERM": "xterm", "LANG": "C.UTF-8"})
        self.node = node
        self.stderr_path = os.path.join(node["dir"], "stderr.txt")
        # Traced, the door is still our own child: a shell with its pid waits
        # at a gate until strace has attached to that pid, then becomes the door.
        # wrap: a program the door runs under (valgrind), its arguments first.
        argv, gate_r, gate_w = [*wrap, exe, *args], None, None
        if trace:
            gate_r, gate_w = os.pipe()  # the shell's standard input
            argv = ["sh", "-c", 'read -r _; exec "$0" </dev/null', exe]
        with open(self.stderr_path, "wb") as err:
            self.started = time.perf_counter()
            self.proc = CHILDREN.add(subprocess.Popen(
                argv, cwd=node["dir"], env=env, pass_fds=[self.line_fd], preexec_fn=pinned(cpus),
                stdin=gate_r if trace else subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err))
        self.pid = self.proc.pid
        self.tracer = None
        if trace:
            os.close(gate_r)
            self.tracer = CHILDREN.add(subprocess.Popen(
                ["strace", "-f", "-qq", "-e", "signal=none", "-e", "trace=" + trace_calls,
                 "-o", trace, "-p", str(self.pid)] + (["-ttt"] if trace_calls == "all" else []),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            try:
                wait_traced(self.pid)
            finally:
                os.write(gate_w, b"go\n")
                os.close(gate_w)
        theirs.close()
        self.sock = ours
        self.buf = bytearray()
        self.eof = False

    def fileno(self):
        return self.sock.fileno()

    def pump(self, timeout):
        """Reads what arrives within timeout; returns it (b"" when nothing)."""
        if self.eof:
            return b""
        r, _, _ = select.select([self.sock], [], [], max(timeout, 0))
        if not r:
            return b""
        try:
            data = self.sock.recv(1 << 20)
        except (ConnectionResetError, OSError):
            data = b""
        if not data:
            self.eof = True
        self.buf += data
        return data

    def settle(self, quiet=QUIET, limit=15.0, expect=True):
        """Reads until nothing has arrived for quiet seconds: the door waits.
        With expect, output must come first (within limit)."""
        deadline = time.monotonic() + limit
        got_any = False
        if expect:
            while not self.eof and not self.pump(deadline - time.monotonic()):
                if time.monotonic() > deadline:
                    raise RuntimeError(f"door {self.pid} sent nothing within {limit} s; "
                                       f"exit {self.proc.poll()}; stderr: {self.stderr()}")
            got_any = True
        while time.monotonic() < deadline and not self.eof:
            if self.pump(quiet):
                got_any = True
            else:
                return got_any
        if not self.eof:
            raise RuntimeError(f"door {self.pid} did not settle within {limit} s")
        return got_any

    def wait_for(self, marker, start, limit=10.0):
        """Reads until marker appears in what arrived from offset start on. The
        door colours text character by character, so a marker without ESC is
        looked for in the text with its control sequences taken out."""
        deadline = time.monotonic() + limit
        plain = ESC not in marker
        while marker not in (SEQUENCE.sub(b"", self.buf[start:]) if plain else self.buf[start:]):
            if self.eof or time.monotonic() > deadline:
                raise RuntimeError(f"door {self.pid}: {marker!r} never came "
                                   f"(last bytes {bytes(self.buf[-80:])!r}); stderr: {self.stderr()}")
            self.pump(deadline - time.monotonic())
        return True

    def send(self, data):
        self.sock.sendall(data)

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read()[-300:].decode("latin-1").strip()
        except OSError:
            return ""

    def to_menu(self):
        """Title screen, one key, the menu; returns when the menu is drawn."""
        self.settle()
        self.send(b" ")
        self.wait_menu(0)

    def wait_menu(self, start):
        """Reads until the menu screen has been drawn (after offset start)."""
        self.wait_for(MENU_DRAWN, start)
        self.settle(0.05, expect=False)
        if self.eof:
            raise RuntimeError(f"the door hung up at the menu; stderr: {self.stderr()}")

    def hang_up(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.eof = True

    def end(self):
        """Hangs up and makes sure the process is gone."""
        if not self.eof:
            self.hang_up()
        else:
            try:
                self.sock.close()
            except OSError:
                pass
        for p in (self.proc, self.tracer):
            if p is None:
                continue
            try:
                p.wait(timeout=3)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait(timeout=3)
            if p in CHILDREN.procs:
                CHILDREN.procs.remove(p)


# --------------------------------------------------------------------------
# The figures


class Bench:
    def __init__(self, args):
        self.args = args
        # The doors measured: (label, program); with more than one, each
        # figure names its door, and the shown message and the idle figures
        # take them side by side in the same minutes.
        self.doors = args.doors_named
        self.label, self.exe = self.doors[0]
        self.root = tempfile.mkdtemp(prefix="vb", dir="/tmp")
        TEMP_DIRS.append(self.root)
        self.count = 0
        self.hwm = {}  # label -> [(KiB, where)]
        self.rows = []
        self.load_at_start = os.getloadavg()[0]
        self.floor = build_floor(self.root)

    def use(self, label, exe):
        self.label, self.exe = label, exe

    def node(self):
        self.count += 1
        return write_node(os.path.join(self.root, f"n{self.count}"))

    def note_hwm(self, door, where, label=None):
        try:
            self.hwm.setdefault(self.label if label is None else label, []).append((proc_hwm_kib(door.pid), where))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass

    def row(self, figure, measured, goal, met, ratio="", detail="", label=None):
        if len(self.doors) > 1:
            figure = f"{figure} [{self.label if label is None else label}]"
        # The machine's load with each figure: a shared machine's other work
        # moves every time measured here.
        load = f"load average {self.load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end"
        detail = f"{detail}; {load}" if detail else load
        self.rows.append({"figure": figure, "measured": measured, "goal": goal, "ratio": ratio,
                          "met": met, "detail": detail})
        mark = {True: "met", False: "MISSED", None: "-"}[met]
        print(f"  {figure}: {measured} (goal {goal}) {ratio} [{mark}] {detail}", flush=True)

    # -- write system calls per screen ------------------------------------

    def writes_per_screen(self, transport):
        name = TRANSPORT_NAMES[transport]
        if not shutil.which("strace"):
            self.row(f"writes per screen ({name})", "strace missing", "<= 4", None)
            return
        node = self.node()
        trace = os.path.join(node["dir"], "trace.txt")
        door = Door(self.exe, node, trace=trace, transport=transport)
        try:
            door.to_menu()
            self.note_hwm(door, "menu")
            time.sleep(0.05)
        finally:
            os.kill(door.pid, signal.SIGKILL)  # no exit writes in the trace
            door.end()
        title, menu, sizes = count_screen_writes(trace, door.line_fd, door.pid)
        self.row(f"write syscalls, title screen ({name})", str(title), "<= 4", title <= 4,
                 detail=f"bytes {sizes[0]}")
        self.row(f"write syscalls, menu screen ({name})", str(menu), "<= 4", menu <= 4,
                 detail=f"bytes {sizes[1]}")

    # -- idle at the menu ------------------------------------------------

    def idle(self, transports):
        """Every door idle at the menu in the same minute: on each kind of line
        with no local terminal, and on the socketpair with one (a pty whose
        other end this script drains, as a sysop's terminal would). Beside
        them the floor of the terminal's case: a program that wakes at every
        whole second and writes as many bytes to a pty as the door's tick; and
        the same program writing nothing, what the 60 wake-ups alone cost on
        this machine."""
        secs = self.args.idle_seconds
        runs = []  # (label, where, local, Door or None, pty master, pty slave)
        floors = []
        try:
            for label, exe in self.doors:
                for transport in transports:
                    for local in ((False, True) if transport == "unix" else (False,)):
                        master, slave = os.openpty() if local else (None, None)
                        door = Door(exe, self.node(), transport=transport,
                                    console=os.ttyname(slave) if local else None)
                        where = TRANSPORT_NAMES[transport] + (", a local terminal" if local else "")
                        runs.append({"label": label, "where": where, "local": local, "door": door,
                                     "master": master, "slave": slave, "drawn": 0, "sent": 0})
            for r in runs:
                r["door"].to_menu()
            for nbytes in (61, 0):
                fm, fs = os.openpty()
                floors.append({"label": None, "where": "floor", "local": True, "master": fm, "slave": fs,
                               "drawn": 0, "proc": CHILDREN.add(subprocess.Popen(
                                   [self.floor, "tick", os.ttyname(fs), str(nbytes)], stdin=subprocess.DEVNULL))})
            floor, sleeper = floors
            time.sleep(0.5)
            watched = runs + floors
            # What the first frames drew is not the idle minute's.
            for r in watched:
                while select.select([r["master"]] if r["master"] is not None else [], [], [], 0)[0]:
                    os.read(r["master"], 65536)
            for r in watched:
                r["pid"] = r["door"].pid if "door" in r else r["proc"].pid
                r["c0"], r["w0"], r["n0"] = proc_cpu_ns(r["pid"]), *proc_switches(r["pid"])
            t0 = time.monotonic()
            while time.monotonic() - t0 < secs:
                masters = {r["master"]: r for r in watched if r["master"] is not None}
                socks = {r["door"].sock: r for r in runs}
                ready, _, _ = select.select(list(masters) + list(socks), [], [],
                                            max(0.0, min(0.2, secs - (time.monotonic() - t0))))
                for fd in ready:
                    if fd in masters:
                        masters[fd]["drawn"] += len(os.read(fd, 65536))
                    else:
                        socks[fd]["sent"] += len(socks[fd]["door"].pump(0))
            span = time.monotonic() - t0
            for r in watched:
                r["cpu"] = (proc_cpu_ns(r["pid"]) - r["c0"]) / 1e6
                w, n = proc_switches(r["pid"])
                r["wakes"], r["preempted"] = w - r["w0"], n - r["n0"]
            for r in runs:
                if not r["local"]:
                    self.note_hwm(r["door"], "idle at the menu", label=r["label"])
        finally:
            for r in runs:
                r["door"].end()
            for f in floors:
                f["proc"].kill()
                f["proc"].wait(timeout=5)
                CHILDREN.procs.remove(f["proc"])
            for r in runs + floors:
                for fd in (r["master"], r["slave"]):
                    if fd is not None:
                        os.close(fd)
        limit = 10 * secs / 60
        for r in runs:
            per_min = r["wakes"] * 60 / span
            # Wake-ups are the voluntary switches (the door went to sleep and
            # was woken); a door taken off its core by another process did not
            # wake, and those switches are shown beside.
            extra = f"{r['sent']} bytes sent meanwhile; {r['preempted']} times taken off the core by other work"
            if r["local"]:
                # Judged against the floor of the same minute: what a wake-up
                # costs moves with the machine's other work.
                fl = floor
                ratio = r["cpu"] / max(fl["cpu"], 1e-3)
                self.row(f"CPU idle at the menu, {secs:g} s ({r['where']})", f"{r['cpu']:.2f} ms",
                         "<= 1.25x floor", ratio <= 1.25, ratio=f"{ratio:.2f}x floor", label=r["label"],
                         detail=f"{extra}; {r['drawn']} bytes drawn on the terminal; the floor (a program "
                                f"writing 61 bytes to a pty at every whole second, the same minute): "
                                f"{fl['cpu']:.2f} ms, {fl['wakes']} wake-ups; the same program waking "
                                f"and writing nothing: {sleeper['cpu']:.2f} ms, {sleeper['wakes']} wake-ups")
                self.row(f"wake-ups idle at the menu ({r['where']})",
                         f"{r['wakes']} in {span:.0f} s ({r['wakes'] / span:.2f}/s)", "<= 1/s",
                         r["wakes"] <= int(span) + 1, label=r["label"])
            else:
                self.row(f"CPU idle at the menu, {secs:g} s ({r['where']})", f"{r['cpu']:.2f} ms",
                         f"< {limit:g} ms" + ("" if secs == 60 else " (10 ms per 60 s)"), r["cpu"] < limit,
                         label=r["label"], detail=extra)
                self.row(f"wake-ups idle at the menu, no local terminal ({r['where']})",
                         f"{r['wakes']} in {span:.0f} s ({per_min:.1f}/min)", "<= 2/min",
                         r["wakes"] <= 2 * max(1, round(span / 60)), label=r["label"])

    # -- key-to-echo in the editor -------------------------------------------

    def editor_latency(self, transport):
        name = TRANSPORT_NAMES[transport]
        # The door, cat and the busy processes share the same core(s), so that
        # the load contends for the door's own core; this caller runs on the
        # others. Quiet and loaded alike, so that only the load differs.
        cpus = self.args.cpus
        others = set(os.sched_getaffinity(0))
        mine = others - cpus or others
        for loaded in (False, True):
            busy = start_load(self.args.load, cpus) if loaded else []
            cat = CatEcho(transport, cpus)
            os.sched_setaffinity(0, mine)
            try:
                time.sleep(0.2 if loaded else 0)
                lat, enter_lat = self.type_in_editor(transport, cat, cpus)
                floor = sorted(x / 1000 for x in cat.times)
            finally:
                os.sched_setaffinity(0, others)
                cat.close()
                stop_load(busy)
            us = sorted(x / 1000 for x in lat)
            p50, p99, mx = pct(us, 50), pct(us, 99), us[-1]
            f99 = pct(floor, 99)
            enter = sorted(x / 1000 for x in enter_lat)
            where = f"CPU {','.join(map(str, sorted(cpus)))}"
            state = f"{self.args.load} busy processes on the door's {where}" if loaded else f"quiet, the door on {where}"
            self.row(f"key-to-echo in the editor, {state} ({name})", f"p99 {p99:.0f} us",
                     "p99 <= 2x cat", p99 <= 2 * f99, ratio=f"{p99 / f99:.2f}x cat",
                     detail=f"{len(us)} keys; p50 {p50:.0f} us, max {mx:.0f} us; cat echoing on the same "
                            f"kind of line, a line of keys each in turn: p50 {pct(floor, 50):.0f} us, p99 {f99:.0f} us; "
                            f"Enter to the next prompt p99 {pct(enter, 99):.0f} us")

    def type_in_editor(self, transport, cat, cpus=None):
        """Types keys into the editor, and as many into cat after each line of them."""
        keys = self.args.keys
        door = Door(self.exe, self.node(), transport=transport, cpus=cpus)
        lat, enter_lat = [], []
        letters = b"abcdefghijkl"  # no m, s or u: those end escape sequences
        try:
            door.to_menu()
            typed = 0
            while typed < keys:
                start = len(door.buf)
                door.send(b"e")
                door.wait_for(b"> ", start)
                door.settle(0.05, expect=False)
                for _line in range(10):
                    for col in range(60):
                        c = letters[(typed + col) % len(letters):][:1]
                        try:
                            ns, got = time_echo(door.sock, c)
                        except (OSError, RuntimeError) as e:
                            raise RuntimeError(f"no echo of {c!r} ({e}); stderr: {door.stderr()}") from None
                        door.buf += got
                        lat.append(ns)
                        typed += 1
                    cat.keys(60)
                    start = len(door.buf)
                    t0 = time.perf_counter_ns()
                    door.send(b"\r")
                    mark = b"(A)bort]" if _line == 9 else b"> "
                    door.wait_for(mark, start)
                    enter_lat.append(time.perf_counter_ns() - t0)
                start = len(door.buf)
                door.send(b"a")
                door.wait_for(b"Aborting Message", start)
                door.wait_menu(start)
            self.note_hwm(door, "editor")
        finally:
            door.end()
        return lat, enter_lat

    # -- the paste's tail after the tenth line --------------------------------

    def paste_tail(self, transport):
        """Ten lines pasted at once in the editor: the door's wake-ups from the
        paste sent until it waits at the Save/Abort question. Past the tenth
        line it waits once for the paste's tail (50 ms with nothing more
        coming), then once at the question: the least is 2."""
        name = TRANSPORT_NAMES[transport]
        paste = b"".join(b"a line of the paste, number %d\r" % i for i in range(1, 11))
        door = Door(self.exe, self.node(), transport=transport)
        wakes = []
        try:
            door.to_menu()
            for _ in range(self.args.runs // 4 or 1):
                start = len(door.buf)
                door.send(b"e")
                door.wait_for(b"> ", start)
                door.settle(0.05, expect=False)
                start = len(door.buf)
                w0, _ = proc_switches(door.pid)
                door.send(paste)
                door.wait_for(b"(A)bort]", start)
                door.settle(0.2, expect=False)
                w1, _ = proc_switches(door.pid)
                wakes.append(w1 - w0)
                start = len(door.buf)
                door.send(b"a")
                door.wait_for(b"Aborting Message", start)
                door.wait_menu(start)
        finally:
            door.end()
        med = statistics.median(wakes)
        self.row(f"wake-ups from a 10-line paste to the Save/Abort question ({name})",
                 f"median {med:g}, most {max(wakes)}", "<= 2", max(wakes) <= 2,
                 detail=f"{len(wakes)} pastes; the least: one wait of 50 ms for the paste's tail, one at the "
                        f"question")

    # -- a stored message shown, against a program already running -------

    def show_file(self, transport):
        """Every door and the floor answer the same key with the same file on
        the same kind of line, in turn, round after round, timed by the same
        reading loop: from the key sent to the file's last byte received. The
        floor is a program already running that answers the key with one read
        and one write of the file (bench/floor.c)."""
        name = TRANSPORT_NAMES[transport]
        size = self.args.file_kib * 1024
        art = ansi_art(size)
        doors, times, floor = [], {}, None
        try:
            for label, exe in self.doors:
                node = self.node()
                with open(os.path.join(node["txt"], "VELK.ANS"), "wb") as f:
                    f.write(art)
                doors.append((label, Door(exe, node, transport=transport)))
                times[label] = ([], [], [])  # key to last byte, first to last byte, CPU
            path = os.path.join(self.root, "floor.ans")
            with open(path, "wb") as f:
                f.write(art)
            # One reading buffer for the door and the floor alike, made before
            # any span: a span holds the key, the wait and the reads only.
            view = memoryview(bytearray(1 << 20))
            floor = FloorAnswer(self.floor, path, transport, view)
            for _label, door in doors:
                door.to_menu()
            floor_times = []
            for i in range(self.args.runs):
                turn = [None] + doors
                turn = turn[i % len(turn):] + turn[:i % len(turn)]  # each goes first in turn
                for who in turn:
                    if who is None:
                        floor_times.append(floor.answer(size))
                        continue
                    label, door = who
                    first, last, t_key, cpu = self.door_show_once(door, size, view)
                    times[label][0].append(last - t_key)
                    times[label][1].append(last - first)
                    times[label][2].append(cpu)
            for label, door in doors:
                self.note_hwm(door, "after the file", label=label)
        finally:
            for _label, door in doors:
                door.end()
            if floor:
                floor.close()
        kib = size / 1024
        fb, fm = min(floor_times), statistics.median(floor_times)
        for label, (key_runs, stream_runs, cpu_runs) in times.items():
            best, med = min(key_runs), statistics.median(key_runs)
            ratio = med / fm
            # A show that took 20 ms more than the best one waited for something:
            # over TCP, the caller's delayed acknowledgement of a last small block.
            stalls = sum(1 for x in key_runs if x > best + 0.020)
            met = ratio <= 2 and (transport == "unix" or stalls == 0)
            self.row(f"show a {kib:g} KiB ANSI message, no local terminal ({name})",
                     f"median {med * 1e3:.3f} ms, best {best * 1e3:.3f} ms",
                     "<= 2x floor" + ("; no stall at the end" if transport == "tcp" else ""), met,
                     ratio=f"{ratio:.2f}x floor (best {best / fb:.2f}x)", label=label,
                     detail=f"key to last byte, {len(key_runs)} shows in turn with the floor: the door "
                            f"median {med * 1e3:.3f} ms, best {best * 1e3:.3f} ms, p90 "
                            f"{pct(sorted(key_runs), 90) * 1e3:.3f} ms, worst {max(key_runs) * 1e3:.2f} ms; "
                            f"the floor (already running: one read and one write of the file) median "
                            f"{fm * 1e3:.3f} ms, best {fb * 1e3:.3f} ms; the door's first to last byte median "
                            f"{statistics.median(stream_runs) * 1e3:.3f} ms; the door's CPU from the key "
                            f"to its wait after the show median {statistics.median(cpu_runs) / 1e3:.0f} us "
                            f"(least {min(cpu_runs) / 1e3:.0f} us); {stalls} of {len(key_runs)} "
                            f"shows 20 ms over the best")

    def door_show_once(self, door, size, view):
        """(first byte, last byte, key sent, the door's CPU in ns from before
        the key until it waits again after the show). view is the reading
        buffer, made once for the door and the floor alike."""
        door.sock.settimeout(10.0)
        cpu = proc_cpu_ns(door.pid)
        got, first = 0, None
        t_key = time.perf_counter()
        door.send(b"r")
        # The same reading loop as the floor's: recv_into one buffer, nothing kept.
        try:
            while got < size:
                n = door.sock.recv_into(view)
                if n == 0:
                    raise RuntimeError(f"the door hung up after {got} bytes of the file; "
                                       f"stderr: {door.stderr()}")
                if first is None:
                    first = time.perf_counter()
                got += n
        except socket.timeout:
            raise RuntimeError(f"the file stopped after {got} bytes; stderr: {door.stderr()}") from None
        finally:
            door.sock.settimeout(None)
        last = time.perf_counter()
        door.settle(expect=False)
        cpu = proc_cpu_ns(door.pid) - cpu
        del door.buf[:]
        door.send(b" ")  # back to the menu
        door.wait_menu(0)
        del door.buf[:]
        return first, last, t_key, cpu

    # -- instructions per shown byte ----------------------------------------

    def instructions(self):
        """The door's own instructions for one show of the message (callgrind,
        counting inside DoorShowText only), with no local terminal and with
        one on a pty: per shown byte, beside the goal."""
        if not shutil.which("valgrind"):
            self.row("instructions per shown byte", "valgrind missing", "<= 12", None)
            return
        size = self.args.file_kib * 1024
        art = ansi_art(size)
        for local in (False, True):
            node = self.node()
            with open(os.path.join(node["txt"], "VELK.ANS"), "wb") as f:
                f.write(art)
            out = os.path.join(node["dir"], "callgrind.out")
            master, slave = os.openpty() if local else (None, None)
            wrap = ["valgrind", "--tool=callgrind", "--toggle-collect=DoorShowText*",
                    f"--callgrind-out-file={out}", "-q"]
            door = Door(self.exe, node, console=os.ttyname(slave) if local else None, wrap=wrap)
            drawn = []  # the terminal's bytes, read so that the door never waits to draw

            def drain():
                while master is not None and select.select([master], [], [], 0)[0]:
                    drawn.append(len(os.read(master, 65536)))
            try:
                door.settle(limit=60.0)
                drain()
                door.send(b" ")
                door.wait_for(MENU_DRAWN, 0, limit=60.0)
                door.settle(0.5, expect=False)
                drain()
                start = len(door.buf)
                door.send(b"r")
                while len(door.buf) - start < size and not door.eof:
                    door.pump(30.0)
                    drain()
                door.settle(0.5, expect=False)
                sent = len(door.buf) - start
            finally:
                door.end()
                for fd in (master, slave):
                    if fd is not None:
                        os.close(fd)
            with open(out) as f:
                ir = next(int(l.split()[1]) for l in f if l.startswith(("summary:", "totals:")))
            where = "a local terminal on a pty" if local else "no local terminal"
            per = ir / size
            self.row(f"instructions per shown byte, {self.args.file_kib:g} KiB ANSI message ({where})",
                     f"{per:.1f}", "<= 12" if not local else "-", per <= 12 if not local else None,
                     detail=f"{ir} instructions in DoorShowText (callgrind); {sent} bytes to the caller "
                            f"after the key" + (f"; {sum(drawn)} bytes drawn on the terminal" if local else ""))

    # -- velkdoor --logon ------------------------------------------------------

    def logon(self, transport):
        """velkdoor --logon as a host runs it at logon: with nothing stored,
        from the start to the process gone (and nothing sent); with the
        message stored, from the start to its first byte, --runs / 4 starts.
        Beside each, in turn, its floor started the same way: `true` gone,
        and `cat` of the same file to the line, its first byte."""
        name = TRANSPORT_NAMES[transport]
        art = ansi_art(self.args.file_kib * 1024)
        for stored in (False, True):
            node = self.node()
            path = os.path.join(node["txt"], "VELK.ANS")
            if stored:
                with open(path, "wb") as f:
                    f.write(art)
            door_times, floor_times, sent = [], [], 0
            for _ in range(self.args.runs // 4 or 1):
                door = Door(self.exe, node, transport=transport, args=["--logon"])
                try:
                    if stored:
                        door.sock.settimeout(10.0)
                        if not door.sock.recv(1):
                            raise RuntimeError(f"--logon sent nothing; stderr: {door.stderr()}")
                        door_times.append(time.perf_counter() - door.started)
                        door.sock.settimeout(None)
                        door.settle(expect=False)
                        door.send(b"\r")
                    else:
                        door.proc.wait(timeout=10)
                        door_times.append(time.perf_counter() - door.started)
                        door.sock.settimeout(1.0)
                        sent += len(door.sock.recv(4096))
                finally:
                    door.end()
                ours, theirs = line_pair(transport)
                try:
                    t0 = time.perf_counter()
                    floor = CHILDREN.add(subprocess.Popen(["cat", path] if stored else ["true"],
                                                          stdin=subprocess.DEVNULL, stdout=theirs))
                    if stored:
                        ours.recv(1)
                        floor_times.append(time.perf_counter() - t0)
                        floor.wait(timeout=10)
                    else:
                        floor.wait(timeout=10)
                        floor_times.append(time.perf_counter() - t0)
                    CHILDREN.procs.remove(floor)
                finally:
                    theirs.close()
                    ours.close()
            med, worst = statistics.median(door_times), max(door_times)
            fmed = statistics.median(floor_times)
            what = "first byte" if stored else "gone"
            self.row(f"velkdoor --logon, {'a message stored' if stored else 'nothing stored'} ({name})",
                     f"{what} median {med * 1e3:.1f} ms, worst {worst * 1e3:.1f} ms",
                     "<= 50 ms" + ("" if stored else ", nothing sent"),
                     worst <= 0.050 and (stored or sent == 0),
                     ratio=f"{med / fmed:.2f}x floor",
                     detail=f"{len(door_times)} starts, each beside its floor started the same way "
                            f"(`{'cat VELK.ANS' if stored else 'true'}`: median {fmed * 1e3:.1f} ms, worst "
                            f"{max(floor_times) * 1e3:.1f} ms)" + ("" if stored else f"; {sent} bytes sent"))

    # -- many doors idle at once -------------------------------------------

    def many(self, transport):
        name = TRANSPORT_NAMES[transport]
        n, secs = self.args.doors, self.args.many_seconds
        doors = []
        try:
            for _ in range(n):
                doors.append(Door(self.exe, self.node(), transport=transport))
            settle_all(doors)
            for d in doors:
                d.send(b" ")
            for d in doors:
                d.wait_menu(0)
            dead = [d for d in doors if d.eof or d.proc.poll() is not None]
            if dead:
                raise RuntimeError(f"{len(dead)} of {n} doors ended early; stderr: {dead[0].stderr()}")
            time.sleep(0.5)
            pids = [d.pid for d in doors]
            c0, t0 = sum(proc_cpu_ns(p) for p in pids), time.monotonic()
            while time.monotonic() - t0 < secs:
                r, _, _ = select.select(doors, [], [], max(0.0, secs - (time.monotonic() - t0)))
                for d in r:
                    d.pump(0)
            c1, t1 = sum(proc_cpu_ns(p) for p in pids), time.monotonic()
            answer, echo = [], []
            for d in doors:
                start = len(d.buf)
                t = time.perf_counter_ns()
                d.send(b"e")
                d.wait_for(b"> ", start)
                answer.append(time.perf_counter_ns() - t)
                start = len(d.buf)
                t = time.perf_counter_ns()
                d.send(b"x")
                d.wait_for(b"x", start)
                echo.append(time.perf_counter_ns() - t)
            for d in doors:
                self.note_hwm(d, f"{n} doors")
        finally:
            for d in doors:
                d.hang_up()
            for d in doors:
                d.end()
        pct_core = (c1 - c0) / 1e9 / (t1 - t0) * 100
        worst = max(max(answer), max(echo)) / 1e6
        self.row(f"{n} doors idle at the menu, {secs:g} s ({name})", f"{pct_core:.3f}% of one core",
                 "< 0.1% of one core", pct_core < 0.1,
                 detail=f"{(c1 - c0) / 1e6:.1f} ms CPU in all")
        self.row(f"{n} doors: worst answer to a key ({name})", f"{worst:.2f} ms", "<= 5 ms", worst <= 5,
                 detail=f"menu E to editor prompt max {max(answer) / 1e6:.2f} ms, "
                        f"p50 {pct(sorted(answer), 50) / 1e6:.2f} ms; letter echo max "
                        f"{max(echo) / 1e6:.2f} ms, p50 {pct(sorted(echo), 50) / 1e6:.2f} ms")

    # -- carrier drop in every waiting state ------------------------------

    def carrier(self, transport):
        name = TRANSPORT_NAMES[transport]
        states = ["title", "menu", "editor", "save or abort", "sign-off", "after a shown message"]
        worst, worst_state, faults = 0.0, "", []
        for state in states:
            node = self.node()
            with open(os.path.join(node["txt"], "VELK.ANS"), "wb") as f:
                f.write(b"\x1b[0;1;37mOld message\x1b[0m\r\n")
            with open(os.path.join(node["txt"], "VELK.ASC"), "wb") as f:
                f.write(b"Old message\r\n")
            before = files_digest(node["txt"])
            door = Door(self.exe, node, transport=transport)
            try:
                self.bring_to(door, state)
                pidfd = os.pidfd_open(door.proc.pid)
                t0 = time.perf_counter()
                door.hang_up()
                r, _, _ = select.select([pidfd], [], [], 5.0)
                gone = time.perf_counter() - t0
                os.close(pidfd)
                if not r:
                    faults.append(f"{state}: still running after 5 s")
                    gone = 5.0
                code = door.proc.wait(timeout=5)
                if code != 0:
                    faults.append(f"{state}: exit code {code}")
            finally:
                door.end()
            if files_digest(node["txt"]) != before:
                faults.append(f"{state}: stored files changed")
            if gone > worst:
                worst, worst_state = gone, state
        self.row(f"carrier drop in any waiting state ({name})", f"gone in {worst * 1e3:.0f} ms",
                 "< 1 s, files untouched", worst < 1 and not faults,
                 detail=f"worst at {worst_state}; {len(states)} states"
                        + ("; " + "; ".join(faults) if faults else "; files untouched, exit 0"))

    def bring_to(self, door, state):
        if state == "title":
            door.settle()
            return
        door.to_menu()
        if state == "menu":
            return
        if state == "after a shown message":
            door.send(b"r")
            door.settle()
            return
        start = len(door.buf)
        door.send(b"e")
        door.wait_for(b"> ", start)
        door.send(b"hello")
        door.wait_for(b"o", start + 2)
        door.settle(expect=False)
        if state == "editor":
            return
        start = len(door.buf)
        door.send(ESC)
        door.wait_for(b"(A)bort]", start)
        door.settle(expect=False)
        if state == "save or abort":
            return
        start = len(door.buf)
        door.send(b"s")
        door.wait_for(b"[N/H/A]? ", start)
        door.settle(expect=False)

    # -- peak memory -----------------------------------------------------

    def peak_rss(self):
        for label, _exe in self.doors:
            hwm = self.hwm.get(label)
            if not hwm:
                self.row("peak resident memory", "not measured", "-", None, label=label)
                continue
            # No goal of its own: it counts every page of a shared library a
            # door maps; the memory per door is bench/memory_bench.py's PSS.
            kib, where = max(hwm)
            self.row("peak resident memory (VmHWM), no local terminal", f"{kib / 1024:.2f} MiB", "-", None,
                     label=label, detail=f"highest {where}; lowest {min(hwm)[0] / 1024:.2f} MiB")

    # -- kit micro-benchmarks --------------------------------------------

    def micro(self):
        exe = self.args.micro
        out = subprocess.run([exe, "--benchmark_format=json", f"--benchmark_min_time={self.args.micro_time}"],
                             capture_output=True, text=True, timeout=300)
        if out.returncode != 0:
            self.row("kit micro-benchmarks", "failed", "-", None, detail=out.stderr[-200:])
            return
        data = json.loads(out.stdout)
        for b in data["benchmarks"]:
            per = b.get("real_time", 0)
            unit = b.get("time_unit", "ns")
            extra = ""
            if "bytes_per_second" in b:
                extra = f"{b['bytes_per_second'] / (1 << 20):.0f} MiB/s"
            elif "items_per_second" in b:
                extra = f"{b['items_per_second'] / 1e6:.2f} M/s"
            self.micro_rows.append((b["name"], f"{per:.1f} {unit}", extra))


def pct(sorted_values, p):
    if not sorted_values:
        return float("nan")
    k = max(0, min(len(sorted_values) - 1, int(round(p / 100 * len(sorted_values) + 0.5)) - 1))
    return sorted_values[k]


def time_echo(sock, c):
    """Sends c and reads until its echo has come: (nanoseconds, the bytes read).
    The one loop for the door and for the cat floor, so that both carry the
    same cost of this caller's own reading."""
    sock.settimeout(5.0)
    try:
        t0 = time.perf_counter_ns()
        sock.sendall(c)
        got = b""
        while c not in got:
            data = sock.recv(4096)
            if not data:
                raise RuntimeError("the line closed before the echo")
            got += data
        return time.perf_counter_ns() - t0, got
    finally:
        sock.settimeout(None)


class CatEcho:
    """`cat` echoing on the same kind of line as the door's: the floor of this
    caller's own timing and of the machine's wake-up latency."""

    def __init__(self, transport, cpus=None):
        self.sock, theirs = line_pair(transport)
        self.proc = CHILDREN.add(subprocess.Popen(["cat"], stdin=theirs, stdout=theirs, preexec_fn=pinned(cpus)))
        theirs.close()
        self.times = []

    def keys(self, n):
        for i in range(n):
            c = b"abcdefghijkl"[i % 12:][:1]
            self.times.append(time_echo(self.sock, c)[0])

    def close(self):
        self.sock.close()
        self.proc.wait(timeout=5)
        CHILDREN.procs.remove(self.proc)


def start_load(n, cpus=None):
    """n processes that keep a core busy each (on cpus, when given), until stop_load."""
    return [CHILDREN.add(subprocess.Popen(["sh", "-c", "while :; do :; done"], stdin=subprocess.DEVNULL,
                                          preexec_fn=pinned(cpus)))
            for _ in range(n)]


def pinned(cpus):
    """A preexec_fn that puts the child on cpus (None: where it would run)."""
    if not cpus:
        return None
    return lambda: os.sched_setaffinity(0, cpus)


def quietest_cpu(span=0.5):
    """Of the CPUs this process may use, the one most idle over span seconds."""
    def idle():
        out = {}
        with open("/proc/stat") as f:
            for line in f:
                name, *v = line.split()
                if name.startswith("cpu") and name != "cpu":
                    out[int(name[3:])] = int(v[3]) + int(v[4])  # idle + iowait
        return out
    allowed = os.sched_getaffinity(0)
    a = idle()
    time.sleep(span)
    b = idle()
    return max(sorted(allowed), key=lambda c: b.get(c, 0) - a.get(c, 0))


def build_floor(root):
    """Builds bench/floor.c into root; returns the program's path."""
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor.c")
    exe = os.path.join(root, "floor")
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if not cc:
        raise SystemExit("no C compiler for bench/floor.c")
    subprocess.run([cc, "-O2", "-o", exe, src], check=True)
    return exe


class FloorAnswer:
    """The shown message's floor, already running on a line like the door's:
    each key answered with one read and one write of the file."""

    def __init__(self, exe, path, transport, view):
        self.sock, theirs = line_pair(transport)
        self.proc = CHILDREN.add(subprocess.Popen([exe, "answer", path], stdin=theirs,
                                                  stdout=subprocess.DEVNULL))
        theirs.close()
        self.view = view

    def answer(self, size):
        time.sleep(0.005)  # as the door, asleep in its read when the key comes
        self.sock.settimeout(10.0)
        try:
            t_key = time.perf_counter()
            self.sock.send(b"r")
            got = 0
            while got < size:
                n = self.sock.recv_into(self.view)
                if n == 0:
                    raise RuntimeError(f"the floor ended after {got} bytes")
                got += n
            return time.perf_counter() - t_key
        finally:
            self.sock.settimeout(None)

    def close(self):
        self.sock.close()
        self.proc.wait(timeout=5)
        CHILDREN.procs.remove(self.proc)


def stop_load(procs):
    for p in procs:
        p.kill()
        p.wait(timeout=5)
        CHILDREN.procs.remove(p)


def settle_all(doors, quiet=0.5, limit=60.0):
    """Reads every door until each has sent something and none has sent anything
    for quiet seconds."""
    deadline = time.monotonic() + limit
    last = time.monotonic()
    while time.monotonic() - last < quiet or any(not d.buf for d in doors):
        if time.monotonic() > deadline:
            raise RuntimeError("the doors did not settle")
        live = [d for d in doors if not d.eof]
        if not live:
            raise RuntimeError("every door hung up")
        r, _, _ = select.select(live, [], [], quiet)
        for d in r:
            if d.pump(0):
                last = time.monotonic()


def count_screen_writes(trace, fd, pid):
    """Writes of the door's own process (pid) on the line before the first key
    is read (the title) and after it (the menu)."""
    unfinished = {}
    title = menu = 0
    sizes = [0, 0]
    key_read = False
    writes = ("write", "writev", "pwrite64", "pwritev", "sendto", "sendmsg", "sendmmsg")
    with open(trace, errors="replace") as f:
        for line in f:
            parts = line.split(None, 1)
            if len(parts) < 2:
                continue
            line_pid, rest = parts
            if line_pid != str(pid):
                continue
            if rest.startswith("<..."):
                name = rest[5:].split()[0]
                call_fd = unfinished.pop(line_pid, (name, -1))[1]
            else:
                name, _, args = rest.partition("(")
                try:
                    call_fd = int(args.split(",", 1)[0])
                except ValueError:
                    continue
                if "<unfinished ...>" in rest:
                    unfinished[line_pid] = (name, call_fd)
                    continue
            if call_fd != fd:
                continue
            result = rest.rsplit("=", 1)[-1].split()[0] if "=" in rest else "?"
            try:
                n = int(result)
            except ValueError:
                n = -1
            if name in writes:
                if key_read:
                    menu += 1
                    sizes[1] += max(n, 0)
                else:
                    title += 1
                    sizes[0] += max(n, 0)
            elif n > 0:
                key_read = True
    return title, menu, sizes


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} cores, {model}, Linux {os.uname().release}"


def print_table(bench, title):
    rows = bench.rows
    heads = ["figure", "measured", "goal", "ratio", "result"]
    cells = [[r["figure"], r["measured"], r["goal"], r["ratio"] or "-",
              {True: "met", False: "MISSED", None: "-"}[r["met"]]] for r in rows]
    widths = [max(len(h), *(len(c[i]) for c in cells)) if cells else len(h) for i, h in enumerate(heads)]
    line = "| " + " | ".join(h.ljust(w) for h, w in zip(heads, widths)) + " |"
    out = [title, "", line, "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    for c in cells:
        out.append("| " + " | ".join(v.ljust(w) for v, w in zip(c, widths)) + " |")
    if bench.micro_rows:
        out += ["", "Kit micro-benchmarks (Google Benchmark, per operation):", ""]
        mw = max(len(n) for n, _, _ in bench.micro_rows)
        for n, t, e in bench.micro_rows:
            out.append(f"  {n.ljust(mw)}  {t:>12}  {e}")
    details = [f"- {r['figure']}: {r['detail']}" for r in rows if r["detail"]]
    if details:
        out += ["", "Details:"] + details
    return "\n".join(out)


FIGURES = ["writes", "idle", "latency", "paste", "show", "instructions", "logon", "many", "carrier", "micro"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--door", required=True, action="append",
                    help="path of velkdoor, or LABEL=PATH; repeat to measure several side by side")
    ap.add_argument("--micro", help="path of the kit micro-benchmark program")
    ap.add_argument("--only", action="append", choices=FIGURES, help="run only this figure (repeatable)")
    ap.add_argument("--quick", action="store_true", help="short idle spans and fewer keys (not the figures)")
    ap.add_argument("--idle-seconds", type=float, help="idle span at the menu (60)")
    ap.add_argument("--many-seconds", type=float, help="idle span of the many doors (30)")
    ap.add_argument("--doors", type=int, default=200)
    ap.add_argument("--keys", type=int, help="keys typed in the editor (6000)")
    # The reader shows no stored message larger than any save writes (about
    # 40.4 KiB): the largest it shows is the file figure's.
    ap.add_argument("--file-kib", type=int, default=40)
    ap.add_argument("--runs", type=int, help="shows of the file by each door and by the floor, in turn (40)")
    ap.add_argument("--load", type=int, default=6, help="busy processes for the loaded key-to-echo (6)")
    ap.add_argument("--cpus", help="CPUs (e.g. 3 or 2,3) that the door, cat and the load of the key-to-echo "
                                   "share (default: the last one this process may use)")
    ap.add_argument("--transport", action="append", choices=TRANSPORTS,
                    help="only this kind of line (repeatable; default both)")
    ap.add_argument("--micro-time", type=float, help="seconds per micro-benchmark (0.2)")
    ap.add_argument("--results", help="also write the table to this file")
    args = ap.parse_args()
    # The figures' own spans by default; --quick shortens what was not given.
    spans = {"idle_seconds": (60, 10), "many_seconds": (30, 10), "keys": (6000, 1200),
             "runs": (40, 10), "micro_time": (0.2, 0.05)}
    for name, (full, quick) in spans.items():
        if getattr(args, name) is None:
            setattr(args, name, quick if args.quick else full)
    figures = args.only or FIGURES
    args.doors_named = []
    for d in args.door:
        label, sep, path = d.partition("=")
        if not sep:
            label, path = os.path.basename(os.path.dirname(os.path.abspath(d))) or "door", d
        if not os.access(path, os.X_OK):
            raise SystemExit(f"no door program at {path}")
        args.doors_named.append((label, os.path.abspath(path)))
    if len({label for label, _ in args.doors_named}) != len(args.doors_named):
        raise SystemExit("each --door needs a label of its own (LABEL=PATH)")
    args.cpus = {int(c) for c in args.cpus.split(",")} if args.cpus else {quietest_cpu()}

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    bench = Bench(args)
    bench.micro_rows = []
    failed = []
    steps = {"writes": bench.writes_per_screen, "idle": bench.idle, "latency": bench.editor_latency,
             "paste": bench.paste_tail, "show": bench.show_file, "logon": bench.logon, "many": bench.many, "carrier": bench.carrier}
    transports = args.transport or list(TRANSPORTS)
    # Figures taken side by side (every door in the same minutes) and those
    # taken door after door.
    together = {"idle", "show"}

    def attempt(name, what, call):
        print(f"== {name} ({what})", flush=True)
        bench.load_at_start = os.getloadavg()[0]
        try:
            call()
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            failed.append(name)
            bench.row(f"{name} ({what})", "failed", "-", False, detail=str(e)[:300])
            CHILDREN.end_all()

    try:
        for name in figures:
            if name == "micro":
                if args.micro:
                    print("== kit micro-benchmarks", flush=True)
                    bench.micro()
                continue
            if name == "idle":
                attempt(name, ", ".join(TRANSPORT_NAMES[t] for t in transports), lambda: bench.idle(transports))
                continue
            if name == "instructions":
                for label, exe in bench.doors:
                    bench.use(label, exe)
                    attempt(name, "socketpair" + (f", {label}" if len(bench.doors) > 1 else ""),
                            bench.instructions)
                continue
            for transport in transports:
                if name in together:
                    attempt(name, TRANSPORT_NAMES[transport], lambda: steps[name](transport))
                    continue
                for label, exe in bench.doors:
                    bench.use(label, exe)
                    what = TRANSPORT_NAMES[transport] + (f", {label}" if len(bench.doors) > 1 else "")
                    attempt(name, what, lambda: steps[name](transport))
        if any(f in figures for f in ("writes", "idle", "latency", "show", "many")):
            bench.peak_rss()
    except KeyboardInterrupt:
        print("\ninterrupted; every process started here is ended", file=sys.stderr)
        cleanup()
        return 130
    finally:
        cleanup()
    load = os.getloadavg()
    doors = "; ".join(f"{label} = {path}" for label, path in bench.doors)
    title = (f"velkdoor figures on {machine()}" + (" (quick run: shortened spans)" if args.quick else "")
             + f"\n\nDoors: {doors}. Load average at the end {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f} "
             f"(1, 5, 15 min)")
    table = print_table(bench, title)
    print()
    print(table)
    if args.results:
        with open(args.results, "w") as f:
            f.write(table + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

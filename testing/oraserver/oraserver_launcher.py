#!/usr/bin/env python3
"""Runs a test program with native oraserver processes on call.

usage: oraserver_launcher.py ORASERVER WINE -- COMMAND [ARGS...]

The Windows test suites run under Wine, while the test server is a Linux
program. This launcher listens on a loopback port, names it to COMMAND in the
environment variable RENOVO_ORASERVER_LAUNCHER, runs COMMAND and exits with
its exit code. Each connection to the port asks for one server: the client
sends one line, the server's options separated by tab characters (Windows
paths among them, "C:/..." or "Z:/...", are turned into this system's
through the drives of WINEPREFIX, or by winepath run by WINE, the Wine
loader of the suite's tree), and gets back
one line, the port the server listens on, or "error: TEXT". While the
server runs, each "oraserver statement running" line it prints (a slow
statement has started: --report-running) reaches the client as a line
"running". The server runs until the client ends its side
of the connection; then the launcher answers "stopped" once the server has
stopped and closed its files (its process may still be ending) and closes
the connection.

Loading the server (a large, checked program) takes most of a second or more,
far longer than most tests; so the launcher keeps one server process loaded
ahead of the next request, waiting for its options on its standard input
(--options-from-stdin), and a request waits only for the server's start.
"""
import os
import re
import socket
import subprocess
import sys
import threading

WINDOWS_PATH = re.compile(r"^[A-Za-z]:[\\/]")


def native_path(wine, arg):
    if not WINDOWS_PATH.match(arg):
        return arg
    # The drive's link in the prefix answers at once where the folder exists
    # as written; winepath (a Wine process, seconds on a busy machine) is
    # asked otherwise, as it also matches names without regard to case.
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    drive = os.path.join(prefix, "dosdevices", arg[0].lower() + ":")
    rest = arg[3:].replace("\\", "/")
    path = os.path.join(os.path.realpath(drive), rest)
    if os.path.isdir(drive) and os.path.isdir(os.path.dirname(path)):
        return path
    out = subprocess.run([wine, "winepath", "-u", arg], capture_output=True, text=True,
                         check=True)
    return out.stdout.strip()


# The options of every server; the request's follow on its standard input.
SERVER_OPTIONS = ["--port", "0", "--watch-stdin", "--report-running", "--options-from-stdin"]


class Spares:
    """The server process loaded ahead of the next request."""

    def __init__(self, oraserver):
        self.oraserver = oraserver
        self.lock = threading.Lock()
        self.ready = None
        self.closed = False

    def start(self):
        return subprocess.Popen([self.oraserver] + SERVER_OPTIONS,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def fill(self):
        """Starts loading a server unless one is there."""
        with self.lock:
            if self.ready is None and not self.closed:
                self.ready = self.start()

    def take(self):
        """A loaded server for a request; the next one starts loading."""
        with self.lock:
            server, self.ready = self.ready, None
        self.fill()
        return server or self.start()

    def close(self):
        """Ends the waiting server: without options it ends at once."""
        with self.lock:
            self.closed = True
            server, self.ready = self.ready, None
        if server:
            end(server)


def end(server):
    server.stdin.close()
    try:
        server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


def report(server, conn, stopped):
    """Passes the server's "statement running" lines on; sets stopped once
    the server says it stopped, or its output ends."""
    try:
        for line in server.stdout:
            line = line.strip()
            if line == "oraserver statement running":
                try:
                    conn.sendall(b"running\n")
                except OSError:
                    pass
            elif line == "oraserver stopped":
                break
    finally:
        stopped.set()


def serve(conn, spares, wine, ending):
    with conn:
        reader = conn.makefile("r", encoding="utf-8", newline="\n")
        line = reader.readline().rstrip("\n")
        if not line:
            return
        try:
            args = [native_path(wine, a) for a in line.split("\t")]
            server = spares.take()
            server.stdin.write("\t".join(args) + "\n")
            server.stdin.flush()
        except (OSError, subprocess.CalledProcessError) as error:
            conn.sendall(("error: %s\n" % error).encode())
            return
        # The process ends on a thread of its own (its leak check takes a
        # while); main waits for these before the launcher exits.
        ender = threading.Thread(target=end, args=(server,))
        stopped = threading.Event()
        try:
            first = server.stdout.readline()
            match = re.search(r"listening on .*:(\d+)$", first.strip())
            if not match:
                conn.sendall(("error: oraserver said %r\n" % first).encode())
                return
            conn.sendall((match.group(1) + "\n").encode())
            threading.Thread(target=report, args=(server, conn, stopped), daemon=True).start()
            while conn.recv(4096):
                pass  # anything more is ignored; the end of it ends the server
        finally:
            ending.append(ender)
            ender.start()
        # Its "running" lines went before this; the files are free now, or
        # once a server that does not stop has been killed.
        if not stopped.wait(timeout=30):
            ender.join()
        conn.sendall(b"stopped\n")


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.stderr.write(__doc__)
        return 2
    oraserver, wine, command = sys.argv[1], sys.argv[2], sys.argv[4:]
    spares = Spares(oraserver)
    ending = []  # the threads that end the servers used
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept_loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn, spares, wine, ending), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    env = dict(os.environ, RENOVO_ORASERVER_LAUNCHER=str(listener.getsockname()[1]))
    spares.fill()  # loads while the suite starts
    result = subprocess.run(command, env=env)
    listener.close()
    spares.close()
    for ender in list(ending):
        ender.join()
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())

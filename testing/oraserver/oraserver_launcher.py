#!/usr/bin/env python3
"""Runs a test program with native oraserver processes on call.

usage: oraserver_launcher.py ORASERVER -- COMMAND [ARGS...]

The Windows test suites run under Wine, while the test server is a Linux
program. This launcher listens on a loopback port, names it to COMMAND in the
environment variable RENOVO_ORASERVER_LAUNCHER, runs COMMAND and exits with
its exit code. Each connection to the port asks for one server: the client
sends one line, the server's options separated by tab characters (Windows
paths among them, "C:/..." or "Z:/...", are turned into this system's by
winepath), and gets back one line, the port the server listens on, or
"error: TEXT". While the server runs, each "oraserver statement running"
line it prints (a slow statement has started: --report-running) reaches the
client as a line "running". The server runs until the client ends its side
of the connection; then the launcher answers "stopped" once the server has
exited (and so no longer holds the client's files) and closes the connection.
"""
import os
import re
import socket
import subprocess
import sys
import threading

WINDOWS_PATH = re.compile(r"^[A-Za-z]:[\\/]")


def native_path(arg):
    if not WINDOWS_PATH.match(arg):
        return arg
    out = subprocess.run(["winepath", "-u", arg], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def report(server, conn):
    """Passes the server's "statement running" lines on until it exits."""
    for line in server.stdout:
        if line.strip() == "oraserver statement running":
            try:
                conn.sendall(b"running\n")
            except OSError:
                return


def serve(conn, oraserver):
    reporter = None
    with conn:
        reader = conn.makefile("r", encoding="utf-8", newline="\n")
        line = reader.readline().rstrip("\n")
        if not line:
            return
        try:
            args = [native_path(a) for a in line.split("\t")]
            server = subprocess.Popen(
                [oraserver, "--port", "0", "--watch-stdin", "--report-running"] + args,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        except (OSError, subprocess.CalledProcessError) as error:
            conn.sendall(("error: %s\n" % error).encode())
            return
        try:
            first = server.stdout.readline()
            match = re.search(r"listening on .*:(\d+)$", first.strip())
            if not match:
                conn.sendall(("error: oraserver said %r\n" % first).encode())
                return
            conn.sendall((match.group(1) + "\n").encode())
            reporter = threading.Thread(target=report, args=(server, conn), daemon=True)
            reporter.start()
            while conn.recv(4096):
                pass  # anything more is ignored; the end of it ends the server
        finally:
            server.stdin.close()
            try:
                server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        if reporter:
            reporter.join()  # its last line goes before "stopped"
        conn.sendall(b"stopped\n")


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.stderr.write(__doc__)
        return 2
    oraserver, command = sys.argv[1], sys.argv[3:]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)

    def accept_loop():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn, oraserver), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    env = dict(os.environ, RENOVO_ORASERVER_LAUNCHER=str(listener.getsockname()[1]))
    result = subprocess.run(command, env=env)
    listener.close()
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())

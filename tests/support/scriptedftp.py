"""A scripted FTP server for the tests, on 127.0.0.1 only, for the behaviour of hostile or broken servers that a
real server will not show.

Usage: scriptedftp.py ROOT STATE_DIR USER PASSWORD

Listens on a free port of 127.0.0.1 and writes the port number into STATE_DIR/port once it listens. Passive
transfers only (EPSV and PASV). Every command it receives is appended to STATE_DIR/commands.log (the password
masked). Before each command it reads STATE_DIR/control.json, when present:
  {"size": false,                           SIZE is not implemented (502)
   "short": 2,                              the next 2 downloads send the first half of the file, then "226"
   "whole_first": 1,                        ... after the next 1 download, which is sent whole
   "trickle": {"RETR": [40, 1.0]},          on LIST, RETR or STOR the data connection moves 40 bytes every 1.0 s
                                            until the data is through; on DELE the reply is a "250-" line of 40
                                            bytes every 1.0 s that never ends
   "pass_reply": "530 No {password}."}      the reply to PASS, with the password given in place of {password}
"""
import os
import socket
import socketserver
import sys
import threading
import time

from ftpstate import State

ROOT, STATE_DIR, USER, PASSWORD = sys.argv[1:5]
STATE = State(STATE_DIR)
LOCK = threading.Lock()


def take_short():
    """True when this download is one of the short ones (the count goes down)."""
    with LOCK:
        control = STATE.read_control()
        left = control.get("short", 0)
        if left <= 0:
            return False
        if control.get("whole_first", 0) > 0:
            control["whole_first"] -= 1
            STATE.write_control(control)
            return False
        control["short"] = left - 1
        STATE.write_control(control)
        return True


def local_path(path):
    full = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
    return full if full == ROOT or full.startswith(ROOT + os.sep) else None


def list_lines(folder):
    lines = []
    for name in sorted(os.listdir(folder)):
        full = os.path.join(folder, name)
        kind = "d" if os.path.isdir(full) else "-"
        size = 0 if kind == "d" else os.path.getsize(full)
        lines.append("%srw-r--r-- 1 owner group %d Jan 01 12:00 %s" % (kind, size, name))
    return "".join(l + "\r\n" for l in lines).encode("latin-1")


class Handler(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write((text + "\r\n").encode("latin-1"))
        self.wfile.flush()

    def trickle_reply(self, size, seconds):
        while True:
            self.wfile.write(("250-" + "x" * max(size - 6, 1) + "\r\n").encode("latin-1"))
            self.wfile.flush()
            time.sleep(seconds)

    def handle(self):
        self.passive = None
        self.user = None
        self.reply("220 Scripted server ready.")
        while True:
            raw = self.rfile.readline()
            if not raw:
                return
            line = raw.decode("latin-1").rstrip("\r\n")
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            with LOCK:
                STATE.log_command(cmd, line)
            try:
                if not self.command(cmd, arg, STATE.read_control()):
                    return
            except (BrokenPipeError, ConnectionResetError):
                return

    def command(self, cmd, arg, control):
        trickle = control.get("trickle", {})
        if cmd == "USER":
            self.user = arg
            self.reply("331 Password required.")
        elif cmd == "PASS":
            if "pass_reply" in control:
                self.reply(control["pass_reply"].replace("{password}", arg))
            elif self.user == USER and arg == PASSWORD:
                self.reply("230 Logged in.")
            else:
                self.reply("530 Authentication failed.")
        elif cmd == "PWD":
            self.reply('257 "/" is the current directory.')
        elif cmd == "CWD":
            path = local_path(arg)
            self.reply("250 OK." if path and os.path.isdir(path) else "550 No such directory.")
        elif cmd == "TYPE":
            self.reply("200 Type set.")
        elif cmd in ("EPSV", "PASV"):
            if self.passive:
                self.passive.close()
            self.passive = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.passive.bind(("127.0.0.1", 0))
            self.passive.listen(1)
            port = self.passive.getsockname()[1]
            if cmd == "EPSV":
                self.reply("229 Entering extended passive mode (|||%d|)." % port)
            else:
                self.reply("227 Entering passive mode (127,0,0,1,%d,%d)." % (port >> 8, port & 255))
        elif cmd == "SIZE":
            path = local_path(arg)
            if not control.get("size", True):
                self.reply("502 Command not implemented.")
            elif path and os.path.isfile(path):
                self.reply("213 %d" % os.path.getsize(path))
            else:
                self.reply("550 No such file.")
        elif cmd in ("LIST", "RETR"):
            path = local_path(arg.split(" ")[-1] if cmd == "LIST" and arg.startswith("-") else arg)
            if cmd == "LIST":
                data = list_lines(path) if path and os.path.isdir(path) else None
            else:
                data = open(path, "rb").read() if path and os.path.isfile(path) else None
            if data is None:
                self.reply("550 No such file or directory.")
                return True
            if cmd == "RETR" and take_short():
                data = data[: len(data) // 2]
            self.send_data(data, trickle.get(cmd))
        elif cmd == "STOR":
            self.receive_data(local_path(arg), trickle.get(cmd))
        elif cmd == "DELE":
            path = local_path(arg)
            if cmd in trickle:
                self.trickle_reply(*trickle[cmd])
            if path and os.path.isfile(path):
                os.remove(path)
                self.reply("250 Deleted.")
            else:
                self.reply("550 No such file.")
        elif cmd == "RNFR":
            self.rename_from = local_path(arg)
            exists = self.rename_from and os.path.exists(self.rename_from)
            self.reply("350 Ready for RNTO." if exists else "550 No such file.")
        elif cmd == "RNTO":
            source, self.rename_from, path = getattr(self, "rename_from", None), None, local_path(arg)
            if source and path and os.path.exists(source):
                os.replace(source, path)   # as most servers do: a file of the new name is replaced
                self.reply("250 Renamed.")
            else:
                self.reply("503 RNFR first.")
        elif cmd == "QUIT":
            self.reply("221 Bye.")
            return False
        else:
            self.reply("502 Command not implemented.")
        return True

    def data_connection(self):
        if not self.passive:
            self.reply("425 Use EPSV or PASV first.")
            return None
        self.reply("150 Opening data connection.")
        self.passive.settimeout(30)
        conn, _ = self.passive.accept()
        self.passive.close()
        self.passive = None
        return conn

    def send_data(self, data, trickle):
        conn = self.data_connection()
        if conn is None:
            return
        with conn:
            size, seconds = trickle if trickle else (len(data), 0)
            for at in range(0, len(data), max(size, 1)):
                if at:
                    time.sleep(seconds)
                conn.sendall(data[at:at + size])
        self.reply("226 Transfer complete.")

    def receive_data(self, path, trickle):
        conn = self.data_connection()
        if conn is None:
            return
        received = b""
        with conn:
            if trickle:
                size, seconds = trickle
                while True:   # reads a little now and then: the client's sends soon wait
                    if not conn.recv(size):
                        break
                    time.sleep(seconds)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                received += chunk
        if path:
            with open(path, "wb") as f:
                f.write(received)
        self.reply("226 Transfer complete.")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    STATE.announce_port(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()

"""A small FTP server for the tests, on 127.0.0.1 only.

Usage: ftpserver.py ROOT STATE_DIR USER PASSWORD

Listens on a free port of 127.0.0.1 and writes the port number into STATE_DIR/port once it listens. Every command
it receives is appended to STATE_DIR/commands.log (the password masked). Before each command it reads
STATE_DIR/control.json, when present:
  {"fail": {"RETR": 2, "STOR": 1},        refuse the next n commands of that name (451, transfer refused)
   "fail_reply": {"LIST": "450 No."},      ... with this reply in place of the 451
   "listing": {"/raw": ["line", ...]},     answer a LIST of that folder with these lines as they stand
   "append_after_retr": {"nth": 2, "data": "..."},
                                           right after the nth download from then on (before the next command
                                           is read), append the data to the file sent, as a game server that
                                           holds its log open writes on
   "lose_reply": {"RNTO": 1},              do the next n commands of that name, then drop the connection before
                                           the reply (RNTO only)
   "drop": {"MLSD": 1},                    drop the connection at the next n commands of that name, unanswered
   "leave_out": {"index.html": 1}}         the next n listings (LIST, MLSD) leave out the file of that name, as a
                                           listing cut short does
A text-mode upload is stored as it came over the wire (CR LF kept), as a server on Windows keeps it.
"""
import sys

from ftpstate import State
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

ROOT, STATE_DIR, USER, PASSWORD = sys.argv[1:5]
STATE = State(STATE_DIR)


class KeepCrLf(DTPHandler):
    def _posix_ascii_data_wrapper(self, chunk):
        return chunk


class TestHandler(FTPHandler):
    dtp_handler = KeepCrLf

    def pre_process_command(self, line, cmd, arg):
        STATE.log_command(cmd, line)
        control = STATE.read_control()
        if self.count_down(control, "drop", cmd):
            self.close()
            return
        left = control.get("fail", {}).get(cmd, 0)
        if left > 0:
            control["fail"][cmd] = left - 1
            STATE.write_control(control)
            self.respond(control.get("fail_reply", {}).get(cmd, "451 Injected failure of %s." % cmd))
            return
        FTPHandler.pre_process_command(self, line, cmd, arg)

    @staticmethod
    def count_down(control, key, name):
        """True when the control's count for the name is above 0; it goes down by one."""
        left = control.get(key, {}).get(name, 0)
        if left <= 0:
            return False
        control[key][name] = left - 1
        STATE.write_control(control)
        return True

    def left_out(self):
        """The names this listing leaves out."""
        control = STATE.read_control()
        return {name for name in list(control.get("leave_out", {})) if self.count_down(control, "leave_out", name)}

    def on_file_sent(self, file):
        control = STATE.read_control()
        append = control.get("append_after_retr")
        if not append:
            return
        append["sent"] = append.get("sent", 0) + 1
        if append["sent"] == append["nth"]:
            with open(file, "ab") as f:
                f.write(append["data"].encode("latin-1"))
        STATE.write_control(control)

    def ftp_RNTO(self, path):
        control = STATE.read_control()
        left = control.get("lose_reply", {}).get("RNTO", 0)
        if left <= 0 or not self._rnfr:
            return FTPHandler.ftp_RNTO(self, path)
        control["lose_reply"]["RNTO"] = left - 1
        STATE.write_control(control)
        source, self._rnfr = self._rnfr, None
        self.run_as_current_user(self.fs.rename, source, path)
        self.close()

    def ftp_LIST(self, path):
        raw = STATE.read_control().get("listing", {}).get(self.fs.fs2ftp(path))
        if raw is None:
            return self.list_leaving_out(path, "LIST", self.fs.format_list)
        data = "".join(l + "\r\n" for l in raw).encode("latin-1")
        self.push_dtp_data(data, cmd="LIST")
        return path

    def ftp_MLSD(self, path):
        perms = self.authorizer.get_perms(self.username)
        return self.list_leaving_out(path, "MLSD",
                                     lambda p, names: self.fs.format_mlsx(p, names, perms, self._current_facts))

    def list_leaving_out(self, path, cmd, form):
        """The server's own listing of a folder, without the names left out for now."""
        left_out = self.left_out() if self.fs.isdir(path) else set()
        if not left_out:
            return getattr(FTPHandler, "ftp_" + cmd)(self, path)
        names = sorted(n for n in self.run_as_current_user(self.fs.listdir, path) if n not in left_out)
        self.push_dtp_data(b"".join(form(path, names)), cmd=cmd)
        return path


def main():
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, ROOT, perm="elradfmwMT")
    TestHandler.authorizer = authorizer
    TestHandler.passive_ports = None
    TestHandler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), TestHandler)
    STATE.announce_port(server.socket.getsockname()[1])
    server.serve_forever()


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    main()

"""The state folder that the tests' FTP servers share with the test program: the port file, the log of the commands
received and the control file the test writes (see ftpserver.py and scriptedftp.py)."""
import json
import os


class State:
    def __init__(self, folder):
        self.folder = folder
        self.control = os.path.join(folder, "control.json")
        self.commands = os.path.join(folder, "commands.log")

    def read_control(self):
        try:
            with open(self.control) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def write_control(self, control):
        tmp = self.control + ".tmp"
        with open(tmp, "w") as f:
            json.dump(control, f)
        os.replace(tmp, self.control)

    def log_command(self, cmd, line):
        """Appends a command to the log, the password masked."""
        with open(self.commands, "a") as f:
            f.write(("PASS ******" if cmd == "PASS" else line) + "\n")

    def announce_port(self, port):
        """Writes the port file once the server listens: the test waits for it."""
        tmp = os.path.join(self.folder, "port.tmp")
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, os.path.join(self.folder, "port"))

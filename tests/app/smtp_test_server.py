#!/usr/bin/env python3
"""A small SMTP server on 127.0.0.1 for the mail tests.

    smtp_test_server.py MODE FOLDER

Makes a self-signed certificate for 127.0.0.1 in FOLDER (cert.pem, key.pem)
with the openssl command, listens on a free port and prints "PORT n".
Every line a client sends is appended to FOLDER/transcript.txt, prefixed
"P " while the connection is plain and "T " once it is TLS; an AUTH is
written decoded ("AUTH user password"), a mail's text as "DATA-LINE ...".

MODE: accept, refuse-rcpt (550 on RCPT), refuse-data (554 after the text),
silent (accepts the connection and never answers), no-starttls (offers no
STARTTLS), smtps (TLS from the first byte).

The server ends after 60 s whatever happens, so a test can never hang on it.
"""
import base64
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading

mode, folder = sys.argv[1], sys.argv[2]
signal.signal(signal.SIGALRM, lambda *_: os._exit(3))
signal.alarm(60)

cert = os.path.join(folder, "cert.pem")
key = os.path.join(folder, "key.pem")
transcript = os.path.join(folder, "transcript.txt")
subprocess.run(
    ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
     "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
     "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
    check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)


def record(line):
    with open(transcript, "a", encoding="utf-8", errors="replace") as f:
        f.write(line + "\n")


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.tls = False
        self.buf = b""

    def send(self, text):
        self.sock.sendall((text + "\r\n").encode())

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(4096)
            if not data:
                return None
            self.buf += data
        raw, self.buf = self.buf.split(b"\n", 1)
        return raw.rstrip(b"\r").decode("utf-8", "replace")

    def mark(self):
        return "T " if self.tls else "P "


def serve(sock):
    sock.settimeout(20)
    c = Conn(sock)
    if mode == "silent":
        try:
            while sock.recv(4096):
                pass
        except OSError:
            pass
        return
    if mode == "smtps":
        c.sock = context.wrap_socket(sock, server_side=True)
        c.tls = True
    c.send("220 test ESMTP ready")
    while True:
        line = c.line()
        if line is None:
            return
        verb = line.split(" ", 1)[0].upper()
        if verb == "AUTH":
            parts = line.split(" ")
            payload = parts[2] if len(parts) > 2 else None
            if payload is None:
                c.send("334 ")
                payload = c.line() or ""
            fields = base64.b64decode(payload).split(b"\0")
            record(c.mark() + "AUTH " + fields[1].decode() + " " + fields[2].decode())
            c.send("235 2.7.0 Authentication successful")
            continue
        record(c.mark() + line)
        if verb in ("EHLO", "HELO"):
            ext = ["test"]
            if not c.tls and mode != "no-starttls":
                ext.append("STARTTLS")
            if c.tls:
                ext.append("AUTH PLAIN")
            for e in ext[:-1]:
                c.send("250-" + e)
            c.send("250 " + ext[-1])
        elif verb == "STARTTLS" and not c.tls and mode != "no-starttls":
            c.send("220 2.0.0 go ahead")
            c.sock = context.wrap_socket(c.sock, server_side=True)
            c.tls = True
            c.buf = b""
        elif verb == "MAIL":
            c.send("250 2.1.0 Ok")
        elif verb == "RCPT":
            if mode == "refuse-rcpt":
                c.send("550 5.1.1 Mailbox unavailable")
            else:
                c.send("250 2.1.5 Ok")
        elif verb == "DATA":
            c.send("354 End data with <CR><LF>.<CR><LF>")
            while True:
                data = c.line()
                if data is None:
                    return
                if data == ".":
                    break
                record(c.mark() + "DATA-LINE " + data)
            if mode == "refuse-data":
                c.send("554 5.6.0 Message refused")
            else:
                c.send("250 2.0.0 Ok: queued")
        elif verb == "QUIT":
            c.send("221 2.0.0 Bye")
            return
        elif verb == "RSET" or verb == "NOOP":
            c.send("250 2.0.0 Ok")
        else:
            c.send("502 5.5.2 Command not recognized")


def handle(sock):
    try:
        serve(sock)
    except (OSError, ssl.SSLError, ValueError, IndexError):
        pass
    finally:
        try:
            sock.close()
        except OSError:
            pass


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print("PORT %d" % listener.getsockname()[1], flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=handle, args=(conn,), daemon=True).start()

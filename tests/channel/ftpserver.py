#!/usr/bin/python3
# A pyftpdlib server for the FTP window's tests: one account with write access to a
# folder, on a free loopback port which it prints first; --rate limits the data
# connection's speed in bytes per second so a transfer can be cancelled half-way.
# --cert (a PEM file holding the certificate and its key) offers TLS (AUTH TLS; needs
# python3-openssl), on the data connection too (PROT P). Every command received is printed as "CMD <name>" (never its
# argument), so a test can see whether USER or PASS ever went out.
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--rate", type=int, default=0)
parser.add_argument("--cert", default="")
args = parser.parse_args()

if args.cert:
    from pyftpdlib.handlers import TLS_FTPHandler as Base
else:
    Base = FTPHandler


class Handler(Base):
    def pre_process_command(self, line, cmd, arg):
        print("CMD " + cmd, flush=True)
        return super().pre_process_command(line, cmd, arg)


authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.dir, perm="elradfmwMT")
Handler.authorizer = authorizer
if args.cert:
    Handler.certfile = args.cert
    # The data connection's TLS resumes the control connection's session, as libcurl
    # (and vsftpd, by default) want; pyOpenSSL refuses that without a session id context.
    Handler.get_ssl_context().set_session_id(b"vanto-test")
if args.rate:
    dtp = ThrottledDTPHandler
    dtp.read_limit = args.rate
    dtp.write_limit = args.rate
    Handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()

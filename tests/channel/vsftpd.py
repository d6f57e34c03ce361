#!/usr/bin/python3
# Debian's vsftpd for the FTP window's TLS tests, behind a relay that records the wire.
# vsftpd listens on 127.0.0.2 as the user who starts it (no root needed), offers TLS with
# the given certificate, and refuses logins and data connections without TLS
# (force_*_data_ssl, force_*_logins_ssl; --tls-optional allows them); anonymous uploads
# go to DIR. A relay
# on 127.0.0.1 forwards the control port and the passive data ports, so the console
# reaches every connection through it, and appends every byte it carries, in either
# direction, to --capture. Printed first: the control port on 127.0.0.1. vsftpd's own
# log (the commands it received) goes to --log.
import argparse
import os
import socket
import subprocess
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--capture", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--vsftpd", default="/usr/sbin/vsftpd")
parser.add_argument("--tls-optional", action="store_true",
                    help="TLS offered, but logins and data without it allowed")
args = parser.parse_args()

INNER = "127.0.0.2"
OUTER = "127.0.0.1"
capture_lock = threading.Lock()
capture = open(args.capture, "ab", buffering=0)


def free_ports(count):
    # count consecutive ports free on both addresses
    for _ in range(200):
        probe = socket.socket()
        probe.bind((OUTER, 0))
        base = probe.getsockname()[1]
        probe.close()
        if base + count > 65535:
            continue
        held = []
        try:
            for p in range(base, base + count):
                for host in (OUTER, INNER):
                    s = socket.socket()
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    s.bind((host, p))
                    held.append(s)
        except OSError:
            continue
        finally:
            for s in held:
                s.close()
        return list(range(base, base + count))
    sys.exit("no free ports")


def pump(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            with capture_lock:
                capture.write(data)
            dst.sendall(data)
    except OSError:
        pass
    # A half close passes on as a half close: the other direction may still carry the
    # peer's last words (a TLS close alert, the server's reply).
    try:
        dst.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def listen(port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((OUTER, port))
    listener.listen(8)
    return listener


def relay(listener, port):
    while True:
        client, _ = listener.accept()
        try:
            server = socket.create_connection((INNER, port))
        except OSError:
            client.close()
            continue
        threading.Thread(target=pump, args=(client, server), daemon=True).start()
        threading.Thread(target=pump, args=(server, client), daemon=True).start()


ports = free_ports(5)
control, passive = ports[0], ports[1:]
empty = os.path.join(os.path.dirname(args.capture), "vsftpd-empty")
os.makedirs(empty, exist_ok=True)
conf = os.path.join(os.path.dirname(args.capture), "vsftpd.conf")
force = "NO" if args.tls_optional else "YES"
with open(conf, "w") as f:
    f.write(f"""listen=YES
listen_address={INNER}
listen_port={control}
background=NO
run_as_launching_user=YES
anonymous_enable=YES
local_enable=NO
no_anon_password=YES
anon_root={args.dir}
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl={force}
force_anon_data_ssl={force}
force_local_logins_ssl={force}
force_local_data_ssl={force}
ssl_ciphers=HIGH
rsa_cert_file={args.cert}
rsa_private_key_file={args.key}
pasv_enable=YES
pasv_min_port={passive[0]}
pasv_max_port={passive[-1]}
port_enable=YES
secure_chroot_dir={empty}
seccomp_sandbox=NO
log_ftp_protocol=YES
xferlog_enable=YES
vsftpd_log_file={args.log}
""")
for p in ports:
    threading.Thread(target=relay, args=(listen(p), p), daemon=True).start()
def die_with_parent():
    # vsftpd ends with this script, however the test ends it (SIGKILL included).
    import ctypes
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL


server = subprocess.Popen([args.vsftpd, conf], preexec_fn=die_with_parent)
# The port is told once vsftpd answers on it.
for _ in range(200):
    try:
        probe = socket.create_connection((INNER, control), timeout=5)
        probe.recv(100)
        probe.close()
        break
    except OSError:
        if server.poll() is not None:
            sys.exit("vsftpd ended")
        time.sleep(0.05)
print(control, flush=True)
try:
    server.wait()
finally:
    server.kill()

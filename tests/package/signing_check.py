#!/usr/bin/python3
"""make package with a certificate, in a scratch build of its own (the main build's packages stay untouched): a
throwaway self-signed code-signing certificate (openssl), its password in a file only, and an RFC 3161 time-stamp
server of the test's own on this machine (openssl ts behind a local HTTP port). Then Kelvane.exe in the ZIP and
both MSIs carry a valid Authenticode signature by that certificate (osslsigncode verify: the subject and serial it
names, SHA-256) with a timestamp of that server, the MSIs carry the signed Kelvane.exe, the winget manifest names
the signed files' hashes, the password appears in no output, and one byte changed afterwards breaks each signature.

signing_check.py <source folder> <scratch folder> <toolchain file> <version>
"""
import http.server
import pathlib
import re
import secrets
import shutil
import subprocess
import sys
import threading
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import secret_scan  # noqa: E402

failures = []
# Where the scratch build says its MSIs are published (with a slash at the end, as a user may write it).
URL_BASE = "https://downloads.example.org/kelvane"


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **options)


def step(command, output):
    result = run(command)
    output.append(result.stdout + result.stderr)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(map(str, command))}\n{result.stdout}{result.stderr}")


def verify(path, ca, tsa_ca):
    result = run(["osslsigncode", "verify", "-CAfile", str(ca), "-TSA-CAfile", str(tsa_ca), "-in", str(path)])
    return result.returncode, result.stdout + result.stderr


TSA_CONFIG = """[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = {folder}/serial.txt
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def start_time_stamp_server(folder, output):
    """An RFC 3161 server on a free local port: each POSTed query is answered by openssl ts -reply. Answers its
    URL and the list of the queries it answered."""
    folder.mkdir()
    step(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "tsa.key", "-out",
          folder / "tsa.crt", "-days", "2", "-subj", "/CN=Kelvane test time-stamp server", "-addext",
          "extendedKeyUsage=critical,timeStamping", "-addext", "keyUsage=critical,digitalSignature"], output)
    (folder / "serial.txt").write_text("01\n")
    (folder / "tsa.cnf").write_text(TSA_CONFIG.format(folder=folder))
    answered = []
    # The build signs the two MSIs at once, so queries arrive together: one at a time, each in a file of its own
    # (named by the count of those answered, two queries at once wrote the same file, and one MSI got the other's
    # time-stamp), and openssl ts keeps its serial number in one file.
    one_at_a_time = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers["Content-Length"]))
            with one_at_a_time:
                query = folder / f"query-{len(answered)}.tsq"
                query.write_bytes(body)
                reply = run(["openssl", "ts", "-reply", "-config", folder / "tsa.cnf", "-queryfile", query, "-inkey",
                             folder / "tsa.key", "-signer", folder / "tsa.crt", "-out", query.with_suffix(".tsr")])
                if reply.returncode != 0:
                    self.send_error(500, reply.stderr)
                    return
                data = query.with_suffix(".tsr").read_bytes()
                answered.append(query)
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/", answered


def flipped(path, marker, folder):
    """A copy of path with one byte changed, inside the first occurrence of marker (signed content)."""
    data = bytearray(path.read_bytes())
    at = data.find(marker)
    if at < 0:
        sys.exit(f"{path} holds no {marker!r}")
    data[at] ^= 0x20
    copy = folder / ("changed-" + path.name)
    copy.write_bytes(bytes(data))
    return copy


def clear_scratch(scratch, build):
    """Everything of an earlier run goes but the build's compiled objects: its keys, server and unpacked files, and
    in the build every linked program, every MSI and the packages, so this run links, signs and packs afresh and a
    signature from an earlier run can never pass for this one."""
    if scratch.exists():
        for entry in scratch.iterdir():
            if entry != build:
                shutil.rmtree(entry) if entry.is_dir() else entry.unlink()
    if build.exists():
        shutil.rmtree(build / "packages", ignore_errors=True)
        for path in list(build.rglob("*")):
            if path.is_file() and path.suffix.lower() in (".exe", ".msi", ".signed"):
                path.unlink()


def main(source, scratch, toolchain, version):
    source, scratch = pathlib.Path(source), pathlib.Path(scratch)
    build = scratch / "build"
    clear_scratch(scratch, build)
    keys = scratch / "keys"
    keys.mkdir(parents=True)
    password = secrets.token_hex(16)
    password_file = keys / "password.txt"
    password_file.write_text(password + "\n")
    password_file.chmod(0o600)
    subject = f"/CN=Kelvane test signer {secrets.token_hex(4)}/O=Tavemor"
    output = []
    step(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keys / "key.pem", "-out",
          keys / "cert.pem", "-days", "2", "-subj", subject, "-addext", "extendedKeyUsage=codeSigning",
          "-addext", "keyUsage=digitalSignature"], output)
    step(["openssl", "pkcs12", "-export", "-inkey", keys / "key.pem", "-in", keys / "cert.pem", "-out",
          keys / "signer.p12", "-passout", f"file:{password_file}"], output)
    serial = run(["openssl", "x509", "-in", keys / "cert.pem", "-noout", "-serial"]).stdout.strip().split("=")[1]

    server, time_stamp_url, answered = start_time_stamp_server(scratch / "tsa", output)

    step(["cmake", "-S", source, "-B", build, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", "-DCMAKE_BUILD_TYPE=Release",
          "-DBUILD_TESTING=OFF", f"-DKELVANE_SIGN_PKCS12={keys / 'signer.p12'}",
          f"-DKELVANE_SIGN_PASSWORD_FILE={password_file}", f"-DKELVANE_SIGN_TIMESTAMP_URL={time_stamp_url}",
          f"-DKELVANE_INSTALLER_URL_BASE={URL_BASE}/"], output)
    check("signed: Kelvane.exe and both MSIs" in output[-1] and "unsigned" not in output[-1],
          "configure says the packages are signed")
    step(["cmake", "--build", build, "-j", "4", "--target", "Kelvane", "kelvane_winget"], output)
    step(["cpack", "--config", build / "CPackConfig.cmake", "-B", build / "packages"], output)
    server.shutdown()
    check(all(password not in text for text in output), "the password appears in no output")
    # The scan finds the password where it is (its own file), and nowhere in the build: not in a rule that would
    # hand it to osslsigncode on a command line, not in a cache or a log.
    check(secret_scan.files_holding(password, keys) == [password_file], "the scan finds the password in its file")
    holding = secret_scan.files_holding(password, build)
    check(not holding, "the password is in no file of the build tree" + "".join(f"\n  {p}" for p in holding))
    check(len(answered) == 3, f"the time-stamp server was asked once per signed file ({len(answered)} times)")

    packages = build / "packages"
    unpacked = scratch / "unpacked"
    with zipfile.ZipFile(packages / f"Kelvane-{version}-win32.zip") as archive:
        archive.extractall(unpacked / "zip")
    exe = unpacked / "zip" / f"Kelvane-{version}-win32" / "Kelvane.exe"
    signed = {"ZIP's Kelvane.exe": (exe, b"This program cannot be run in DOS mode")}
    for scope in ("machine", "user"):
        msi = packages / f"Kelvane-{version}-{scope}.msi"
        signed[msi.name] = (msi, b"A newer version of Kelvane is already installed.")
        step(["msiextract", "-C", unpacked / scope, msi], output)
        inner = list((unpacked / scope).rglob("Kelvane.exe"))
        check(len(inner) == 1 and inner[0].read_bytes() == exe.read_bytes(), f"{msi.name} carries the signed exe")

    tsa_ca = scratch / "tsa" / "tsa.crt"
    for name, (path, marker) in signed.items():
        rc, text = verify(path, keys / "cert.pem", tsa_ca)
        check(rc == 0 and "Signature verification: ok" in text, f"{name}: a valid signature")
        check(f"Subject: {subject}" in text and f"Serial : {serial}" in text, f"{name}: by the test certificate")
        check(re.search(r"Message digest algorithm *: SHA256", text) is not None, f"{name}: a SHA-256 digest")
        check("Timestamp Server Signature verification: ok" in text and
              "Issuer: /CN=Kelvane test time-stamp server" in text, f"{name}: timestamped by the given server")
        rc, text = verify(flipped(path, marker, scratch), keys / "cert.pem", tsa_ca)
        check(rc != 0 and "Signature verification: ok" not in text, f"{name}: one changed byte breaks it")

    winget = run([sys.executable, pathlib.Path(__file__).resolve().parent / "winget_check.py",
                  packages / "winget" / "manifests" / "t" / "Tavemor" / "Kelvane" / version, packages, version,
                  URL_BASE])
    check(winget.returncode == 0, "the winget manifest names the signed MSIs\n" + winget.stdout)
    if not failures:
        # The build stays for the next run's objects; the keys and the rest go.
        clear_scratch(scratch, build)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

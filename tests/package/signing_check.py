#!/usr/bin/python3
"""make package with a certificate, in a scratch build of its own (the main build's packages stay untouched): a
throwaway self-signed code-signing certificate (openssl) in a folder whose name holds a space, its password as the
first line of a file whose second line is a comment, and an RFC 3161 time-stamp server of the test's own on this
machine (openssl ts behind a local HTTP port). Then Kelvane.exe in the ZIP and both MSIs carry a valid Authenticode
signature by that certificate (osslsigncode verify: the subject and serial it names, SHA-256) with a timestamp of
that server, the MSIs carry the signed Kelvane.exe, the winget manifest names the signed files' hashes, the
password appears in no output, and one byte changed afterwards breaks each signature.

Then each wrong setting (an expired certificate, one not yet valid, one not for code signing, a wrong password, a
time-stamp server that fails part way, a mistyped password file) fails make package with its one clear line, says
"signed" nowhere, leaves the packages of the good run as they were and no copy of the password; a plain make build
passes after it, and a package with the default addresses says so.

signing_check.py <source folder> <scratch folder> <toolchain file> <version>
"""
import hashlib
import http.server
import os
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
# The scratch build's release home, whose releases/download/v<version> holds the MSIs (given with a slash at the
# end, as a user may write it).
RELEASE_URL = "https://downloads.example.org/kelvane"


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **options)


def make(source, build, *arguments):
    """make in the source folder for the scratch build, out of reach of any make that runs this test."""
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    result = run(["make", "-C", str(source), f"BUILD={build}", "JOBS=4", *arguments], env=env)
    return result.returncode, result.stdout + result.stderr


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
    """An RFC 3161 server on a free local port: each POSTed query is answered by openssl ts -reply, until the
    number in the list refuse_after (when set) are answered. Answers its URL, the list of the queries it answered
    and refuse_after."""
    folder.mkdir()
    step(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "tsa.key", "-out",
          folder / "tsa.crt", "-days", "2", "-subj", "/CN=Kelvane test time-stamp server", "-addext",
          "extendedKeyUsage=critical,timeStamping", "-addext", "keyUsage=critical,digitalSignature"], output)
    (folder / "serial.txt").write_text("01\n")
    (folder / "tsa.cnf").write_text(TSA_CONFIG.format(folder=folder))
    answered = []
    refuse_after = []
    # The build signs the two MSIs at once, so queries arrive together: one at a time, each in a file of its own
    # (named by the count of those answered, two queries at once wrote the same file, and one MSI got the other's
    # time-stamp), and openssl ts keeps its serial number in one file.
    one_at_a_time = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers["Content-Length"]))
            with one_at_a_time:
                if refuse_after and len(answered) >= refuse_after[0]:
                    self.send_error(503, "refused by the test")
                    return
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
    return server, f"http://127.0.0.1:{server.server_address[1]}/", answered, refuse_after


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


CA_CONFIG = """[ ca ]
default_ca = test
[ test ]
dir = {folder}
database = {folder}/index.txt
serial = {folder}/serial
new_certs_dir = {folder}
default_md = sha256
policy = any
unique_subject = no
[ any ]
commonName = supplied
organizationName = optional
[ codesign ]
extendedKeyUsage = codeSigning
keyUsage = digitalSignature
[ serverauth ]
extendedKeyUsage = serverAuth
keyUsage = digitalSignature
"""


def certificate(keys, name, subject, password_file, output, start=None, end=None, usage="codesign"):
    """A self-signed certificate and its key in keys/<name>.p12 (its password the first line of password_file),
    valid from start to end (openssl ca's dates, YYYYMMDDHHMMSSZ; default: from now for two days), with the
    extended key usage of the CA_CONFIG section usage. Answers the .p12 and the certificate's PEM file."""
    (keys / "ca.cnf").write_text(CA_CONFIG.format(folder=keys))
    (keys / "index.txt").touch()
    if not (keys / "serial").exists():
        (keys / "serial").write_text("1000\n")
    key, request, cert = keys / f"{name}.key", keys / f"{name}.csr", keys / f"{name}.pem"
    step(["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request, "-subj",
          subject], output)
    dates = ["-startdate", start, "-enddate", end] if start else ["-days", "2"]
    step(["openssl", "ca", "-batch", "-config", keys / "ca.cnf", "-selfsign", "-keyfile", key, "-in", request,
          "-extensions", usage, "-notext", "-out", cert, *dates], output)
    p12 = keys / f"{name}.p12"
    first_line = keys / "first-line.txt"
    first_line.write_text(password_file.read_text().splitlines()[0] + "\n")
    step(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12, "-passout",
          f"file:{first_line}"], output)
    first_line.unlink()
    return p12, cert


def snapshot(folder):
    """Every file below folder with its SHA-256."""
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def holds(folder, secret):
    """The files below folder that hold the secret's bytes."""
    data = secret.encode()
    return [str(p) for p in folder.rglob("*") if p.is_file() and data in p.read_bytes()]


def main(source, scratch, toolchain, version):
    source, scratch = pathlib.Path(source), pathlib.Path(scratch)
    build = scratch / "build"
    clear_scratch(scratch, build)
    keys = scratch / "key folder"
    keys.mkdir(parents=True)
    password = secrets.token_hex(16)
    # The first line is the password; the second, a comment, is not.
    password_file = keys / "pass word.txt"
    password_file.write_text(password + "\n# the code-signing key of the test, thrown away after it\n")
    password_file.chmod(0o600)
    subject = f"/CN=Kelvane test signer {secrets.token_hex(4)}/O=Tavemor"
    output = []
    signer, cert = certificate(keys, "good cert", subject, password_file, output)
    serial = run(["openssl", "x509", "-in", cert, "-noout", "-serial"]).stdout.strip().split("=")[1]

    server, time_stamp_url, answered, refuse_after = start_time_stamp_server(scratch / "tsa", output)

    # The scratch build without its tests, so that make package builds the program alone.
    step(["cmake", "-S", source, "-B", build, f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", "-DCMAKE_BUILD_TYPE=Release",
          "-DBUILD_TESTING=OFF", f"-DKELVANE_RELEASE_URL={RELEASE_URL}/"], output)
    rc, text = make(source, build, f"SIGN_PKCS12={signer}", f"SIGN_PASSWORD_FILE={password_file}",
                    f"SIGN_TIMESTAMP_URL={time_stamp_url}", "package")
    output.append(text)
    if rc != 0:
        sys.exit(f"make package with the good certificate failed ({rc}):\n{text}")
    check(f"signed: Kelvane.exe and both MSIs, with {signer}" in text and "unsigned" not in text,
          "make package says the packages are signed, with the certificate's path, spaces and all")
    check("addresses:" not in text, "no word of default addresses when KELVANE_RELEASE_URL is set")
    check(all(password not in out for out in output), "the password appears in no output")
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
        rc, text = verify(path, cert, tsa_ca)
        check(rc == 0 and "Signature verification: ok" in text, f"{name}: a valid signature")
        check(f"Subject: {subject}" in text and f"Serial : {serial}" in text, f"{name}: by the test certificate")
        check(re.search(r"Message digest algorithm *: SHA256", text) is not None, f"{name}: a SHA-256 digest")
        check("Timestamp Server Signature verification: ok" in text and
              "Issuer: /CN=Kelvane test time-stamp server" in text, f"{name}: timestamped by the given server")
        rc, text = verify(flipped(path, marker, scratch), cert, tsa_ca)
        check(rc != 0 and "Signature verification: ok" not in text, f"{name}: one changed byte breaks it")

    winget = run([sys.executable, pathlib.Path(__file__).resolve().parent / "winget_check.py",
                  packages / "winget" / "manifests" / "t" / "Tavemor" / "Kelvane" / version, packages, version,
                  RELEASE_URL])
    check(winget.returncode == 0, "the winget manifest names the signed MSIs\n" + winget.stdout)

    # Each wrong setting: one clear line, no "signed", the good run's packages as they were, no password's copy.
    good = snapshot(packages)
    wrong_password = keys / "wrong password.txt"
    wrong_password.write_text("not-" + password + "\n")
    expired, _ = certificate(keys, "expired", "/CN=Kelvane expired signer", password_file, output,
                             "20200101000000Z", "20200102000000Z")
    early, _ = certificate(keys, "not yet valid", "/CN=Kelvane early signer", password_file, output,
                           "20990101000000Z", "20990102000000Z")
    server_only, _ = certificate(keys, "server only", "/CN=Kelvane server", password_file, output,
                                 usage="serverauth")
    mistyped = keys / "pass-word.txt"
    cases = [
        ("an expired certificate", [f"SIGN_PKCS12={expired}"],
         f'make package: KELVANE_SIGN_PKCS12: the certificate in "{expired}" expired on 2020-01-02 00:00:00Z'),
        ("a certificate not yet valid", [f"SIGN_PKCS12={early}"],
         f'make package: KELVANE_SIGN_PKCS12: the certificate in "{early}" is not valid before 2099-01-01 00:00:00Z'),
        ("a certificate not for code signing", [f"SIGN_PKCS12={server_only}"],
         f'make package: KELVANE_SIGN_PKCS12: the certificate in "{server_only}" is not for code signing'),
        ("a wrong password", [f"SIGN_PKCS12={signer}", f"SIGN_PASSWORD_FILE={wrong_password}"],
         f'make package: KELVANE_SIGN_PKCS12: openssl cannot open "{signer}" with the first line of '
         f'"{wrong_password}" as its password'),
        ("a time-stamp server that fails after the program's signature",
         [f"SIGN_PASSWORD_FILE={password_file}", "REFUSE_AFTER=1"],
         f"make package: osslsigncode could not sign Kelvane-{version}-machine.msi"),
        ("a mistyped password file", [f"SIGN_PASSWORD_FILE={mistyped}"],
         f'make package: KELVANE_SIGN_PASSWORD_FILE: no file "{mistyped}"'),
    ]
    for what, settings, line in cases:
        answered.clear()
        refuse_after[:] = [int(s.split("=")[1]) for s in settings if s.startswith("REFUSE_AFTER=")]
        rc, text = make(source, build, *[s for s in settings if not s.startswith("REFUSE_AFTER=")], "package")
        lines = [l for l in text.splitlines() if l.startswith("make package: ")]
        check(rc != 0 and len(lines) == 1 and lines[0].startswith(line),
              f"{what}: make package fails with the one line \"{line}…\"\n{text}")
        check("signed:" not in text and password not in text, f"{what}: no word of signed, no password")
        check(snapshot(packages) == good, f"{what}: the packages of the good run stand as they were")
        if refuse_after:
            check(len(answered) == 1, f"{what}: the program was signed before the refusal ({len(answered)})")
        check(not holds(build, password) and not list(build.glob("*.staging")),
              f"{what}: no copy of the password and no half-made packages in the build")
    server.shutdown()

    # The mistyped password file stays in the cache: a plain build passes all the same.
    rc, text = make(source, build, "build")
    check(rc == 0, f"make build passes after the mistyped password file\n{text[-2000:]}")
    # Unsigned again, at the default addresses: make package says both.
    step(["cmake", "-S", source, "-B", build, "-DKELVANE_RELEASE_URL=https://github.com/Tavemor/Kelvane"], output)
    rc, text = make(source, build, "SIGN_PKCS12=", "package")
    check(rc == 0 and "unsigned: no certificate given (KELVANE_SIGN_PKCS12)" in text and
          "addresses: still the defaults (KELVANE_RELEASE_URL=https://github.com/Tavemor/Kelvane)" in text,
          f"an unsigned make package at the default addresses says both\n{text}")
    if not failures:
        # The build stays for the next run's objects; the keys and the rest go.
        clear_scratch(scratch, build)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

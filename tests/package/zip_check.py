#!/usr/bin/python3
"""The package step's ZIP and the README a user reads in it, run in a Wine session of its own (WINEPREFIX).

The ZIP holds exactly Kelvane.exe (the build's bytes: the step ran unsigned), README.txt and LICENSE.txt (the
sources as Windows text) in one folder named by the version. The README lists each registry row of the
registration (this test's own copy of the rows) and the recent documents. Then, under Wine, its removal commands
work as it says: Kelvane.exe from the unpacked ZIP opens a document (which registers it and adds the document to
the recent documents); the README's commands for every user, run through cmd.exe and reg.exe, and its words for
the keys that may be left empty leave no key or value of Kelvane's, while the values another program keeps in the
shared keys stand, with their keys; and its del command takes the recent document's shortcut away.

zip_check.py <package step folder> <scratch folder> <version> <the build's Kelvane.exe> <source folder>
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import zipfile

failures = []

# The registration's rows (the design's registry layout), as the README shows them: key, value name, data.
CLASS_ROWS = [
    (r".QRX", "(default)", "KelvaneDemo.KelvaneFile"),
    (r"KelvaneDemo.KelvaneFile", "(default)", "Tavemor Kelvane Demo"),
    (r"KelvaneDemo.KelvaneFile\shell\open", "(default)", "&Open"),
    (r"KelvaneDemo.KelvaneFile\shell\open\command", "(default)", r'"<this folder>\Kelvane.exe" "%1"'),
    (r"KelvaneDemo.KelvaneFile\DefaultIcon", "(default)", r'"<this folder>\Kelvane.exe",1'),
    (r"KelvaneDemo.KelvaneFile\shell\Notepad", "(default)", "Open with &Notepad"),
    (r"KelvaneDemo.KelvaneFile\shell\Notepad\command", "(default)", 'NOTEPAD.EXE "%1"'),
    (r".QRX\OpenWithProgids", "KelvaneDemo.KelvaneFile", "(empty)"),
]
HIVE_ROWS = [
    (r"Software\RegisteredApplications", "Kelvane", r"Software\Tavemor\Kelvane\Capabilities"),
    (r"Software\Tavemor\Kelvane\Capabilities", "ApplicationName", "Kelvane"),
    (r"Software\Tavemor\Kelvane\Capabilities", "ApplicationDescription", "Kelvane document viewer"),
    (r"Software\Tavemor\Kelvane\Capabilities\FileAssociations", ".QRX", "KelvaneDemo.KelvaneFile"),
]
CLASSES = r"HKLM\Software\Classes"
# What another program keeps in the keys Kelvane shares: (key, value name, data).
OTHERS = [
    (CLASSES + r"\.QRX", "Content Type", "text/plain"),
    (CLASSES + r"\.QRX\OpenWithProgids", "Other.Viewer", ""),
    (r"HKLM\Software\RegisteredApplications", "Other", r"Software\Other\Capabilities"),
    (r"HKLM\Software\Tavemor\Other", "Version", "2"),
]
# Every key a registration may create; the ones Kelvane alone uses go whole.
KELVANE_KEYS = [CLASSES + r"\KelvaneDemo.KelvaneFile", r"HKLM\Software\Tavemor\Kelvane", r"HKCR\KelvaneDemo.KelvaneFile"]
SHARED_KEYS = [CLASSES + r"\.QRX\OpenWithProgids", CLASSES + r"\.QRX", r"HKLM\Software\RegisteredApplications",
               r"HKLM\Software\Tavemor"]


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def wine(*args, timeout=120):
    return subprocess.run(["wine", *args], capture_output=True, text=True, timeout=timeout,
                          env=dict(os.environ, WINEDEBUG="-all"))


def key_exists(key):
    return wine("reg", "query", key).returncode == 0


def values(key):
    """The key's values as {name: data}, from reg export (None when the key is missing); "" names the default."""
    target = pathlib.Path(os.environ["WINEPREFIX"]) / "drive_c" / "export.reg"
    target.unlink(missing_ok=True)
    if wine("reg", "export", key, r"C:\export.reg", "/y").returncode != 0:
        return None
    text = target.read_bytes().decode("utf-16")
    section = text.split("[", 2)[1] if "[" in text else ""
    found = {}
    for line in section.splitlines()[1:]:
        match = re.match(r'^(@|"((?:[^"\\]|\\.)*)")="((?:[^"\\]|\\.)*)"$', line)
        if match:
            name = "" if match.group(1) == "@" else match.group(2).replace("\\\\", "\\")
            found[name] = match.group(3).replace('\\"', '"').replace("\\\\", "\\")
    return found


def run_commands(folder, commands):
    """Each command as a batch file of its own through cmd.exe, as a user pastes it into a prompt: its exit code."""
    codes = []
    for index, command in enumerate(commands):
        batch = folder / f"command-{index}.cmd"
        batch.write_bytes(("@echo off\r\n" + command + "\r\n").encode("ascii"))
        codes.append(wine("cmd", "/c", "C:\\" + str(batch.relative_to(folder.parent)).replace("/", "\\")).returncode)
    return codes


def block(text, heading):
    """The indented lines of the first block after the line that starts with heading."""
    lines = text.split("\r\n")
    at = next(i for i, line in enumerate(lines) if line.startswith(heading))
    out = []
    for line in lines[at + 1:]:
        if line.startswith("    "):
            out.append(line[4:])
        elif out:
            break
    return out


def rows_shown(lines):
    """README row lines as (key, name, data): the key, then after two or more spaces "name = data"."""
    found = []
    for line in lines:
        match = re.match(r"^(\S+)  +(.+?) = (.*)$", line)
        found.append(match.groups() if match else (line, None, None))
    return found


def launch_and_close(program, document, recent):
    """Kelvane.exe opens the document; answers once the registration and the recent shortcut stand, then closes."""
    process = subprocess.Popen(["wine", program, document], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, WINEDEBUG="-all"))
    deadline = time.monotonic() + 90
    registered = False
    while time.monotonic() < deadline and not registered:
        time.sleep(1)
        registered = key_exists(CLASSES + r"\KelvaneDemo.KelvaneFile\shell\open\command") and \
            key_exists(r"HKLM\Software\Tavemor\Kelvane\Capabilities\FileAssociations") and recent.exists()
    wine("taskkill", "/im", "Kelvane.exe")
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        wine("taskkill", "/f", "/im", "Kelvane.exe")
        process.wait(timeout=30)
    return registered


def main(step, scratch, version, exe, source):
    step, scratch, source = pathlib.Path(step), pathlib.Path(scratch), pathlib.Path(source)
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)
    folder = f"Kelvane-{version}-win32"
    zip_path = step / f"{folder}.zip"
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(n for n in archive.namelist() if not n.endswith("/"))
        check(names == [f"{folder}/Kelvane.exe", f"{folder}/LICENSE.txt", f"{folder}/README.txt"],
              f"the ZIP holds Kelvane.exe, LICENSE.txt and README.txt in {folder}/: {names}")
        exe_bytes = archive.read(f"{folder}/Kelvane.exe")
        license_bytes = archive.read(f"{folder}/LICENSE.txt")
        readme_bytes = archive.read(f"{folder}/README.txt")
    check(exe_bytes == pathlib.Path(exe).read_bytes(), "the ZIP's Kelvane.exe is the build's")
    check(license_bytes == (source / "LICENSE").read_bytes().replace(b"\n", b"\r\n"),
          "LICENSE.txt is the license with Windows line ends")
    check(b"\n" not in readme_bytes.replace(b"\r\n", b"") and b"\r" not in readme_bytes.replace(b"\r\n", b""),
          "README.txt has Windows line ends only")
    readme = readme_bytes.decode("ascii")

    expected = [(k, n, d) for k, n, d in CLASS_ROWS]
    check(rows_shown(block(readme, "Below the classes key")) == expected,
          "the README lists the eight rows below the classes key:\n  " +
          "\n  ".join(block(readme, "Below the classes key")))
    check(rows_shown(block(readme, "Below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER")) == HIVE_ROWS,
          "the README lists the four Default apps rows below the hive")
    check("the 12 values below" in readme, "the README counts twelve values")
    check(r"%APPDATA%\Microsoft\Windows\Recent" in readme and "Removing Kelvane leaves them" in readme,
          "the README says where the recent documents go and that removal leaves them")

    # Under Wine: the ZIP unpacked outside any profile, so that a launch registers for the machine.
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    drive = prefix / "drive_c"
    install = drive / "KelvaneZip"
    shutil.rmtree(install, ignore_errors=True)
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(install)
    program = rf"C:\KelvaneZip\{folder}\Kelvane.exe"
    (install / "note.QRX").write_text("A note\r\n")
    document = r"C:\KelvaneZip\note.QRX"
    user = wine("cmd", "/c", "echo %USERNAME%").stdout.strip()
    recent = drive / "users" / user / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Recent" / "note.QRX.lnk"
    batches = drive / "KelvaneCommands"
    batches.mkdir(exist_ok=True)
    commands = block(readme, "The registration for every user")
    empty_keys = block(readme, "and for every user")
    check(all(c.startswith("reg ") for c in commands) and len(commands) >= 5, f"the README's commands: {commands}")
    before = values(r"HKLM\Software\RegisteredApplications")

    # 1. Kelvane alone: its commands, then the keys left empty as the README's words say, leave nothing of it.
    check(launch_and_close(program, document, recent), "a launch registered for the machine and added the "
          "document to the recent documents")
    codes = run_commands(batches, commands)
    check(codes == [0] * len(commands), f"each command removed something ({codes})")
    for key in empty_keys:
        found = values(key)
        subkeys = [line for line in wine("reg", "query", key).stdout.splitlines()
                   if line.strip().upper().startswith(key.upper().replace("HKLM", "HKEY_LOCAL_MACHINE") + "\\")]
        if found == {} and not subkeys:
            wine("reg", "delete", key, "/f")
    for key in KELVANE_KEYS + SHARED_KEYS[:2] + [SHARED_KEYS[3]]:
        check(not key_exists(key), f"alone: {key} is gone")
    check(values(r"HKLM\Software\RegisteredApplications") in (None, before) and
          "Kelvane" not in (values(r"HKLM\Software\RegisteredApplications") or {}),
          "alone: RegisteredApplications is as before the launch")
    del_line = next(line[4:] for line in readme.split("\r\n") if line.startswith("    del "))
    check(run_commands(batches, [del_line]) == [0] and not recent.exists(),
          f"the README's {del_line} removes the recent document's shortcut")

    # 2. Beside another program's values: its commands take only Kelvane's.
    for key, name, data in OTHERS:
        wine("reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f")
    check(launch_and_close(program, document, recent), "a second launch registered again")
    check(values(CLASSES + r"\.QRX").get("") == "KelvaneDemo.KelvaneFile", "the launch took .QRX's default value")
    codes = run_commands(batches, commands)
    check(codes == [0] * len(commands), f"each command removed something ({codes})")
    for key in KELVANE_KEYS:
        check(not key_exists(key), f"shared: {key} is gone")
    for key, name, data in OTHERS:
        check(values(key) == {name: data} if key != r"HKLM\Software\RegisteredApplications" else
              (values(key) or {}).get(name) == data and "Kelvane" not in values(key),
              f"shared: {key} holds the other program's {name} and nothing of Kelvane's: {values(key)}")
    # .QRX named another class: the guarded command leaves its default value.
    wine("reg", "add", CLASSES + r"\.QRX", "/ve", "/t", "REG_SZ", "/d", "Other.Document", "/f")
    guarded = [c for c in commands if "/ve" in c]
    run_commands(batches, guarded)
    check(len(guarded) == 1 and values(CLASSES + r"\.QRX").get("") == "Other.Document",
          "the default value of .QRX stays while it names another class")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

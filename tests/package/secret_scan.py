"""Where a secret lies: every file under the given folders (or the given files) that holds it, as the bytes of
its text or in UTF-16LE, as a Windows tool may write it. For the signing check: the certificate's password must be
in no file of the build tree, where the build's generated rules, caches and logs are."""
import pathlib


def files_holding(secret, *places):
    needles = [secret.encode(), secret.encode("utf-16-le")]
    found = []
    for place in map(pathlib.Path, places):
        for path in [place] if place.is_file() else sorted(place.rglob("*")):
            if path.is_file() and not path.is_symlink() and any(n in path.read_bytes() for n in needles):
                found.append(path)
    return found

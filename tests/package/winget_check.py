#!/usr/bin/python3
"""The winget manifest as make package writes it: the three files validate against winget's 1.12.0 schemas (the
copy beside this script), the community repository's rules hold (no DisplayVersion that repeats PackageVersion, no
Add/Remove Programs entry that only repeats what winget knows), and each installer names its MSI as built: its
SHA-256, its product and upgrade codes (read from the MSI's own Property table with msiinfo), its scope and its
address below the release's home.

winget_check.py <manifest folder> <packages folder> <version> <release home URL>
"""
import hashlib
import json
import pathlib
import subprocess
import sys

import jsonschema
import yaml

SCHEMAS = pathlib.Path(__file__).resolve().parent / "winget-schemas" / "1.12.0"
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures.append(what)


def msi_properties(msi):
    """The MSI's Property table, as msiinfo exports it (tab-separated, three header lines)."""
    text = subprocess.run(["msiinfo", "export", str(msi), "Property"], check=True, capture_output=True,
                          text=True).stdout
    rows = [line.split("\t", 1) for line in text.splitlines()[3:] if "\t" in line]
    return {name: value for name, value in rows}


def main(folder, packages, version, home):
    folder, packages = pathlib.Path(folder), pathlib.Path(packages)
    home = home.rstrip("/")
    files = {"version": "Tavemor.Kelvane.yaml", "installer": "Tavemor.Kelvane.installer.yaml",
             "defaultLocale": "Tavemor.Kelvane.locale.en-US.yaml"}
    schemas = {"version": "manifest.version.1.12.0.json", "installer": "manifest.installer.1.12.0.json",
               "defaultLocale": "manifest.defaultLocale.1.12.0.json"}
    check(sorted(p.name for p in folder.iterdir()) == sorted(files.values()), f"{folder} holds the three files")
    manifests = {}
    for kind, name in files.items():
        manifest = yaml.safe_load((folder / name).read_text(encoding="utf-8"))
        manifests[kind] = manifest
        schema = json.loads((SCHEMAS / schemas[kind]).read_text(encoding="utf-8"))
        errors = [f"{'/'.join(map(str, e.path))}: {e.message}"
                  for e in jsonschema.Draft7Validator(schema).iter_errors(manifest)]
        check(not errors, f"{name} validates against {schemas[kind]} {errors}")
        check(manifest.get("ManifestType") == kind and manifest.get("ManifestVersion") == "1.12.0",
              f"{name} is a {kind} manifest of version 1.12.0")
        check("DisplayVersion" not in (folder / name).read_text(encoding="utf-8"), f"{name} names no DisplayVersion")
        check(manifest.get("PackageIdentifier") == "Tavemor.Kelvane" and manifest.get("PackageVersion") == version,
              f"{name} is Tavemor.Kelvane {version}")
    check(manifests["version"].get("DefaultLocale") == "en-US" and
          manifests["defaultLocale"].get("PackageLocale") == "en-US", "the default locale is en-US")
    locale = manifests["defaultLocale"]
    check((locale.get("Publisher"), locale.get("PackageName"), locale.get("License")) == ("Tavemor", "Kelvane", "MIT"),
          "publisher Tavemor, name Kelvane, licence MIT")
    check((locale.get("PackageUrl"), locale.get("PublisherSupportUrl")) == (home, f"{home}/issues"),
          f"the links are {home} and its issues")

    installer = manifests["installer"]
    check(installer.get("InstallerType") == "msi" and installer.get("FileExtensions") == ["qrx"],
          "MSI installers for the file extension qrx")
    entries = installer.get("Installers", [])
    check(sorted(e.get("Scope") for e in entries) == ["machine", "user"], "one installer per scope")
    for entry in entries:
        scope = entry.get("Scope")
        msi = packages / f"Kelvane-{version}-{scope}.msi"
        check(entry.get("InstallerUrl") == f"{home}/releases/download/v{version}/{msi.name}",
              f"{scope}: the URL names {msi.name} in the release v{version} of {home}")
        if not msi.is_file():
            check(False, f"{scope}: {msi} was built")
            continue
        digest = hashlib.sha256(msi.read_bytes()).hexdigest()
        check(entry.get("InstallerSha256", "").lower() == digest, f"{scope}: InstallerSha256 is {msi.name}'s")
        properties = msi_properties(msi)
        check(entry.get("ProductCode") == properties.get("ProductCode"),
              f"{scope}: ProductCode is the MSI's {properties.get('ProductCode')}")
        # The product code is the installer's own field; the upgrade code, which winget needs to match an
        # installed copy of another version, only an Add/Remove Programs entry carries, and it carries nothing else.
        check(entry.get("AppsAndFeaturesEntries") == [{"UpgradeCode": properties.get("UpgradeCode")}],
              f"{scope}: the one Add/Remove Programs entry holds only the MSI's UpgradeCode {properties.get('UpgradeCode')}")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))

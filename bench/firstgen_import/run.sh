#!/usr/bin/env bash
# A first-generation import of a full four-device configuration beside
# inserting the same rows into SQLite in one transaction.
#   bench/firstgen_import/run.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
root=$(dirname "$(dirname "$here")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_device_xml.py" "$work/device.xml"
"$build/bin/firstgen_import_bench" "$work/device.xml" "$root/installation/default_values.sql"

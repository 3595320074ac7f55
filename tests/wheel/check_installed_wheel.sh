#!/usr/bin/env bash
# Installs the wheel the suite checked as a user does, with pip and no index,
# into a fresh virtual environment (it sees the system's packages only for
# NumPy, pytest and Dask), and runs the Python tests against that install
# with nothing on PYTHONPATH and no KT38IF_LIBRARY: the package must load
# the library inside the environment.
#   check_installed_wheel.sh PYTHON WHEEL_DIR TESTS_DIR
set -euo pipefail
python=$1 wheels=$2 tests=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
wheel=("$wheels"/kt38if-*.whl)
if [ "${#wheel[@]}" -ne 1 ]; then
  echo "expected one wheel in $wheels, found ${#wheel[@]}" >&2
  exit 1
fi
"$python" -m venv --system-site-packages "$work/venv"
# Only the wheel: no pip configuration or extra folder of links.
PIP_CONFIG_FILE=/dev/null env -u PIP_FIND_LINKS "$work/venv/bin/python" -m pip install --quiet --no-index --disable-pip-version-check \
  "${wheel[0]}" >"$work/pip.log" 2>&1 || { cat "$work/pip.log" >&2; exit 1; }
cd "$work"
run() { env -u PYTHONPATH -u KT38IF_LIBRARY PYTHONDONTWRITEBYTECODE=1 "$@"; }
loaded=$(run "$work/venv/bin/python" -c 'import kt38if; print(kt38if.Library().path)')
case "$loaded" in
  "$work"/venv/lib/python3*/site-packages/kt38if/libkt38if.so.1) ;;
  *) echo "the installed package loaded $loaded, not the library inside the venv" >&2; exit 1 ;;
esac
run "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$tests"
echo "the wheel installed by pip loads $loaded"

#!/bin/sh
# Checks what a release hands out, from the top of the tree:
#   1. `make dist` gives tq-VERSION.tar.gz, which unpacked on its own builds
#      and passes the tests of the normal build (the sanitizer build of the
#      same sources already ran in the tree; running it twice would double
#      the CI time for no new fault);
#   2. `make deb` gives a package holding the program, the gzipped man page,
#      the documents and the copyright file where Debian puts them; it
#      installs with dpkg -i into an empty root, and the installed program runs.
#
# Usage: packaging/check_release.sh [JOBS]
set -eu

jobs=${1:-4}
version=$(sed -n 's/^project.tq VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== dist: tq-$version.tar.gz builds and passes its tests unpacked"
make --no-print-directory dist
tar -C "$work" -xzf "tq-$version.tar.gz"
[ ! -e "$work/tq-$version/.git" ] || { echo "the tarball holds .git" >&2; exit 1; }
make --no-print-directory -C "$work/tq-$version" check-normal JOBS="$jobs" </dev/null

echo "== deb: contents, dpkg -i into an empty root, the installed program"
make --no-print-directory deb JOBS="$jobs"
arch=$(dpkg --print-architecture)
deb=tq_${version}-1_${arch}.deb
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
# Documents over 4 KiB are gzipped, so README.md and NEWS may have either name.
for path in ./usr/bin/tq ./usr/share/man/man1/tq.1.gz ./usr/share/doc/tq/copyright \
  ./usr/share/doc/tq/changelog.Debian.gz ./usr/share/doc/tq/manual.md.gz \
  './usr/share/doc/tq/README.md(.gz)?' './usr/share/doc/tq/NEWS(.gz)?' ./usr/share/doc/tq/examples/demo.tq \
  ./usr/share/bash-completion/completions/tq; do
  grep -qxE "$path" "$work/contents" || { echo "$deb lacks $path" >&2; exit 1; }
done
dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -qx './md5sums' \
  || { echo "$deb has no md5sums" >&2; exit 1; }
if grep -v -e '^\./usr/' -e '^\./$' "$work/contents"; then
  echo "$deb installs outside /usr" >&2
  exit 1
fi

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
# The empty root has no libc package to satisfy Depends; the host's libraries serve.
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; exit 1; }
zcat "$root/usr/share/man/man1/tq.1.gz" | groff -man -ww -z
out=$(printf '%s\n' "define(\`x', \`installed')x" | "$root/usr/bin/tq")
[ "$out" = installed ] || { echo "the installed tq printed: $out" >&2; exit 1; }
"$root/usr/bin/tq" --version | grep -qx "tq (ZUB TQ) $version"
(cd "$root/usr/share/doc/tq/examples" && "$root/usr/bin/tq" demo.tq | cmp -s - demo.out) \
  || { echo "the installed examples do not give their expected output" >&2; exit 1; }
rm -f "$deb" "tq-$version.tar.gz"
echo "== release checks passed"

#!/bin/sh
# Builds the Debian package tq_VERSION-1_ARCH.deb from an already built
# program: `make install` into a staging root with Debian's directories, then
# what Debian expects on top (a stripped binary, gzipped man page and large
# documents, the copyright file, Debian's changelog, md5sums), then dpkg-deb.
#
# Usage: packaging/build_deb.sh BUILD_DIR VERSION   (run from the top of the tree)
set -eu

build=$1
version=$2
arch=$(dpkg --print-architecture)
root=$build/deb-root
deb=tq_${version}-1_${arch}.deb

rm -rf "$root"
make --no-print-directory install DESTDIR="$PWD/$root" prefix=/usr \
  docdir=/usr/share/doc/tq bashcompdir=/usr/share/bash-completion/completions

strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/tq"
gzip -9n "$root/usr/share/man/man1/tq.1"
# Debian compresses documents larger than 4 KiB; the examples stay as they
# are, so that they can be run where they are installed.
find "$root/usr/share/doc/tq" -maxdepth 1 -type f -size +4k -exec gzip -9n {} +

# Debian's own changelog, one entry per package of an upstream release,
# dated with that release's date in NEWS.
released=$(sed -n "s/^\* tq $version (\([0-9-]*\)).*/\1/p" NEWS)
[ -n "$released" ] || { echo "NEWS has no entry for tq $version" >&2; exit 1; }
{
  echo "tq (${version}-1) unstable; urgency=medium"
  echo
  echo "  * Package of the upstream release $version."
  echo
  echo " -- the ZUB TQ developers <bug-tq@zub-project.org>  $(LC_ALL=C TZ=UTC date -R -d "$released")"
} | gzip -9n >"$root/usr/share/doc/tq/changelog.Debian.gz"
chmod 644 "$root/usr/share/doc/tq/changelog.Debian.gz"

# The copyright file in Debian's machine-readable format; the licence text is
# LICENSE's own, with blank lines written as " ." as the format wants.
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: tq"
  echo "Upstream-Contact: the ZUB TQ developers <bug-tq@zub-project.org>"
  echo "Source: https://www.zub-project.org/software/tq/"
  echo
  echo "Files: *"
  echo "Copyright: 2026 The ZUB Project"
  echo "License: Expat"
  sed -e 's/^$/./' -e 's/^/ /' LICENSE
} >"$root/usr/share/doc/tq/copyright"
chmod 644 "$root/usr/share/doc/tq/copyright"
# The copyright file carries the licence; Debian wants no second copy.
rm "$root/usr/share/doc/tq/LICENSE"

# The shared libraries the program was linked with, as Debian names them.
depends=libc6
needed=$(objdump -p "$root/usr/bin/tq" | sed -n 's/^ *NEEDED *//p')
case $needed in *libgcc_s.so*) depends="$depends, libgcc-s1" ;; esac
case $needed in *libstdc++.so*) depends="$depends, libstdc++6" ;; esac

mkdir -p "$root/DEBIAN"
chmod 755 "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: tq
Version: ${version}-1
Architecture: ${arch}
Maintainer: the ZUB TQ developers <bug-tq@zub-project.org>
Installed-Size: ${size}
Depends: ${depends}
Section: text
Priority: optional
Homepage: https://www.zub-project.org/software/tq/
Description: general-purpose macro processor for text
 tq reads text, copies it to standard output and replaces every word that
 names a macro by the macro's expansion, which is read again.  Besides user
 macros it has 45 builtins: definitions and definition stacks, conditionals,
 changeable quote, comment and word syntax, string and regular-expression
 operations, integer arithmetic, printf-style formatting, numbered
 diversions, file inclusion along a search path, shell commands, tracing
 and frozen state files.
EOF
chmod 644 "$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb"
rm -rf "$root"
echo "wrote $deb"

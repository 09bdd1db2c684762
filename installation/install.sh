#!/usr/bin/env bash
# Lays out an installation tree in DIR from a build directory:
#
#   installation/install.sh BUILD_DIR DIR [options]
#
#   --passwords-stdin           read the administrator's and the user's password,
#                               one line each, from standard input
#   --archive-password-file F   first line of F is the project archive password
#                               (default: the shared value below)
#   --port N  --bind ADDR       where lighttpd listens (default 127.0.0.1:8080)
#
# Without --passwords-stdin the passwords are asked for on a terminal (an empty
# answer generates one); without a terminal they are generated. Generated
# passwords are printed once, here, and stored only as yescrypt hashes.
# An existing tree keeps its user file, password markers, archive password and
# configuration database; programs, the default-value database and the web
# server configuration are replaced.
set -euo pipefail

# The archive password must be the same on every installation so that packed
# project files travel between them; replace it with --archive-password-file.
ARCHIVE_PASSWORD_DEFAULT='KVO-project-archive'
ADMIN_USER=admin
PLAIN_USER=user

here=$(dirname "$(readlink -f "$0")")
root=$(dirname "$here")

die() { echo "install: $*" >&2; exit 1; }

(($# >= 2)) || die "usage: install.sh BUILD_DIR DIR [--passwords-stdin] [--archive-password-file F] [--port N] [--bind ADDR]"
build=$(readlink -f "$1")
target=$2
# ./run changes to the repository; a relative DIR means the caller's directory.
[[ $target == /* || -z ${RUN_CALLER_DIR:-} ]] || target=$RUN_CALLER_DIR/$target
mkdir -p "$target"
base=$(readlink -f "$target")
[[ $base != *[$'\n\"']* ]] || die "the directory name may not hold a line break or a quote"
shift 2

passwords_stdin=0 archive_file='' port=8080 bind=127.0.0.1
while (($#)); do
  case "$1" in
    --passwords-stdin) passwords_stdin=1; shift ;;
    --archive-password-file) (($# >= 2)) || die "$1 needs a file"; archive_file=$2; shift 2 ;;
    --port) (($# >= 2)) || die "$1 needs a number"; port=$2; shift 2 ;;
    --bind) (($# >= 2)) || die "$1 needs an address"; bind=$2; shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done
[[ $port =~ ^[0-9]+$ ]] && ((port > 0 && port < 65536)) || die "invalid port $port"
[[ $bind =~ ^[0-9.]+$ ]] || die "invalid bind address $bind"
archive=$ARCHIVE_PASSWORD_DEFAULT
if [[ -n $archive_file ]]; then
  [[ -r $archive_file ]] || die "cannot read $archive_file"
  archive=''
  IFS= read -r archive < "$archive_file" || true
fi
[[ -n $archive ]] || die "the archive password is empty"

bin=$build/bin
hasher=$bin/hash_password
[[ -x $hasher ]] || die "$hasher is missing: build the project first"
command -v sqlite3 >/dev/null || die "sqlite3 is missing"

valid_password() {
  # Frontgate splits the login body at '&' and '?', the user file at ':'.
  [[ ${#1} -ge 8 && $1 != *[:\&\?]* && $1 =~ ^[[:print:]]+$ ]]
}
generate_password() {
  local pw
  pw=$(LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 16) || true
  printf '%s' "$pw"
}

# Passwords first, so that a refused one leaves nothing half laid out.
printed=()
users=$base/KVO/cfg/usr.cfg
declare -A pw
if [[ ! -e $users ]]; then
  for who in "$ADMIN_USER" "$PLAIN_USER"; do
    value=''
    if ((passwords_stdin)); then
      IFS= read -r value || die "standard input holds no password for $who"
      [[ -n $value ]] || die "empty password for $who"
    elif [[ -t 0 ]]; then
      IFS= read -r -s -p "password for $who (empty: generate one): " value; echo >&2
    fi
    if [[ -z $value ]]; then
      value=$(generate_password)
      printed+=("$who" "$value")
    fi
    valid_password "$value" || die "the password for $who needs 8 or more printable characters and no ':', '&' or '?'"
    pw[$who]=$value
  done
fi

kvo=$base/KVO cfg=$base/KVO/cfg
umask 022
mkdir -p "$cfg" "$kvo/tmp" "$kvo/tmp/impExcel" "$kvo/dev" "$base/cgi-bin" "$base/www" "$base/lighttpd/run"
# Sheetmorph's device files are configuration: no more open than its database.
chmod 0750 "$kvo/tmp/impExcel"

# Programs are copied, never linked: each finds its base directory from its
# own file.
for p in Lineward Ingestra Emittra Sheetmorph Frontgate Datagate; do
  dest=$kvo
  [[ $p == Frontgate || $p == Datagate ]] && dest=$base/cgi-bin
  if [[ -x $bin/$p ]]; then
    install -m 0755 "$bin/$p" "$dest/$p.new" && mv -f "$dest/$p.new" "$dest/$p"
  else
    echo "install: $p is not built; left out" >&2
  fi
done
seven=$(command -v 7z || true)
[[ -n $seven ]] || die "7z is missing"
ln -sfn "$seven" "$kvo/7z"

# The default-value database, built aside and moved in whole.
db_new=$cfg/ZelConfigDefaultValues.db.new
rm -f "$db_new"
sqlite3 -bail "$db_new" < "$root/configdb/schema.sql"
sqlite3 -bail "$db_new" < "$here/default_values.sql"
chmod 0644 "$db_new"
mv -f "$db_new" "$cfg/ZelConfigDefaultValues.db"

# Configuration files the installation ships (device templates and the like)
# live in installation/cfg/; a file already in the tree is kept.
if [[ -d $here/cfg ]]; then
  for f in "$here"/cfg/*; do
    [[ -f $f && ! -e $cfg/${f##*/} ]] && install -m 0644 "$f" "$cfg/"
  done
fi

if [[ -e $users ]]; then
  echo "install: keeping the existing user file $users"
else
  tmp=$(mktemp "$cfg/usr.cfg.XXXXXX")
  chmod 0600 "$tmp"
  {
    echo "# user:password hash:flag (flag 0 administrator, 1 user)"
    echo "$ADMIN_USER:$(printf '%s\n' "${pw[$ADMIN_USER]}" | "$hasher"):0"
    echo "$PLAIN_USER:$(printf '%s\n' "${pw[$PLAIN_USER]}" | "$hasher"):1"
  } > "$tmp"
  unset pw
  mv -f "$tmp" "$users"
fi

[[ -e $cfg/pwdchange.txt ]] || printf 'PWD_ADMIN:0\nPWD_USER:0\nPWD_FTP:0\n' > "$cfg/pwdchange.txt"
[[ -e $base/web_version.txt ]] || echo "WebGUI: not installed" > "$base/web_version.txt"

if [[ ! -e $cfg/archive.pwd ]]; then
  tmp=$(mktemp "$cfg/archive.pwd.XXXXXX")
  chmod 0600 "$tmp"
  printf '%s\n' "$archive" > "$tmp"
  mv -f "$tmp" "$cfg/archive.pwd"
fi

conf=$base/lighttpd/lighttpd.conf
sed_text() { printf '%s' "$1" | sed -e 's/[\\|&]/\\&/g'; }
sed -e "s|@BASE@|$(sed_text "$base")|g" -e "s|@RUN@|$(sed_text "$base/lighttpd/run")|g" \
    -e "s|@BIND@|$bind|g" -e "s|@PORT@|$port|g" "$here/lighttpd.conf.in" > "$conf"

echo "installed into $base"
echo "  web server:  lighttpd -D -f $conf   (http://$bind:$port/cgi-bin/Frontgate, /cgi-bin/Datagate)"
for ((i = 0; i < ${#printed[@]}; i += 2)); do
  echo "  generated password for ${printed[i]}: ${printed[i+1]}   (shown only now)"
done

#!/usr/bin/env bash
# Runs the whole system on this machine for a try-out:
#
#   installation/demo.sh BUILD_DIR [--dir DIR] [--port N]
#
# Lays out a fresh installation (default build/demo), puts the simulated
# signalling module on a pseudo-terminal behind KVO/dev/COM1, starts lighttpd
# on 127.0.0.1 with Frontgate and Datagate, prints how to use it, and stops
# everything it started on Ctrl-C.
set -euo pipefail

here=$(dirname "$(readlink -f "$0")")
root=$(dirname "$here")
die() { echo "demo: $*" >&2; exit 1; }

(($# >= 1)) || die "usage: demo.sh BUILD_DIR [--dir DIR] [--port N]"
build=$(readlink -f "$1")
shift
dir=$root/build/demo port=8080
while (($#)); do
  case "$1" in
    --dir) (($# >= 2)) || die "$1 needs a directory"; dir=$2; shift 2 ;;
    --port) (($# >= 2)) || die "$1 needs a number"; port=$2; shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done
# ./run changes to the repository; a relative --dir means the caller's directory.
[[ $dir == /* || -z ${RUN_CALLER_DIR:-} ]] || dir=$RUN_CALLER_DIR/$dir
for p in Lineward Frontgate Datagate Emittra Ingestra; do
  [[ -x $build/bin/$p ]] || die "$p is not built in $build"
done

# Only a tree that an earlier demo laid out is replaced.
marker=.demo-installation
if [[ -e $dir ]]; then
  [[ -e $dir/$marker ]] || die "$dir exists and was not made by the demo; choose another --dir"
  rm -rf "$dir"
fi
mkdir -p "$dir"
dir=$(readlink -f "$dir")
touch "$dir/$marker"

password() { LC_ALL=C tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 16 || true; }
admin_pw=$(password) user_pw=$(password)
printf '%s\n%s\n' "$admin_pw" "$user_pw" |
  "$here/install.sh" "$build" "$dir" --passwords-stdin --port "$port" > /dev/null

pids=() stopped=0
cleanup() {
  ((stopped)) && return
  stopped=1
  local pid exe target
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # Programs of this tree that the web server's responders started and left.
  for exe in /proc/[0-9]*/exe; do
    target=$(readlink "$exe" 2>/dev/null) || continue
    [[ $target == "$dir"/KVO/* || $target == "$dir"/cgi-bin/* ]] || continue
    pid=${exe#/proc/}; pid=${pid%/exe}
    kill -TERM "$pid" 2>/dev/null || true
  done
  echo "demo: stopped"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

log=$dir/KVO/tmp
# 1106-byte station blocks, so that the whole parameter image travels.
python3 "$root/tests/support/signalling_module.py" --pty "$dir/KVO/dev/COM1" \
  --control "$dir/lighttpd/run/module.sock" --set config_type=2 \
  > "$log/simulated_module.log" 2>&1 &
pids+=($!)
lighttpd -D -f "$dir/lighttpd/lighttpd.conf" > "$log/lighttpd.out" 2>&1 &
pids+=($!)

for _ in $(seq 100); do
  [[ -e $dir/KVO/dev/COM1 ]] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "${pids[1]}" 2>/dev/null || die "lighttpd ended: $(cat "$dir/lighttpd/run/lighttpd-error.log" 2>/dev/null)"
  sleep 0.1
done
[[ -e $dir/KVO/dev/COM1 ]] || die "the simulated module did not start: $(cat "$log/simulated_module.log")"

url=http://127.0.0.1:$port/cgi-bin
cat <<EOF

The system runs in $dir
  Frontgate  $url/Frontgate
  Datagate   $url/Datagate
  users      admin / $admin_pw    (administrator)
             user  / $user_pw    (reads only)
  module     simulated, on a pseudo-terminal behind KVO/dev/COM1; its control socket is
             $dir/lighttpd/run/module.sock (one line per request, e.g. "report 1 5 3 0": channel 6 reports 3)

An example session (paste into another shell):

  F=$url/Frontgate D=$url/Datagate
  # log in: ok, session id, 0, flags, permissions
  SID=\$(curl -s \$F --data-binary 'ses=&CMD=lgin&usr=admin&knw=$admin_pw' | cut -f2)
  dg() { curl -s \$D -H 'Content-Type: application/json' --data-binary "{\"sid\":\"\$SID\",\$1}"; echo; }
  # the new configuration holds no device yet: give device 0 its defaults
  dg '"action":"fillDBWithDeviceDefaults","device":0'
  # read reporting channel 5 of device 0, change its delay time, commit
  dg '"action":"getDataByNodePath","nodePath":"/devices/reportingChannels"' | head -c 300; echo
  dg '"action":"setDataByNodePath","nodePath":"/devices/reportingChannels","data":[{"listIndex":5,"data":{"delayTime":"1234"}}]'
  dg '"action":"commit"'
  # open the link to the module on COM1, write the parameters, open it again, read the inputs
  curl -s \$F --data-binary "ses=\$SID&CMD=IniRvlComm?port=\"1\""; echo
  curl -s \$F --data-binary "ses=\$SID&CMD=WriRvlPAlt?port=\"1\""; echo
  curl -s \$F --data-binary "ses=\$SID&CMD=IniRvlComm?port=\"1\"" > /dev/null
  # let the module report: channel 6 (item 5) takes the value 3
  python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b"report 1 5 3 0\\n"); print(s.recv(99).decode())' $dir/lighttpd/run/module.sock
  sleep 1; curl -s \$F --data-binary "ses=\$SID&CMD=GetZelData" | grep -A1 'type="channel" nr="6"'
  # export the project and download it, then upload it again: Ingestra checks it, then imports it
  curl -s \$F --data-binary "ses=\$SID&CMD=expZipPro"; echo
  curl -s \$F --data-binary "ses=\$SID&CMD=getFile&f=exp" -o $dir/KVOSystem.pcf; ls -l $dir/KVOSystem.pcf
  curl -s \$F -F "session=ses=\$SID" -F "IMPORT_PCF=@$dir/KVOSystem.pcf;filename=KVOSystem.pcf"; echo
  curl -s \$F --data-binary "ses=\$SID&CMD=impConf&sys%3Bdev=0%3E0o"; echo
  curl -s \$F --data-binary "ses=\$SID&CMD=lgout"; echo

Logs: $dir/KVO/tmp. Press Ctrl-C to stop.
EOF

wait -n "${pids[@]}" || true
echo "demo: a process ended on its own; stopping" >&2
exit 1

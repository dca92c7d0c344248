#!/bin/bash
# Starts (or stops) the real servers of the SDK's Wine client test on
# 127.0.0.1: tinyproxy with Basic authentication, and lighttpd serving JPEG
# snapshots (640x480, 642x480, 1280x1024 made by ffmpeg) with entity tags and
# a Basic-authenticated "/private/" folder. Writes "proxy PORT" and "camera
# PORT" to DIR/ports.txt.
#   web_servers.sh start DIR PROXY_USER PROXY_PASSWORD CAMERA_USER CAMERA_PASSWORD
#   web_servers.sh stop DIR
set -eu
action=$1
dir=$2

stop() {
  for name in tinyproxy lighttpd; do
    if [ -f "$dir/$name.pid" ]; then
      kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
      rm -f "$dir/$name.pid"
    fi
  done
}

# A port that nothing listens on, in a range away from the system's own.
free_port() {
  while :; do
    port=$(( 20000 + $(od -An -N2 -tu2 /dev/urandom) % 20000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

# Waits until something listens on the port (or the process is gone).
wait_listening() {
  i=0
  while [ $i -lt 100 ]; do
    if bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; then return 0; fi
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

proxy_user=$3
proxy_password=$4
camera_user=$5
camera_password=$6
stop
mkdir -p "$dir/www/private"
for size in 640x480 642x480 1280x1024; do
  ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=$size:rate=1" -frames:v 1 "$dir/www/snap_$size.jpg"
done
cp "$dir/www/snap_640x480.jpg" "$dir/www/private/snap.jpg"
printf '%s:%s\n' "$camera_user" "$camera_password" > "$dir/users"

for attempt in 1 2 3 4 5; do
  proxy_port=$(free_port)
  cat > "$dir/tinyproxy.conf" <<CONF
Port $proxy_port
Listen 127.0.0.1
Timeout 30
LogLevel Critical
MaxClients 50
DisableViaHeader Yes
BasicAuth $proxy_user $proxy_password
CONF
  /usr/bin/tinyproxy -d -c "$dir/tinyproxy.conf" < /dev/null > "$dir/tinyproxy.log" 2>&1 &
  echo $! > "$dir/tinyproxy.pid"
  wait_listening "$proxy_port" "$(cat "$dir/tinyproxy.pid")" && break
  stop
done

for attempt in 1 2 3 4 5; do
  camera_port=$(free_port)
  cat > "$dir/lighttpd.conf" <<CONF
server.document-root = "$dir/www"
server.bind = "127.0.0.1"
server.port = $camera_port
server.errorlog = "$dir/lighttpd.log"
server.modules += ("mod_auth", "mod_authn_file")
mimetype.assign = (".jpg" => "image/jpeg")
static-file.etags = "enable"
auth.backend = "plain"
auth.backend.plain.userfile = "$dir/users"
auth.require = ("/private/" => ("method" => "basic", "realm" => "camera", "require" => "valid-user"))
CONF
  /usr/sbin/lighttpd -D -f "$dir/lighttpd.conf" < /dev/null > "$dir/lighttpd.out" 2>&1 &
  echo $! > "$dir/lighttpd.pid"
  wait_listening "$camera_port" "$(cat "$dir/lighttpd.pid")" && break
  kill "$(cat "$dir/lighttpd.pid")" 2>/dev/null || true
  rm -f "$dir/lighttpd.pid"
done

printf 'proxy %s\ncamera %s\n' "$proxy_port" "$camera_port" > "$dir/ports.txt"

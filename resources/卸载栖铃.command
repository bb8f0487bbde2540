#!/usr/bin/env bash
# Removes everything this copy of the app stores for the current user, or lists it first.
#
#   bash "卸载栖铃.command" inventory --json   what would be removed, with sizes (changes nothing)
#   bash "卸载栖铃.command" purge --yes        removes it
#
# Either way it prints one JSON report on standard output and nothing else there; messages go to
# standard error. It exits 0 only when the run is complete.
#
# What belongs to the app: the channel's data and cache folders, its preferences file (with the
# damaged copies set aside beside it), the keys it filed in the desktop keyring under its bundle
# identifier, and the browser registrations of this bundle's native-messaging host. The Obsidian
# export folder (also the default one, "exports" in the data folder), the browser, its profile and
# its extensions are the user's and stay. A folder to remove that is a symbolic link is refused, not
# followed. The script sits in <bundle>/Contents/Resources; the bundle's Info.plist gives the
# channel.
set -uo pipefail
umask 077

warn() { printf '%s\n' "$*" >&2; }

mode="${1:-}"
confirm="${2:-}"
case "$mode $confirm" in
  "inventory --json" | "purge --yes") ;;
  *)
    warn "用法：bash \"$(basename -- "${BASH_SOURCE[0]}")\" inventory --json | purge --yes"
    exit 2
    ;;
esac
[ "$#" -eq 2 ] || { warn "参数过多"; exit 2; }

home="${HOME:-}"
if [[ "$home" != /* ]] || [ ! -d "$home" ]; then
  warn "HOME 未设置或不是一个存在的绝对路径"
  exit 1
fi

resources="$(cd -- "$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")" && pwd -P)"
contents="$(dirname -- "$resources")"
host_program="$contents/Helpers/LarkspanChromeBridgeHost"

# The value of a <key> in Info.plist when the next <string> holds it; empty when there is none.
info_value() {
  [ -r "$contents/Info.plist" ] || return 0
  tr -d '\n\t' <"$contents/Info.plist" | sed -n "s|.*<key>$1</key> *<string>\([^<]*\)</string>.*|\1|p"
}

case "$(info_value TindrelChannel)" in
  beta) folder_name="Larkspan Beta" bundle_id="com.orvesk.larkspan.beta" ;;
  release) folder_name="Tindrel" bundle_id="com.orvesk.tindrel" ;;
  *) folder_name="Larkspan" bundle_id="com.orvesk.larkspan" ;;
esac

# An XDG base folder when its variable holds an absolute path, else its usual place in home.
base_folder() {
  if [[ "${1:-}" == /* ]]; then printf '%s' "$1"; else printf '%s/%s' "$home" "$2"; fi
}
data_folder="$(base_folder "${XDG_DATA_HOME:-}" .local/share)/$folder_name"
cache_folder="$(base_folder "${XDG_CACHE_HOME:-}" .cache)/$folder_name"
config_home="$(base_folder "${XDG_CONFIG_HOME:-}" .config)"
preferences_folder="$config_home/tindrel"
preferences_file="$preferences_folder/$bundle_id.json"
sentinel="$data_folder/.tindrel-removal-in-progress"
bridge_socket="$data_folder/chrome-bridge-v1.sock"
# The default Obsidian export folder lies in the data folder; what the user exported stays.
exports_folder="$data_folder/exports"

# A JSON string: backslash, quote and control characters escaped.
json_text() {
  local text="$1" out="" char code i
  for ((i = 0; i < ${#text}; i++)); do
    char="${text:i:1}"
    case "$char" in
      '\') out+='\\' ;;
      '"') out+='\"' ;;
      *)
        printf -v code '%d' "'$char" 2>/dev/null || code=32
        if [ "$code" -ge 0 ] && [ "$code" -lt 32 ]; then
          printf -v char '\\u%04x' "$code"
        fi
        out+="$char"
        ;;
    esac
  done
  printf '"%s"' "$out"
}

# The "path" of a native-messaging manifest, unescaped; empty when it has none.
manifest_host_path() {
  local value
  value="$(sed -n -E 's/^.*"path"[[:space:]]*:[[:space:]]*"(([^"\\]|\\.)*)".*$/\1/p' -- "$1" | head -n1)"
  value="${value//\\\//\/}"
  value="${value//\\\"/\"}"
  printf '%s' "${value//\\\\/\\}"
}

# Registrations of this bundle's host only: another copy of the app may have registered its own.
bridge_manifests=()
for browser in google-chrome chromium; do
  manifest="$config_home/$browser/NativeMessagingHosts/com.larkspan.chrome_bridge.json"
  if [ -f "$manifest" ] && [ ! -L "$manifest" ] && [ "$(manifest_host_path "$manifest")" = "$host_program" ]; then
    bridge_manifests+=("$manifest")
  fi
done

# Bytes under a path (a folder's files, or a file); 0 when it does not exist.
size_of() {
  if [ -e "$1" ] || [ -L "$1" ]; then
    du -s -B1 -P -- "$1" 2>/dev/null | cut -f1 | head -n1
  else
    printf '0'
  fi
}

# What the data folder holds but the export folder and the sentinel, one path after another.
data_entries() {
  local entry
  while IFS= read -r -d '' entry; do
    [ "$entry" = "$exports_folder" ] || [ "$entry" = "$sentinel" ] || printf '%s\0' "$entry"
  done < <(find "$data_folder" -mindepth 1 -maxdepth 1 -print0)
}

# This channel's preferences file and the damaged copies and half-written files left beside it.
preferences_entries() {
  [ -d "$preferences_folder" ] && [ ! -L "$preferences_folder" ] || return 0
  find "$preferences_folder" -mindepth 1 -maxdepth 1 \( -name "$bundle_id.json" -o -name "$bundle_id.json.*" \) -print0
}

# Folders this script removes must be the folders themselves: removing a link would leave all it
# points to behind (and the sentinel in it), so a link is refused and never followed.
linked_folders=()
for folder in "$data_folder" "$data_folder/data" "$cache_folder" "$preferences_folder"; do
  if [ -L "$folder" ]; then linked_folders+=("$folder"); fi
done
link_notice() { # path
  printf '%s 是指向 %s 的符号链接；为免误删，清理不会跟随它，也不会进行。请先把数据移回原处或移除这个链接，再重新尝试。' \
    "$1" "$(readlink -- "$1")"
}
# The notice for a category when one of its folders is a link; empty otherwise.
linked_notice_for() { # path...
  local folder linked
  for folder in "$@"; do
    for linked in "${linked_folders[@]}"; do
      if [ "$folder" = "$linked" ]; then link_notice "$linked"; return 0; fi
    done
  done
}

# The session bus as libsecret finds it: the variable, else the socket in the runtime folder.
session_bus_address() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    printf '%s' "$DBUS_SESSION_BUS_ADDRESS"
    return 0
  fi
  local runtime="${XDG_RUNTIME_DIR:-}" escaped="" char i
  [[ "$runtime" == /* ]] && [ -S "$runtime/bus" ] || return 1
  local LC_ALL=C
  for ((i = 0; i < ${#runtime}; i++)); do
    char="${runtime:i:1}"
    case "$char" in
      [-0-9A-Za-z_/.\\*]) escaped+="$char" ;;
      *) printf -v char '%%%02x' "'$char"; escaped+="$char" ;;
    esac
  done
  printf 'unix:path=%s/bus' "$escaped"
}
keyring_bus="$(session_bus_address)" || keyring_bus=""
keyring_available() { [ -n "$keyring_bus" ] && command -v secret-tool >/dev/null 2>&1; }
keyring_tool() { DBUS_SESSION_BUS_ADDRESS="$keyring_bus" timeout 60 secret-tool "$@"; }

# A host of this channel still listening on its socket: its socket is named in the kernel's table
# of Unix sockets until the host closes it, also after the file itself is gone.
bridge_host_listening() {
  if [ -r /proc/net/unix ]; then
    SOCKET=" $bridge_socket" awk 'BEGIN { s = ENVIRON["SOCKET"]; n = length(s) }
      substr($0, length($0) - n + 1) == s { found = 1; exit } END { exit !found }' /proc/net/unix
  else
    [ -S "$bridge_socket" ]
  fi
}

records=()
total=0
success=true
add_record() { # id title detail status [bytes]
  local record
  record="{\"id\": $(json_text "$1"), \"title\": $(json_text "$2"), \"detail\": $(json_text "$3"), \"status\": \"$4\""
  if [ -n "${5:-}" ]; then record+=", \"byteCount\": $5"; fi
  records+=("$record}")
}

finish() {
  local joined="" record
  for record in "${records[@]}"; do joined+="${joined:+, }$record"; done
  printf '{"version": 1, "mode": "%s", "success": %s, "totalByteCount": %s, "categories": [%s]}\n' \
    "$mode" "$success" "$total" "$joined"
  if [ "$success" = true ]; then exit 0; else exit 1; fi
}

data_title="应用数据"
caches_title="缓存"
preferences_title="偏好设置"
keyring_title="密钥环中的 API 密钥"
keyring_detail="桌面密钥环中服务名为 $bundle_id 的条目"
bridge_title="浏览器原生桥注册"
bridge_detail="Chrome 与 Chromium 中指向本应用的原生消息宿主清单"
data_detail="$data_folder"
if [ -e "$exports_folder" ] || [ -L "$exports_folder" ]; then
  data_detail="$data_folder（保留其中的导出文件夹 $exports_folder）"
fi
preferences_detail="$preferences_file（含旁边留存的损坏副本）"

if [ "$mode" = inventory ]; then
  # Data folder: everything but the exports.
  notice="$(linked_notice_for "$data_folder" "$data_folder/data")"
  if [ -n "$notice" ]; then
    add_record data "$data_title" "$notice" size_unavailable
  elif [ -d "$data_folder" ]; then
    bytes=0
    while IFS= read -r -d '' entry; do
      size="$(size_of "$entry")"
      [[ "$size" =~ ^[0-9]+$ ]] && bytes=$((bytes + size))
    done < <(data_entries)
    total=$((total + bytes))
    add_record data "$data_title" "$data_detail" present "$bytes"
  else
    add_record data "$data_title" "$data_detail" missing 0
  fi

  notice="$(linked_notice_for "$cache_folder")"
  if [ -n "$notice" ]; then
    add_record caches "$caches_title" "$notice" size_unavailable
  elif [ -e "$cache_folder" ]; then
    bytes="$(size_of "$cache_folder")"
    [[ "$bytes" =~ ^[0-9]+$ ]] || bytes=0
    total=$((total + bytes))
    add_record caches "$caches_title" "$cache_folder" present "$bytes"
  else
    add_record caches "$caches_title" "$cache_folder" missing 0
  fi

  notice="$(linked_notice_for "$preferences_folder")"
  if [ -n "$notice" ]; then
    add_record preferences "$preferences_title" "$notice" size_unavailable
  else
    bytes=0 found=false
    while IFS= read -r -d '' entry; do
      found=true
      size="$(size_of "$entry")"
      [[ "$size" =~ ^[0-9]+$ ]] && bytes=$((bytes + size))
    done < <(preferences_entries)
    total=$((total + bytes))
    if [ "$found" = true ]; then
      add_record preferences "$preferences_title" "$preferences_detail" present "$bytes"
    else
      add_record preferences "$preferences_title" "$preferences_detail" missing 0
    fi
  fi

  # Reading the keyring would ask the user to unlock it; its size is not known anyway.
  add_record keyring "$keyring_title" "$keyring_detail" size_unavailable
  bridge_bytes=0
  for manifest in "${bridge_manifests[@]}"; do
    bridge_bytes=$((bridge_bytes + $(size_of "$manifest")))
  done
  total=$((total + bridge_bytes))
  if [ "${#bridge_manifests[@]}" -gt 0 ]; then
    add_record native-bridge "$bridge_title" "$bridge_detail" present "$bridge_bytes"
  else
    add_record native-bridge "$bridge_title" "$bridge_detail" missing 0
  fi
  finish
fi

# Purge. Nothing is touched while a folder to remove is a link.
if [ "${#linked_folders[@]}" -gt 0 ]; then
  for folder in "${linked_folders[@]}"; do warn "$(link_notice "$folder")"; done
  success=false
  refused() { # id title paths...
    local id="$1" title="$2" notice
    shift 2
    notice="$(linked_notice_for "$@")"
    add_record "$id" "$title" "未清理：${notice:-因有文件夹是符号链接，本次没有清理任何项目。}" removed 0
  }
  refused data "$data_title" "$data_folder" "$data_folder/data"
  refused caches "$caches_title" "$cache_folder"
  refused preferences "$preferences_title" "$preferences_folder"
  refused keyring "$keyring_title"
  refused native-bridge "$bridge_title"
  finish
fi

# The sentinel makes a running host quit and a new one exit at once. It stays until a running
# host has seen it and gone (the host looks every 200 ms), and goes when the purge ends, whatever
# happened, so that a host is never locked out for good.
data_existed=false
[ -d "$data_folder" ] && data_existed=true
if mkdir -p -- "$data_folder" && : >"$sentinel"; then
  trap 'rm -f -- "$sentinel"; rmdir -- "$data_folder" 2>/dev/null' EXIT
  for ((wait = 0; wait < 200; wait++)); do
    bridge_host_listening || break
    sleep 0.05
  done
else
  warn "无法创建标记文件：$sentinel"
  success=false
fi
host_stopped=true
if bridge_host_listening; then
  warn "原生桥程序在 10 秒内没有退出：$bridge_socket"
  host_stopped=false
  success=false
fi

# Everything in the data folder but the exports and the sentinel, then the folder itself once the
# sentinel goes (unless the exports keep it).
if [ "$data_existed" = true ]; then
  data_left=false
  while IFS= read -r -d '' entry; do
    rm -rf -- "$entry" || data_left=true
  done < <(data_entries)
  if [ "$data_left" = true ]; then
    warn "无法完全移除：$data_folder"
    success=false
  fi
  add_record data "$data_title" "$data_detail" removed 0
else
  add_record data "$data_title" "$data_detail" missing 0
fi

if [ -e "$cache_folder" ]; then
  if rm -rf -- "$cache_folder" && [ ! -e "$cache_folder" ]; then :; else
    warn "无法移除：$cache_folder"
    success=false
  fi
  add_record caches "$caches_title" "$cache_folder" removed 0
else
  add_record caches "$caches_title" "$cache_folder" missing 0
fi

preferences_found=false
while IFS= read -r -d '' entry; do
  preferences_found=true
  rm -rf -- "$entry" || { warn "无法移除：$entry"; success=false; }
done < <(preferences_entries)
# The folder is shared with the other channels' preferences; it goes only when it is empty.
[ -d "$preferences_folder" ] && rmdir -- "$preferences_folder" 2>/dev/null
if [ "$preferences_found" = true ]; then
  add_record preferences "$preferences_title" "$preferences_detail" removed 0
else
  add_record preferences "$preferences_title" "$preferences_detail" missing 0
fi

# The keys the app filed: the desktop keyring's items whose "server" is the bundle identifier.
# The app removes them itself first; these are what it could not reach.
keyring_items() { keyring_tool search --all server "$bundle_id" 2>&1 | grep -c '^\[/'; }
if keyring_available && [ "$(keyring_items)" -gt 0 ]; then
  keyring_tool clear server "$bundle_id" 2>/dev/null
  if [ "$(keyring_items)" -eq 0 ]; then
    add_record keyring "$keyring_title" "$keyring_detail" removed 0
  else
    warn "无法移除密钥环中的条目（密钥环可能已锁定）"
    success=false
    add_record keyring "$keyring_title" "$keyring_detail" removed 0
  fi
else
  # Nothing there, or no keyring to look in: the app knows whether it filed a key.
  add_record keyring "$keyring_title" "$keyring_detail" missing 0
fi

bridge_notice="$bridge_detail"
[ "$host_stopped" = true ] || bridge_notice="$bridge_detail；仍在运行的原生桥程序没有退出，请关闭浏览器后重新尝试"
if [ "${#bridge_manifests[@]}" -gt 0 ]; then
  bridge_ok=true
  for manifest in "${bridge_manifests[@]}"; do rm -f -- "$manifest" || bridge_ok=false; done
  [ "$bridge_ok" = true ] || { warn "无法移除原生桥注册"; success=false; }
  add_record native-bridge "$bridge_title" "$bridge_notice" removed 0
else
  add_record native-bridge "$bridge_title" "$bridge_notice" missing 0
fi
finish

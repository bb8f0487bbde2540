#!/usr/bin/env bash
# Removes everything this copy of the app stores for the current user, or lists it first.
#
#   bash "卸载栖铃.command" inventory --json   what would be removed, with sizes (changes nothing)
#   bash "卸载栖铃.command" purge --yes        removes it
#
# Either way it prints one JSON report on standard output and nothing else there; messages go to
# standard error. It exits 0 only when the run is complete.
#
# What belongs to the app: the channel's data and cache folders, its preferences file, the keys it
# filed in the desktop keyring under its bundle identifier, and the browser registrations of this
# bundle's native-messaging host. The Obsidian export folder, the browser, its profile and its
# extensions are the user's and stay. The script sits in <bundle>/Contents/Resources; the bundle's
# Info.plist gives the channel.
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
preferences_file="$config_home/tindrel/$bundle_id.json"
sentinel="$data_folder/.tindrel-removal-in-progress"

# Registrations of this bundle's host only: another copy of the app may have registered its own.
bridge_manifests=()
for browser in google-chrome chromium; do
  manifest="$config_home/$browser/NativeMessagingHosts/com.larkspan.chrome_bridge.json"
  if [ -f "$manifest" ] && [ ! -L "$manifest" ] && grep -qF -- "$host_program\"" "$manifest"; then
    bridge_manifests+=("$manifest")
  fi
done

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

# Bytes under a path (a folder's files, or a file); 0 when it does not exist.
size_of() {
  if [ -e "$1" ] || [ -L "$1" ]; then
    du -s -B1 -P -- "$1" 2>/dev/null | cut -f1 | head -n1
  else
    printf '0'
  fi
}

keyring_available() {
  command -v secret-tool >/dev/null 2>&1 && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]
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

# Inventory of one path: present with its size, or missing with 0.
list_path() { # id title path
  local bytes
  if [ -e "$3" ] || [ -L "$3" ]; then
    bytes="$(size_of "$3")"
    [[ "$bytes" =~ ^[0-9]+$ ]] || bytes=0
    total=$((total + bytes))
    add_record "$1" "$2" "$3" present "$bytes"
  else
    add_record "$1" "$2" "$3" missing 0
  fi
}

# Removal of one path; a link is removed itself, never followed.
remove_path() { # id title path
  if [ -e "$3" ] || [ -L "$3" ]; then
    if rm -rf -- "$3" && [ ! -e "$3" ] && [ ! -L "$3" ]; then
      add_record "$1" "$2" "$3" removed 0
    else
      warn "无法移除：$3"
      success=false
      add_record "$1" "$2" "$3" removed 0
    fi
  else
    add_record "$1" "$2" "$3" missing 0
  fi
}

finish() {
  local joined="" record
  for record in "${records[@]}"; do joined+="${joined:+, }$record"; done
  printf '{"version": 1, "mode": "%s", "success": %s, "totalByteCount": %s, "categories": [%s]}\n' \
    "$mode" "$success" "$total" "$joined"
  if [ "$success" = true ]; then exit 0; else exit 1; fi
}

keyring_title="密钥环中的 API 密钥"
keyring_detail="桌面密钥环中服务名为 $bundle_id 的条目"
bridge_title="浏览器原生桥注册"
bridge_detail="Chrome 与 Chromium 中指向本应用的原生消息宿主清单"

if [ "$mode" = inventory ]; then
  list_path data "应用数据" "$data_folder"
  list_path caches "缓存" "$cache_folder"
  list_path preferences "偏好设置" "$preferences_file"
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

# Purge. The sentinel makes a running host quit and a new one exit at once; it goes when the
# purge ends, whatever happened, so the host is never locked out for good.
mkdir -p -- "$data_folder" && : >"$sentinel" || { warn "无法创建标记文件：$sentinel"; success=false; }
trap 'rm -f -- "$sentinel"; rmdir -- "$data_folder" 2>/dev/null' EXIT

# Everything in the data folder but the sentinel, then the folder itself once the sentinel goes.
data_left=false
if [ -d "$data_folder" ] && [ ! -L "$data_folder" ]; then
  while IFS= read -r -d '' entry; do
    [ "$entry" = "$sentinel" ] && continue
    rm -rf -- "$entry" || data_left=true
  done < <(find "$data_folder" -mindepth 1 -maxdepth 1 -print0)
  if [ "$data_left" = true ]; then
    warn "无法完全移除：$data_folder"
    success=false
  fi
  add_record data "应用数据" "$data_folder" removed 0
else
  remove_path data "应用数据" "$data_folder"
fi
remove_path caches "缓存" "$cache_folder"
remove_path preferences "偏好设置" "$preferences_file"

# The keys the app filed: the desktop keyring's items whose "server" is the bundle identifier.
keyring_items() { secret-tool search --all server "$bundle_id" 2>&1 | grep -c '^\[/' ; }
if keyring_available && [ "$(keyring_items)" -gt 0 ]; then
  secret-tool clear server "$bundle_id" 2>/dev/null
  if [ "$(keyring_items)" -eq 0 ]; then
    add_record keyring "$keyring_title" "$keyring_detail" removed 0
  else
    warn "无法移除密钥环中的条目（密钥环可能已锁定）"
    success=false
    add_record keyring "$keyring_title" "$keyring_detail" removed 0
  fi
else
  # Without a reachable keyring the app could not have filed any key there either.
  add_record keyring "$keyring_title" "$keyring_detail" missing 0
fi

if [ "${#bridge_manifests[@]}" -gt 0 ]; then
  bridge_ok=true
  for manifest in "${bridge_manifests[@]}"; do rm -f -- "$manifest" || bridge_ok=false; done
  [ "$bridge_ok" = true ] || { warn "无法移除原生桥注册"; success=false; }
  add_record native-bridge "$bridge_title" "$bridge_detail" removed 0
else
  add_record native-bridge "$bridge_title" "$bridge_detail" missing 0
fi
finish

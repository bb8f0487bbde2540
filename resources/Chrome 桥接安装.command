#!/usr/bin/env bash
# Registers the native-messaging host of the app bundle this script lies in with Google Chrome and
# Chromium, for the current user, and leaves the developer-mode copy of the browser extension in the
# app's data folder; or takes both away again.
#
#   bash "Chrome 桥接安装.command" install     (the app's repair command)
#   bash "Chrome 桥接安装.command" uninstall
#
# It writes nothing but "com.larkspan.chrome_bridge.json" in the browsers' NativeMessagingHosts
# folders under $XDG_CONFIG_HOME (or ~/.config) and the "ChromeExtension" folder in the channel's
# data folder; running it again gives the same files. The script sits in
# <bundle>/Contents/Resources/ChromeExtension beside the extension's files; the host it names is
# <bundle>/Contents/Helpers/LarkspanChromeBridgeHost, and the bundle's Info.plist gives the channel.
set -euo pipefail
umask 022

readonly host_name="com.larkspan.chrome_bridge"
readonly browser_folders=("google-chrome" "chromium")

say() { printf '%s\n' "$*"; }
die() {
  printf '错误：%s\n' "$*" >&2
  exit 1
}
usage() {
  say "用法：bash \"$(basename -- "${BASH_SOURCE[0]}")\" install | uninstall"
  say "  install    注册栖铃原生桥（Chrome 与 Chromium），并放好开发者模式扩展目录"
  say "  uninstall  移除原生桥注册与开发者模式扩展目录"
}

# An XDG base folder: the variable when it holds an absolute path, else the fallback below home.
xdg_folder() {
  local value="$1" fallback="$2"
  if [[ "$value" == /* ]]; then
    printf '%s' "$value"
  else
    printf '%s/%s' "$home" "$fallback"
  fi
}

# The text of a <string> that follows <key>$1</key> in the bundle's Info.plist; empty when none.
plist_string() {
  local key="$1"
  [ -r "$info_plist" ] || return 0
  awk -v key="<key>$key</key>" '
    found { if (match($0, /<string>[^<]*<\/string>/)) print substr($0, RSTART + 8, RLENGTH - 17); exit }
    index($0, key) { found = 1; rest = substr($0, index($0, key) + length(key));
      if (match(rest, /<string>[^<]*<\/string>/)) { print substr(rest, RSTART + 8, RLENGTH - 17); exit } }
  ' "$info_plist"
}

json_string() {
  local text="$1"
  text="${text//\\/\\\\}"
  text="${text//\"/\\\"}"
  printf '"%s"' "$text"
}

# The extension id the browser derives from the manifest's public key: the first 32 hexadecimal
# digits of its SHA-256, written with the letters a to p.
extension_id() {
  local key
  key="$(sed -n 's/^[[:space:]]*"key"[[:space:]]*:[[:space:]]*"\([A-Za-z0-9+/=]*\)".*/\1/p' "$extension_source/manifest.json")"
  [ -n "$key" ] || die "扩展的 manifest.json 中没有公钥（key），无法确定扩展 ID：$extension_source/manifest.json"
  printf '%s' "$key" | base64 -d | sha256sum | cut -c1-32 | tr '0-9a-f' 'a-p'
}

# A NativeMessagingHosts folder that is a link would carry the manifest somewhere else.
checked_manifest_folder() {
  local folder="$1"
  if [ -L "$folder" ]; then die "拒绝写入：$folder 是符号链接"; fi
  if [ -e "$folder" ] && [ ! -d "$folder" ]; then die "拒绝写入：$folder 不是文件夹"; fi
  printf '%s' "$folder"
}

# Written beside the target and renamed over it, so a link at the manifest's name is replaced, not
# followed, and a reader never sees half a file.
write_manifest() {
  local folder="$1" content="$2" target temporary
  target="$folder/$host_name.json"
  mkdir -p -- "$folder"
  temporary="$(mktemp -- "$folder/.$host_name.XXXXXX")"
  if ! printf '%s\n' "$content" >"$temporary" || ! chmod 644 -- "$temporary" || ! mv -f -T -- "$temporary" "$target"; then
    rm -f -- "$temporary"
    die "无法写入 $target"
  fi
  say "已注册原生桥：$target"
}

# The manifest names this bundle's host (its "path" entry, as this script writes it).
manifest_names_this_host() {
  local target="$1"
  [ -f "$target" ] && grep -qF -- "\"path\": $(json_string "$host")," "$target"
}

copy_extension() {
  local parent destination staging entry
  destination="$extension_copy"
  parent="$(dirname -- "$destination")"
  (umask 077 && mkdir -p -- "$parent")
  staging="$(mktemp -d -- "$parent/.ChromeExtension.XXXXXX")"
  for entry in "$extension_source"/*; do
    case "$(basename -- "$entry")" in
      *.command) continue ;;
    esac
    if ! cp -R -- "$entry" "$staging/"; then
      rm -rf -- "$staging"
      die "无法复制扩展文件 $entry"
    fi
  done
  chmod 755 -- "$staging"
  # A link at the folder's name is removed itself; nothing it points to is touched.
  if [ -L "$destination" ] || [ -e "$destination" ]; then rm -rf -- "$destination"; fi
  mv -T -- "$staging" "$destination"
  say "已放好开发者模式扩展目录：$destination"
}

remove_extension_copy() {
  if [ -L "$extension_copy" ] || [ -e "$extension_copy" ]; then
    rm -rf -- "$extension_copy"
    say "已移除开发者模式扩展目录：$extension_copy"
  fi
}

command="${1:-}"
case "$command" in
  install | uninstall) ;;
  -h | --help | help)
    usage
    exit 0
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
[ "$#" -eq 1 ] || {
  usage >&2
  exit 2
}

home="${HOME:-}"
[[ "$home" == /* ]] && [ -d "$home" ] || die "HOME 未设置或不是一个存在的绝对路径"

script="$(readlink -f -- "${BASH_SOURCE[0]}")"
extension_source="$(dirname -- "$script")"
contents="$(cd -- "$extension_source/../.." && pwd -P)"
host="$contents/Helpers/LarkspanChromeBridgeHost"
info_plist="$contents/Info.plist"
case "$host" in
  *[[:cntrl:]]*) die "应用所在路径含有控制字符，浏览器无法使用：$host" ;;
esac

case "$(plist_string TindrelChannel)" in
  beta) channel_folder="Larkspan Beta" ;;
  release) channel_folder="Tindrel" ;;
  *) channel_folder="Larkspan" ;;
esac

config_home="$(xdg_folder "${XDG_CONFIG_HOME:-}" .config)"
data_home="$(xdg_folder "${XDG_DATA_HOME:-}" .local/share)"
extension_copy="$data_home/$channel_folder/ChromeExtension"

if [ "$command" = install ]; then
  [ -f "$host" ] || die "找不到原生桥程序：$host（请从完整的应用包中运行本脚本）"
  if [ ! -x "$host" ]; then chmod +x -- "$host" 2>/dev/null || die "原生桥程序不可执行，且无法修改权限：$host"; fi
  [ -f "$extension_source/manifest.json" ] || die "找不到扩展文件：$extension_source/manifest.json"

  origins="\"chrome-extension://$(extension_id)/\""
  # The store's copy of the extension has the id of its listing.
  store_id="$(plist_string TindrelChromeWebStoreItemID)"
  if [[ "$store_id" =~ ^[a-p]{32}$ ]] && [[ "$origins" != *"$store_id"* ]]; then
    origins="$origins, \"chrome-extension://$store_id/\""
  fi
  manifest="{
  \"name\": \"$host_name\",
  \"description\": \"栖铃 Bridge 原生消息宿主\",
  \"path\": $(json_string "$host"),
  \"type\": \"stdio\",
  \"allowed_origins\": [$origins]
}"

  folders=()
  for browser in "${browser_folders[@]}"; do
    folders+=("$(checked_manifest_folder "$config_home/$browser/NativeMessagingHosts")")
  done
  for folder in "${folders[@]}"; do write_manifest "$folder" "$manifest"; done
  copy_extension
  say "完成。请回到栖铃点「重新检查」；若扩展未加载，可在浏览器扩展页以开发者模式加载上面的扩展目录。"
else
  for browser in "${browser_folders[@]}"; do
    folder="$(checked_manifest_folder "$config_home/$browser/NativeMessagingHosts")"
    target="$folder/$host_name.json"
    if [ -L "$target" ]; then
      rm -f -- "$target"
      say "已移除原生桥注册：$target"
    elif [ -e "$target" ]; then
      # Another copy of the app (another channel or place) may have registered its own host since.
      if manifest_names_this_host "$target"; then
        rm -f -- "$target"
        say "已移除原生桥注册：$target"
      else
        say "保留 $target：它指向另一个栖铃应用的原生桥"
      fi
    fi
  done
  remove_extension_copy
  say "完成。"
fi

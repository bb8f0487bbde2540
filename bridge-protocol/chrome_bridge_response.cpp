#include "bridge-protocol/chrome_bridge_response.h"

#include "bridge-protocol/message_fields.h"

namespace ls {
namespace {

namespace mf = message_fields;
using bridge_json::Reader;
using bridge_json::Writer;

ChromeBridgeTab readTab(Reader& r) {
  std::optional<std::int64_t> tabId, index;
  std::optional<std::string> title, url;
  r.readObject([&](std::string_view key) {
    if (key == "tabId") tabId = mf::requiredInt64(r, key);
    else if (key == "index") index = mf::requiredInt64(r, key);
    else if (key == "title") title = mf::requiredString(r, key);
    else if (key == "url") url = mf::requiredString(r, key);
    else r.skipValue();
  });
  return ChromeBridgeTab{mf::require(tabId, "tabId"), mf::require(index, "index"), mf::require(title, "title"),
                         mf::require(url, "url")};
}

ChromeBridgeWindow readWindow(Reader& r) {
  std::optional<std::int64_t> windowId, index;
  std::optional<std::vector<ChromeBridgeTab>> tabs;
  r.readObject([&](std::string_view key) {
    if (key == "windowId") {
      windowId = mf::requiredInt64(r, key);
    } else if (key == "index") {
      index = mf::requiredInt64(r, key);
    } else if (key == "tabs") {
      mf::refuseNull(r, key);
      std::vector<ChromeBridgeTab> list;
      r.readArray([&] { list.push_back(readTab(r)); });
      tabs = std::move(list);
    } else {
      r.skipValue();
    }
  });
  return ChromeBridgeWindow{mf::require(windowId, "windowId"), mf::require(index, "index"),
                            mf::require(tabs, "tabs")};
}

ChromeBridgeErrorPayload readError(Reader& r) {
  std::optional<std::string> code, message;
  r.readObject([&](std::string_view key) {
    if (key == "code") code = mf::requiredString(r, key);
    else if (key == "message") message = mf::requiredString(r, key);
    else r.skipValue();
  });
  return ChromeBridgeErrorPayload{mf::require(code, "code"), mf::require(message, "message")};
}

void writeTab(Writer& w, const ChromeBridgeTab& tab) {
  w.beginObject();
  w.key("tabId");
  w.int64(tab.tabId);
  w.key("index");
  w.int64(tab.index);
  w.key("title");
  w.string(tab.title);
  w.key("url");
  w.string(tab.url);
  w.endObject();
}

void writeWindow(Writer& w, const ChromeBridgeWindow& window) {
  w.beginObject();
  w.key("windowId");
  w.int64(window.windowId);
  w.key("index");
  w.int64(window.index);
  w.key("tabs");
  w.beginArray();
  for (const auto& tab : window.tabs) writeTab(w, tab);
  w.endArray();
  w.endObject();
}

}  // namespace

void ChromeBridgeResponse::appendJson(std::string& out) const {
  mf::encode(out, [&](Writer& w) {
    w.beginObject();
    w.key("protocolVersion");
    w.int64(protocolVersion);
    w.key("requestId");
    w.string(requestId.toString());
    if (windows) {
      w.key("windows");
      w.beginArray();
      for (const auto& window : *windows) writeWindow(w, window);
      w.endArray();
    }
    if (html) {
      w.key("html");
      w.string(*html);
    }
    if (error) {
      w.key("error");
      w.beginObject();
      w.key("code");
      w.string(error->code);
      w.key("message");
      w.string(error->message);
      w.endObject();
    }
    if (extensionInstallType) {
      w.key("extensionInstallType");
      w.string(*extensionInstallType);
    }
    w.endObject();
  });
}

std::string ChromeBridgeResponse::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

ChromeBridgeResponse ChromeBridgeResponse::fromJson(std::string_view text) {
  return mf::decodeWhole(text, [](Reader& r) {
    std::optional<std::int64_t> version;
    std::optional<BridgeUuid> requestId;
    ChromeBridgeResponse response{0, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    r.readObject([&](std::string_view key) {
      if (key == "protocolVersion") {
        version = mf::requiredInt64(r, key);
      } else if (key == "requestId") {
        requestId = mf::requiredUuid(r, key);
      } else if (key == "windows") {
        response.windows.reset();
        if (r.consumeNull()) return;
        std::vector<ChromeBridgeWindow> list;
        r.readArray([&] { list.push_back(readWindow(r)); });
        response.windows = std::move(list);
      } else if (key == "html") {
        response.html = mf::optionalString(r);
      } else if (key == "error") {
        response.error.reset();
        if (!r.consumeNull()) response.error = readError(r);
      } else if (key == "extensionInstallType") {
        response.extensionInstallType = mf::optionalString(r);
      } else {
        r.skipValue();
      }
    });
    response.protocolVersion = mf::require(version, "protocolVersion");
    response.requestId = mf::require(requestId, "requestId");
    return response;
  });
}

}  // namespace ls

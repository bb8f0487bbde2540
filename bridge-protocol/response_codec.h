/*
 * Reads and writes the JSON of a response. On the way in, each reader gathers members into
 * optionals as their keys turn up, in any order, passes over unknown ones, and builds its struct
 * once the object has ended. On the way out, members go in a fixed order and absent optional ones
 * are left out altogether. The page text is reached only through a member pointer and a callback,
 * so one decode and one encode serve both response types.
 */
#pragma once

// The JSON rules of a response, shared by ChromeBridgeResponse and ChromeBridgeRelayedResponse,
// which differ only in how they hold the page text. Internal to this library.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge-protocol/bridge_json.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "bridge-protocol/message_fields.h"

namespace ls::response_codec {

namespace mf = message_fields;
using bridge_json::Reader;
using bridge_json::Writer;

inline ChromeBridgeTab readTab(Reader& r) {
  // Optionals tell a missing member from one that is 0 or an empty string. If a key comes twice,
  // the later value replaces the earlier.
  std::optional<std::int64_t> tabId, index;
  std::optional<std::string> title, url;
  r.readObject([&](std::string_view key) {
    if (key == "tabId") tabId = mf::requiredInt64(r, key);
    else if (key == "index") index = mf::requiredInt64(r, key);
    else if (key == "title") title = mf::requiredString(r, key);
    else if (key == "url") url = mf::requiredString(r, key);
    else r.skipValue();
  });
  // The values go in by position, and the neighbours share a type, so swapping two would still
  // compile. They are evaluated left to right: with title and url both missing, the error names
  // title.
  return ChromeBridgeTab{mf::require(tabId, "tabId"), mf::require(index, "index"), mf::require(title, "title"),
                         mf::require(url, "url")};
}

inline ChromeBridgeWindow readWindow(Reader& r) {
  std::optional<std::int64_t> windowId, index;
  std::optional<std::vector<ChromeBridgeTab>> tabs;
  r.readObject([&](std::string_view key) {
    if (key == "windowId") {
      windowId = mf::requiredInt64(r, key);
    } else if (key == "index") {
      index = mf::requiredInt64(r, key);
    } else if (key == "tabs") {
      // The other members get this null check inside their required helpers; an array has no such
      // helper, so it is made here.
      mf::refuseNull(r, key);
      std::vector<ChromeBridgeTab> list;
      r.readArray([&] { list.push_back(readTab(r)); });
      tabs = std::move(list);
    } else {
      r.skipValue();
    }
  });
  return ChromeBridgeWindow{mf::require(windowId, "windowId"), mf::require(index, "index"), mf::require(tabs, "tabs")};
}

inline ChromeBridgeErrorPayload readError(Reader& r) {
  std::optional<std::string> code, message;
  r.readObject([&](std::string_view key) {
    if (key == "code") code = mf::requiredString(r, key);
    else if (key == "message") message = mf::requiredString(r, key);
    else r.skipValue();
  });
  return ChromeBridgeErrorPayload{mf::require(code, "code"), mf::require(message, "message")};
}

inline void writeTab(Writer& w, const ChromeBridgeTab& tab) {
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

inline void writeWindow(Writer& w, const ChromeBridgeWindow& window) {
  w.beginObject();
  w.key("windowId");
  w.int64(window.windowId);
  w.key("index");
  w.int64(window.index);
  // Written even when the window has no tabs, as an empty array, because readWindow refuses a
  // window without this member.
  w.key("tabs");
  w.beginArray();
  for (const auto& tab : window.tabs) writeTab(w, tab);
  w.endArray();
  w.endObject();
}

// R has the members of a response, with the page text in the member `Page`; readPage reads that
// text (null already taken as absent), writePage writes it.
template <class R, std::optional<std::string> R::*Page, class ReadPage>
R decode(std::string_view text, ReadPage readPage) {
  return mf::decodeWhole(text, [&](Reader& r) {
    std::optional<std::int64_t> version;
    std::optional<BridgeUuid> requestId;
    R response{};
    r.readObject([&](std::string_view key) {
      if (key == "protocolVersion") {
        version = mf::requiredInt64(r, key);
      } else if (key == "requestId") {
        requestId = mf::requiredUuid(r, key);
      } else if (key == "windows") {
        // Null leaves windows absent, whereas an empty array gives a list that is present but
        // empty, and encode keeps the two apart. The return below leaves only the callback for
        // this key, so reading goes on with the next member.
        response.windows.reset();
        if (r.consumeNull()) return;
        std::vector<ChromeBridgeWindow> list;
        r.readArray([&] { list.push_back(readWindow(r)); });
        response.windows = std::move(list);
      } else if (key == "html") {
        // The null test comes first, so readPage is called only for a value that is not null, and
        // it must consume that value whole for the reader to reach the next key.
        response.*Page = r.consumeNull() ? std::nullopt : std::optional<std::string>(readPage(r));
      } else if (key == "error") {
        response.error.reset();
        if (!r.consumeNull()) response.error = readError(r);
      } else if (key == "extensionInstallType") {
        response.extensionInstallType = mf::optionalString(r);
      } else if (key == "browserName") {
        response.browserName = mf::optionalString(r);
      } else {
        r.skipValue();
      }
    });
    // Can be checked only now, since the two may stand anywhere in the object. Only the presence
    // of the version is required here; whether its value is accepted is for the caller to check,
    // as LengthPrefixedJSON does after fromJson.
    response.protocolVersion = mf::require(version, "protocolVersion");
    response.requestId = mf::require(requestId, "requestId");
    return response;
  });
}

template <class R, std::optional<std::string> R::*Page, class WritePage>
void encode(const R& response, std::string& out, WritePage writePage) {
  // The JSON is appended to out. If the writer throws a WriteError midway, mf::encode cuts out
  // back to its earlier length, so what stood there before is kept and no partial object remains.
  mf::encode(out, [&](Writer& w) {
    w.beginObject();
    w.key("protocolVersion");
    w.int64(response.protocolVersion);
    w.key("requestId");
    w.string(response.requestId.toString());
    if (response.windows) {
      w.key("windows");
      w.beginArray();
      for (const auto& window : *response.windows) writeWindow(w, window);
      w.endArray();
    }
    if (response.*Page) {
      w.key("html");
      // The key is already out, so writePage must write exactly one value.
      writePage(w, *(response.*Page));
    }
    if (response.error) {
      w.key("error");
      w.beginObject();
      w.key("code");
      w.string(response.error->code);
      w.key("message");
      w.string(response.error->message);
      w.endObject();
    }
    if (response.extensionInstallType) {
      w.key("extensionInstallType");
      w.string(*response.extensionInstallType);
    }
    if (response.browserName) {
      w.key("browserName");
      w.string(*response.browserName);
    }
    w.endObject();
  });
}

}  // namespace ls::response_codec

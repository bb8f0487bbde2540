#pragma once

// Names of the internet standing in front of a loopback server while this lives: every
// CurlHttpClient of the process resolves them to 127.0.0.1 on the server's port, as a line of the
// hosts file would. Tests cannot change what the system's resolver answers; this is its stand-in.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/net/curl_http_client.h"

namespace ls::test {

class PinnedHosts {
 public:
  PinnedHosts(std::initializer_list<std::string> hosts, int port) : hosts_(hosts), port_(port) {
    for (const std::string& host : hosts_) pinHostAddress(host, port_, "127.0.0.1");
  }
  ~PinnedHosts() {
    for (const std::string& host : hosts_) unpinHostAddress(host, port_);
  }
  PinnedHosts(const PinnedHosts&) = delete;
  PinnedHosts& operator=(const PinnedHosts&) = delete;

 private:
  std::vector<std::string> hosts_;
  int port_;
};

}  // namespace ls::test

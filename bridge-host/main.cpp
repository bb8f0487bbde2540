// Entry of the native-messaging host that the browser starts for the extension.
#include <unistd.h>

#include <exception>

#include "bridge-host/host.h"

int main(int, char** argv) {
  try {
    ls::run(ls::hostExecutablePath(argv[0]));
  } catch (const std::exception& e) {
    ls::writeErrorLine(e.what());
  } catch (...) {
    ls::writeErrorLine("chrome_bridge_host_failed");
  }
  // Other threads may still be running: end without exit handlers.
  ::_exit(1);
}

#pragma once

// Serves one app connection: each request frame goes to the extension on the host's standard
// output, the extension's answer comes back on standard input and goes to the app.

namespace ls {

struct ExtensionStreams {
  int input = 0;   // frames from the extension
  int output = 1;  // frames to the extension
};

// Keeps the memory of large frames for the next ones instead of handing it back to the system
// after each: otherwise every buffer of a captured page of many megabytes (the frame read, the page
// text, the frame written) starts on fresh pages again, which costs more than all the copying.
void keepFrameMemoryBetweenFrames();

// Returns when the app closes the connection (between frames or inside one); throws any other
// failure. Does not close the client's descriptor.
void handleClient(int client, ExtensionStreams extension = {});

}  // namespace ls

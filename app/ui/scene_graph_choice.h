#pragma once

// Which renderer draws the windows. Without a GPU, the system's OpenGL is a software rasteriser
// (Mesa's llvmpipe) that runs a whole 3D pipeline on the processor for every frame and keeps its
// textures in memory: drawing a window through it costs about a third of the app's memory and most
// of its processor time. Qt Quick's own software renderer draws only what changed, and the web
// engine then composites in software as well. A machine with a GPU has a DRM render node.

#include <filesystem>

namespace ls {

// Whether OpenGL could only be drawn in software here: no render node in `driFolder`, or Mesa
// told to draw in software (LIBGL_ALWAYS_SOFTWARE).
bool openGlDrawsInSoftware(const std::filesystem::path& driFolder = "/dev/dri");

// Before the application object: Qt Quick's software renderer, and no OpenGL on X at all, where
// OpenGL would be drawn in software, unless QT_QUICK_BACKEND names a renderer.
void chooseSceneGraphBeforeApplication();

}  // namespace ls

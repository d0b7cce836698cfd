// How the web view should draw on this machine.
#pragma once

#include <filesystem>

namespace kestrin::platform {

/// True when `dri_dir` holds a DRM render node (renderD*), i.e. the machine has a GPU that the web
/// view's compositor can use. Without one, composited drawing runs on a software OpenGL renderer:
/// start-up is about twice as slow and any running animation keeps every core busy, so the window
/// then draws without compositing (backdrop blurs are not drawn in that mode; everything else is).
bool has_gpu_render_node(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace kestrin::platform

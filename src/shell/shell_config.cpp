#include "shell_config.hpp"

#include <string>

#ifndef KESTRIN_VERSION
#error "KESTRIN_VERSION (the project's version) is set by the build (src/shell/shell.cmake)"
#endif

#ifndef KESTRIN_DEV_SERVER
#define KESTRIN_DEV_SERVER 0
#endif

namespace kestrin {

namespace generated {
// icons/32x32.rgba, compiled in by the build (see src/shell/shell.cmake).
extern const std::uint8_t kDefaultIconRgba[];
extern const std::size_t kDefaultIconRgbaSize;
}  // namespace generated

namespace {

constexpr int kIconSide = 32;

const ShellConfig kConfig{
    .identity =
        {
            .product_name = "kestrin-ui",
            .version = KESTRIN_VERSION,  // CMake's project() version, the one version number
            .description = "Kestrin DB \xE2\x80\x93 Desktop workbench for Weaviate vector database",
        },
    .window =
        {
            .label = "main",
            .title = "Kestrin DB",
            .start_page = "index.html",
            .inner_size = {1280, 800},
            .min_inner_size = {960, 600},
            .resizable = true,
            .centered = false,
            .focus = true,
            .visible = true,
            .decorations = true,
        },
    .origin =
        {
            .scheme = "kestrin",
            .host = "localhost",
            .prefix = "kestrin://localhost/",
            // `npm run dev:ui`; compiled in only with the CMake option KESTRIN_DEV_SERVER.
            .dev_server_prefix = KESTRIN_DEV_SERVER ? "http://localhost:5173/" : "",
        },
};

}  // namespace

const ShellConfig& shell_config() { return kConfig; }

IconImage default_window_icon() {
  return {kIconSide, kIconSide, {generated::kDefaultIconRgba, generated::kDefaultIconRgbaSize}};
}

std::variant<ShellContext, std::string> build_shell_context(const ShellConfig& config, std::span<const AssetEntry> assets,
                                                            IconImage icon) {
  bool has_index = false;
  for (const AssetEntry& entry : assets) {
    if (entry.key == "/index.html" && entry.data != nullptr && entry.size > 0) has_index = true;
  }
  if (!has_index) return std::string("the embedded interface has no index page (/index.html)");
  if (icon.width != kIconSide || icon.height != kIconSide ||
      icon.rgba.size() != static_cast<std::size_t>(kIconSide) * kIconSide * 4) {
    return "the default window icon is not a 32 x 32 RGBA image (" + std::to_string(icon.rgba.size()) + " bytes)";
  }
  if (config.window.start_page.empty() || config.origin.prefix.empty()) {
    return std::string("the window has no start page");
  }
  return ShellContext{config, assets, icon};
}

bool is_shell_page(std::string_view uri, const ShellOrigin& origin) {
  for (std::string_view prefix : {origin.prefix, origin.dev_server_prefix}) {
    if (!prefix.empty() && uri.starts_with(prefix)) return true;
  }
  return false;
}

std::string start_url(const ShellConfig& config) {
  if (!config.origin.dev_server_prefix.empty()) return std::string(config.origin.dev_server_prefix);
  return std::string(config.origin.prefix) + std::string(config.window.start_page);
}

}  // namespace kestrin

#include "shell_config.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>

namespace kestrin {
namespace {

TEST(ShellConfig, IdentityIsFixed) {
  const AppIdentity& identity = shell_config().identity;
  EXPECT_EQ(identity.product_name, "kestrin-ui");
  EXPECT_EQ(identity.version, "2.1.10");
  EXPECT_EQ(identity.description, "Kestrin DB \xE2\x80\x93 Desktop workbench for Weaviate vector database");
}

TEST(ShellConfig, OneWindowOnTheIndexPage) {
  const WindowConfig& window = shell_config().window;
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Kestrin DB");
  EXPECT_EQ(window.start_page, "index.html");
  EXPECT_EQ(window.inner_size, (Size{1280, 800}));
  EXPECT_EQ(window.min_inner_size, (Size{960, 600}));
  EXPECT_TRUE(window.resizable);
  EXPECT_FALSE(window.centered);
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.focus);
  EXPECT_TRUE(window.decorations);
}

TEST(ShellConfig, OriginIsTheCustomScheme) {
  const ShellOrigin& origin = shell_config().origin;
  EXPECT_EQ(origin.scheme, "kestrin");
  EXPECT_EQ(origin.host, "localhost");
  EXPECT_EQ(origin.prefix, std::string(origin.scheme) + "://" + std::string(origin.host) + "/");
}

TEST(ShellConfig, ShellPagesAreExactlyThoseUnderTheOrigin) {
  const ShellOrigin& origin = shell_config().origin;
  EXPECT_TRUE(is_shell_page("kestrin://localhost/", origin));
  EXPECT_TRUE(is_shell_page("kestrin://localhost/index.html", origin));
  EXPECT_TRUE(is_shell_page("kestrin://localhost/assets/index-abc.js?x#y", origin));
  EXPECT_FALSE(is_shell_page("kestrin://localhost", origin));
  EXPECT_FALSE(is_shell_page("kestrin://localhost.example/", origin));
  EXPECT_FALSE(is_shell_page("kestrin://localhost@example.com/", origin));
  EXPECT_FALSE(is_shell_page("kestrin://localhost:80/", origin));
  EXPECT_FALSE(is_shell_page("kestrin://other/", origin));
  EXPECT_FALSE(is_shell_page("http://localhost/", origin));
  EXPECT_FALSE(is_shell_page("about:blank", origin));
  EXPECT_FALSE(is_shell_page("", origin));
  EXPECT_FALSE(is_shell_page("x kestrin://localhost/", origin));
}

TEST(ShellConfig, TheDevServerOnlyInADevelopmentBuild) {
#if KESTRIN_DEV_SERVER
  EXPECT_EQ(shell_config().origin.dev_server_prefix, "http://localhost:5173/");
  EXPECT_EQ(start_url(shell_config()), "http://localhost:5173/");
#else
  EXPECT_EQ(shell_config().origin.dev_server_prefix, "");
  EXPECT_EQ(start_url(shell_config()), "kestrin://localhost/index.html");
#endif
}

TEST(ShellConfig, StartUrlFollowsTheConfiguredPrefixes) {
  ShellConfig config = shell_config();
  config.origin.dev_server_prefix = "";
  EXPECT_EQ(start_url(config), "kestrin://localhost/index.html");
  config.origin.dev_server_prefix = "http://localhost:5173/";
  EXPECT_EQ(start_url(config), "http://localhost:5173/");
}

TEST(ShellConfig, DevServerPagesAreTheShellsOwnOnlyWhenConfigured) {
  ShellOrigin released = shell_config().origin;
  released.dev_server_prefix = "";
  ShellOrigin development = released;
  development.dev_server_prefix = "http://localhost:5173/";

  struct Case {
    const char* uri;
    bool released;
    bool development;
  };
  const Case cases[] = {
      {"kestrin://localhost/index.html", true, true},
      {"http://localhost:5173/", false, true},
      {"http://localhost:5173/src/main.tsx?t=1", false, true},
      {"http://localhost:5173", false, false},
      {"http://localhost:51730/", false, false},
      {"http://localhost:5173.evil/", false, false},
      {"http://localhost:5173@example.com/", false, false},
      {"http://127.0.0.1:5173/", false, false},
      {"https://localhost:5173/", false, false},
      {"http://localhost/", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_shell_page(c.uri, released), c.released) << c.uri;
    EXPECT_EQ(is_shell_page(c.uri, development), c.development) << c.uri;
  }
}

TEST(ShellConfig, DefaultIconIsA32PixelRgbaImage) {
  const IconImage icon = default_window_icon();
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Transparent rounded corner, opaque centre: the logo, not an empty image.
  EXPECT_EQ(icon.rgba[3], 0u);
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255u);
}

TEST(ShellContext, BuildsFromTheEmbeddedInterface) {
  auto context = build_shell_context(shell_config(), asset_table(), default_window_icon());
  ASSERT_TRUE(std::holds_alternative<ShellContext>(context)) << std::get<std::string>(context);
  const auto& built = std::get<ShellContext>(context);
  EXPECT_EQ(built.config.window.title, "Kestrin DB");
  EXPECT_EQ(built.assets.size(), asset_table().size());
  EXPECT_EQ(built.icon.rgba.size(), 4096u);
}

TEST(ShellContext, FailsWithoutAnIndexPage) {
  static const unsigned char bytes[] = {1, 2, 3};
  const std::array<AssetEntry, 1> table{{{"/favicon.svg", bytes, sizeof bytes}}};
  auto context = build_shell_context(shell_config(), table, default_window_icon());
  ASSERT_TRUE(std::holds_alternative<std::string>(context));
  EXPECT_NE(std::get<std::string>(context).find("index page"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<std::string>(build_shell_context(shell_config(), {}, default_window_icon())));
}

TEST(ShellContext, FailsWithABrokenIcon) {
  IconImage icon = default_window_icon();
  icon.rgba = icon.rgba.first(4095);
  auto context = build_shell_context(shell_config(), asset_table(), icon);
  ASSERT_TRUE(std::holds_alternative<std::string>(context));
  EXPECT_NE(std::get<std::string>(context).find("icon"), std::string::npos);
}

}  // namespace
}  // namespace kestrin

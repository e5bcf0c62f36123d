// The embedded front-end: every file of ui-public byte for byte, exact keys,
// media types, the page policy, and the native copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "notices/notice_queue.hpp"
#include "shell/assets.hpp"
#include "shell/context.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

namespace fs = std::filesystem;

const fs::path ui_public = fs::path(ZELK_SOURCE_DIR) / "ui-public";

// Compares in both directions: the loop shows that each file on disk is embedded unchanged, and
// the key comparison after it shows that the table holds nothing more.
TEST(AssetTable, HoldsEveryFrontEndFileByteForByte) {
  std::vector<std::string> on_disk;
  for (auto& e : fs::recursive_directory_iterator(ui_public)) {
    if (!e.is_regular_file()) continue;
    // Keys are rooted at the front-end folder with forward slashes, so ui-public/sounds/click.mp3
    // becomes "/sounds/click.mp3".
    std::string key = "/" + fs::relative(e.path(), ui_public).generic_string();
    on_disk.push_back(key);
    auto bytes = asset_bytes(key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, testing::read_file(e.path())) << key;
  }
  // Directory iteration has no defined order, so the disk side is sorted. The table's keys are
  // not, so asset_paths() must itself return them in ascending byte order.
  std::sort(on_disk.begin(), on_disk.end());
  auto keys = asset_paths();
  // Stops the test on a mismatch, which keeps on_disk[i] in range below.
  ASSERT_EQ(keys.size(), on_disk.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], on_disk[i]);
}

TEST(AssetTable, LooksUpExactKeysOnly) {
  EXPECT_TRUE(asset_bytes("/index.html"));
  EXPECT_TRUE(asset_bytes("/notify.html"));
  // Neither call folds case, adds a leading slash, resolves "..", drops a query or maps "/" to the
  // index page. A caller holding a full URL must reduce it to the exact key first.
  for (const char* miss : {"/Index.html", "index.html", "/index.html/", "//index.html", "/index.htm", "/", "",
                           "/sounds/../index.html", "/index.html?x"}) {
    EXPECT_FALSE(asset_bytes(miss)) << miss;
    EXPECT_FALSE(serve_asset(miss)) << miss;
  }
}

// The type follows from the path text alone, and an unknown ending such as .bin falls back to
// plain bytes.
TEST(AssetTable, MediaTypesByKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/LUCIDE-LICENSE.txt", "text/plain"},
      {"/themes/zelk/Satoshi-Variable.woff2", "font/woff2"},
      {"/sounds/click.mp3", "audio/mpeg"},
      {"/sounds/notice.wav", "audio/wav"},
      {"/x.bin", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(media_type_of(path), type) << path;
}

TEST(PagePolicy, SentWithPagesOnly) {
  // Compared as one whole string, so even reordering the directives fails. connect-src opens just
  // the sounds folder to fetch, which the page test relies on when it expects app.js to be
  // refused.
  const std::string policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "media-src 'self'; font-src 'self' data:; connect-src ipc: zelk://localhost/sounds/; object-src 'none'; "
      "base-uri 'none'; frame-src 'none'; form-action 'none'";
  EXPECT_EQ(base_policy(), policy);
  auto page = serve_asset("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->media_type, "text/html");
  EXPECT_EQ(page->policy, policy);
  auto notify = serve_asset("/notify.html");
  ASSERT_TRUE(notify);
  EXPECT_EQ(notify->policy, policy);
  auto logo = serve_asset("/logo.svg");
  ASSERT_TRUE(logo);
  // The policy is optional and stays empty for a file that is not a page.
  EXPECT_FALSE(logo->policy);
}

TEST(NativeCopies, AreTheFrontEndsBytes) {
  auto wav = asset_bytes("/sounds/notice.wav");
  ASSERT_TRUE(wav);
  EXPECT_EQ(notices::notice_sound_bytes(), *wav);
  // A WAV file starts with "RIFF", then a four-byte size, then "WAVE" at offset 8.
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_EQ(wav->substr(8, 4), "WAVE");
  EXPECT_TRUE(asset_bytes("/sounds/intro.wav"));
  EXPECT_EQ(build_shell_context().icon_svg, *asset_bytes("/logo.svg"));
}

TEST(ShellContext, IdentityAndMainWindow) {
  ShellContext ctx = build_shell_context();
  EXPECT_EQ(ctx.product_name, "Zelk");
  EXPECT_EQ(ctx.version, "0.19.14");
  EXPECT_EQ(ctx.identifier, "fr.zelk.launcher");
  const MainWindowConfig& w = ctx.main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 640);
  // The window is built hidden; the start-up hook shows it later.
  EXPECT_FALSE(w.visible);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.centred);
  EXPECT_EQ(w.background.r, 0x0E);
  EXPECT_EQ(w.background.g, 0x10);
  EXPECT_EQ(w.background.b, 0x14);
  auto served = ctx.assets("/index.html");
  ASSERT_TRUE(served);
}

TEST(AppOrigin, OnlyTheAppsOwnUrls) {
  EXPECT_TRUE(is_app_url("zelk://localhost/index.html"));
  EXPECT_TRUE(is_app_url("zelk://localhost/"));
  for (const char* other : {"zelk://localhost", "zelk://localhost.evil/", "zelk://other/index.html",
                            "http://localhost/", "ZELK://localhost/", "about:blank", ""})
    EXPECT_FALSE(is_app_url(other)) << other;
}

// Each start and minimum size is capped by the work area on its own axis. At 800 by 1200 the width
// drops from 1280 to 800 and its minimum from 960 to 800, while 820 and 640 stay. A work area of 0
// by 0 means unknown and leaves the configured sizes alone.
TEST(ShellContext, MainWindowSizesFitTheWorkArea) {
  struct Case {
    const char* what;
    int work_width, work_height;
    MainWindowSize want;
  };
  const std::vector<Case> cases{
      {"a full HD screen", 1920, 1040, {1280, 820, 960, 640}},
      {"just room for the start size", 1280, 820, {1280, 820, 960, 640}},
      {"full HD at scale 2", 960, 540, {960, 540, 960, 540}},
      {"room for the minimum, not the start size", 1024, 700, {1024, 700, 960, 640}},
      {"narrow but tall", 800, 1200, {800, 820, 800, 640}},
      {"an unknown work area", 0, 0, {1280, 820, 960, 640}},
  };
  const MainWindowConfig config = build_shell_context().main_window;
  for (const Case& c : cases) {
    MainWindowSize got = fit_main_window(config, c.work_width, c.work_height);
    // Comparing the four numbers as vectors makes a failure print them all together.
    EXPECT_EQ((std::vector<int>{got.width, got.height, got.min_width, got.min_height}),
              (std::vector<int>{c.want.width, c.want.height, c.want.min_width, c.want.min_height}))
        << c.what;
  }
}

}  // namespace
}  // namespace zelk::shell

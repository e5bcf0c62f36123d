// The banner's blurred cover in Zelk's own engine: the page blurs the game's
// cover once into a small picture; the engine decodes a picture apart from its
// load, and a picture drawn before it is decoded comes out blank.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "gui_support.hpp"
#include "shell/shell.hpp"
#include "support/temp_home.hpp"

namespace zelk::shell {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using testing::run_js;

// The share of the blurred picture's pixels that are not transparent, in
// percent, once the page has made it; "" until then.
const char* const soft_check = R"JS(
(function () {
  if (window.__softShare !== undefined) return String(window.__softShare);
  const hero = document.querySelector('#main .hero');
  const soft = hero && hero.style.getPropertyValue('--art-soft');
  const m = soft && /url\(["']?(data:[^"')]+)/.exec(soft);
  if (!m || window.__softAsked) return '';
  window.__softAsked = true;
  const img = new Image();
  img.src = m[1];
  img.decode().then(() => {
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    let seen = 0;
    for (let i = 3; i < px.length; i += 4) if (px[i] > 0) seen++;
    window.__softShare = Math.round(100 * seen / (px.length / 4));
  }, () => { window.__softShare = -1; });
  return '';
})()
)JS";

void blurred_cover_shows() {
  testing::TempHome home;
  testing::write_two_games(home);
  // A large picture, as a user may choose: the engine decodes it apart from its load.
  testing::write_cover(home.data_folder() / "zelk-library" / "covers" / "outer-wilds.png", 1200, 1800);
  Shell* shell = testing::open_main_page();
  ASSERT_TRUE(shell);
  WebKitWebView* view = shell->web_view("main");
  ASSERT_TRUE(testing::wait_home_in(view, "fr"));
  std::string share;
  ASSERT_TRUE(pump_until([&] { return !(share = run_js(view, soft_check)).empty(); }, 20s)) << "no blurred cover";
  // The cover covers the whole layer: every pixel of the blur is drawn.
  EXPECT_GE(std::stoi(share), 95) << "the blurred cover is blank";
  EXPECT_EQ(testing::page_problems(view), "");
}

TEST(Banner, TheBlurredCoverIsTheCoverNotABlankPicture) {
  testing::run_isolated({{"LANGUAGE", "fr_FR"}}, [] { blurred_cover_shows(); });
}

}  // namespace
}  // namespace zelk::shell

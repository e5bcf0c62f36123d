// Cover import, data URLs and the names that may reach the disk.
#include <gtest/gtest.h>

#include <algorithm>

#include "library/covers.hpp"
#include "library/library_file.hpp"
#include "support/temp_home.hpp"

namespace zelk::library {
namespace {

using testing::TempHome;

TEST(Covers, Extension) {
  struct Case {
    const char* path;
    const char* ext;
  };
  const Case cases[] = {
      {"/a/Cover.PNG", "png"}, {"photo.tar.gif", "gif"}, {"/x/.png", ""},   {"/x/cover", ""},
      {"/x/cover.bmp", "bmp"}, {"cover.JPEG", "jpeg"},   {"/x/..", ""},     {"/x/dir/", ""},
      {"/x/a.", ""},           {"/x/a.p\xffg", ""},      {"a.ÉPNG", "Épng"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_extension(c.path), c.ext) << c.path;
}

TEST(Covers, ImportNamesByIdAndKeepsOneCover) {
  TempHome home;
  fs::path src = home.root() / "Cover.PNG";
  testing::write_file(src, "png bytes");
  fs::path covers = covers_folder(home.data_folder());
  testing::write_file(covers / "doom.jpg", "old");
  testing::write_file(covers / "doom2.jpg", "other game");
  auto name = import_cover(home.data_folder(), "doom", src);
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "doom.png");
  EXPECT_EQ(testing::read_file(covers / "doom.png"), "png bytes");
  EXPECT_FALSE(fs::exists(covers / "doom.jpg"));
  EXPECT_TRUE(fs::exists(covers / "doom2.jpg"));

  fs::path jpeg = home.root() / "cover.JPEG";
  testing::write_file(jpeg, "j");
  EXPECT_EQ(import_cover(home.data_folder(), "doom", jpeg).value_or(""), "doom.jpeg");
  EXPECT_FALSE(fs::exists(covers / "doom.png"));
}

TEST(Covers, RefusedTypesChangeNothing) {
  TempHome home;
  for (const char* name : {".png", "cover", "cover.bmp"}) {
    fs::path src = home.root() / name;
    testing::write_file(src, "x");
    auto r = import_cover(home.data_folder(), "doom", src);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "image attendue (png, jpg, webp ou gif)");
  }
  EXPECT_FALSE(fs::exists(covers_folder(home.data_folder())));
}

TEST(Covers, MissingSourceFailsWithCopyText) {
  TempHome home;
  auto r = import_cover(home.data_folder(), "doom", home.root() / "gone.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "copie de la couverture : No such file or directory (os error 2)");
}

TEST(Covers, IdsThatCouldLeaveTheFolderAreRefused) {
  TempHome home;
  fs::path src = home.root() / "c.png";
  testing::write_file(src, "x");
  for (const char* id : {"../x", "..", "a/b", "", "."}) {
    auto r = import_cover(home.data_folder(), id, src);
    ASSERT_FALSE(r) << id;
    EXPECT_EQ(r.error(), "identifiant de jeu invalide");
  }
  EXPECT_FALSE(fs::exists(library_folder(home.data_folder()) / "x.png"));
}

TEST(Covers, DataUrls) {
  TempHome home;
  struct Case {
    const char* name;
    const char* bytes;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"x.png", "", "data:image/png;base64,"},
      {"x.gif", "abc", "data:image/gif;base64,YWJj"},
      {"x.webp", "ab", "data:image/webp;base64,YWI="},
      {"x.JPEG", "a", "data:image/jpeg;base64,YQ=="},
      {"x.jpg", "\xff\xfe\xfd", "data:image/jpeg;base64,//79"},
      {"notes.png", "text", "data:image/png;base64,dGV4dA=="},
      {"x.svg", "<svg/>", std::nullopt},
  };
  for (const Case& c : cases) {
    fs::path p = home.root() / c.name;
    testing::write_file(p, c.bytes);
    EXPECT_EQ(image_data_url(p), c.url) << c.name;
  }
  EXPECT_EQ(image_data_url(home.root() / "missing.png"), std::nullopt);
}

TEST(Covers, CoverNamesAreCheckedBeforeUse) {
  TempHome home;
  testing::write_file(library_folder(home.data_folder()) / "secret.png", "s");
  testing::write_file(covers_folder(home.data_folder()) / "ok.png", "o");
  EXPECT_EQ(cover_data_url(home.data_folder(), "ok.png"), "data:image/png;base64,bw==");
  for (const char* name : {"../secret.png", "..", "/etc/passwd", "a/../../secret.png", "ok.txt", ""}) {
    EXPECT_FALSE(is_valid_cover_name(name)) << name;
    EXPECT_EQ(cover_data_url(home.data_folder(), name), std::nullopt) << name;
    delete_cover(home.data_folder(), name);
  }
  EXPECT_TRUE(fs::exists(library_folder(home.data_folder()) / "secret.png"));
  delete_cover(home.data_folder(), "ok.png");
  EXPECT_FALSE(fs::exists(covers_folder(home.data_folder()) / "ok.png"));
}

class UnnamedCovers : public ::testing::Test {
 protected:
  fs::path data() const { return home.data_folder(); }
  fs::path covers() const { return covers_folder(data()); }
  std::size_t tidy() {
    LibraryLock lock;
    return remove_unnamed_covers(lock, data());
  }
  void put_covers() {
    for (const char* name : {"doom.png", "doom.jpg", "gone-game.webp", "Quake.gif", "notes.txt", "Doom.PNG", "x.bmp",
                             ".hidden.png"}) {
      testing::write_file(covers() / name, "x");
    }
    fs::create_directories(covers() / "sub.png");
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(covers())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempHome home;
};

TEST_F(UnnamedCovers, OnlyCoversOfOurFormThatNoGameNamesGo) {
  ASSERT_TRUE(save_library(data(), {Game{"doom", "Doom", "", "doom.png", 0, 0}, Game{"q", "Q", "", "Quake.gif", 0, 0}}));
  put_covers();
  EXPECT_EQ(tidy(), 2u);
  EXPECT_EQ(left(), (std::vector<std::string>{".hidden.png", "Doom.PNG", "Quake.gif", "doom.png", "notes.txt", "sub.png",
                                              "x.bmp"}));
}

TEST_F(UnnamedCovers, NothingGoesWithoutALibraryThatReadsWhole) {
  struct Case {
    const char* what;
    std::optional<std::string> library;
    const char* aside;
  } cases[] = {
      {"no library file", std::nullopt, nullptr},
      {"a damaged library, set aside now", std::string("{broken"), nullptr},
      {"a library set aside earlier", std::string(R"({"games":[]})"), "library.damaged-2.json"},
  };
  for (const Case& c : cases) {
    TempHome case_home;
    fs::path d = case_home.data_folder();
    if (c.library) testing::write_file(library_path(d), *c.library);
    if (c.aside) testing::write_file(library_folder(d) / c.aside, "{");
    testing::write_file(covers_folder(d) / "doom.png", "x");
    LibraryLock lock;
    EXPECT_EQ(remove_unnamed_covers(lock, d), 0u) << c.what;
    EXPECT_TRUE(fs::exists(covers_folder(d) / "doom.png")) << c.what;
  }
}

}  // namespace
}  // namespace zelk::library

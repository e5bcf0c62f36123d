// Cover import, data URLs and the names that may reach the disk.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "library/covers.hpp"
#include "library/library_file.hpp"
#include "support/temp_home.hpp"

namespace zelk::library {
namespace {

using testing::TempHome;

// The position of a character is its 6-bit value, which from_base64 relies on: A is 0, a is 26, 0
// is 52 and / is 63.
constexpr const char* base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The first bytes of each accepted kind, with a little after them.
const std::string png_bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "png bytes";
const std::string jpeg_bytes = std::string("\xff\xd8\xff\xe0", 4) + "jpeg";

// Fixes how the extension is read: the part after the last dot of the file name, with ASCII
// letters lowered. It does not judge the kind, so bmp is returned too and is refused elsewhere.
TEST(Covers, Extension) {
  struct Case {
    const char* path;
    const char* ext;
  };
  // A name that is just a dot and letters, like .png, has no extension, and neither has one whose
  // extension is not valid UTF-8. In the last case É stays as it is while PNG is lowered.
  const Case cases[] = {
      {"/a/Cover.PNG", "png"}, {"photo.tar.gif", "gif"}, {"/x/.png", ""},    {"/x/cover", ""},
      {"/x/cover.bmp", "bmp"}, {"cover.JPEG", "jpeg"},   {"/x/..", ""},      {"/x/dir/", ""},
      {"/x/a.", ""},           {"/x/a.p\xffg", ""},      {"a.ÉPNG", "Épng"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_extension(c.path), c.ext) << c.path;
}

// The copy takes the game's id and the source's lowered extension. Other covers of the same id are
// then removed, matched on the whole id: doom2.jpg shares the prefix but belongs to another game.
TEST(Covers, ImportNamesByIdAndKeepsOneCover) {
  TempHome home;
  fs::path src = home.root() / "Cover.PNG";
  testing::write_file(src, png_bytes);
  fs::path covers = covers_folder(home.data_folder());
  testing::write_file(covers / "doom.jpg", "old");
  testing::write_file(covers / "doom2.jpg", "other game");
  auto name = import_cover(home.data_folder(), "doom", src);
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, "doom.png");
  EXPECT_EQ(testing::read_file(covers / "doom.png"), png_bytes);
  EXPECT_FALSE(fs::exists(covers / "doom.jpg"));
  EXPECT_TRUE(fs::exists(covers / "doom2.jpg"));

  fs::path jpeg = home.root() / "cover.JPEG";
  testing::write_file(jpeg, jpeg_bytes);
  // jpeg is kept as written and not shortened to jpg. With value_or a failed import shows up as a
  // plain mismatch.
  EXPECT_EQ(import_cover(home.data_folder(), "doom", jpeg).value_or(""), "doom.jpeg");
  EXPECT_FALSE(fs::exists(covers / "doom.png"));
}

// A name without a usable extension or with an unaccepted one is refused before the covers folder
// is created, so the folder's absence at the end holds for all three.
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

// The name has a good extension, so the import goes as far as opening the source. The user sees
// the French prefix followed by the system's text and error number.
TEST(Covers, MissingSourceFailsWithCopyText) {
  TempHome home;
  auto r = import_cover(home.data_folder(), "doom", home.root() / "gone.png");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "copie de la couverture : No such file or directory (os error 2)");
}

// The id becomes part of a file name, so an id with a separator, a dot name or an empty one is
// refused. The source's byte is no picture, yet the id error is given: the id is checked first.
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

// The media type comes from the file's extension and the content is not examined, so plain text in
// notes.png still gets a URL. An unaccepted extension or a missing file gives nullopt.
TEST(Covers, DataUrls) {
  TempHome home;
  struct Case {
    const char* name;
    const char* bytes;
    std::optional<std::string> url;
  };
  // The lengths exercise the padding: 3 bytes need none, 2 need one =, 1 needs two. The bytes ff
  // fe fd split into the 6-bit values 63, 63, 59 and 61, giving //79, which shows that the
  // standard alphabet with / is used.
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

// A cover name can come from a hand-edited library file, so reading and deleting both have to
// refuse names that leave the folder. ok.txt stays inside but has no picture extension.
TEST(Covers, CoverNamesAreCheckedBeforeUse) {
  TempHome home;
  testing::write_file(library_folder(home.data_folder()) / "secret.png", "s");
  testing::write_file(covers_folder(home.data_folder()) / "ok.png", "o");
  EXPECT_EQ(cover_data_url(home.data_folder(), "ok.png"), "data:image/png;base64,bw==");
  for (const char* name : {"../secret.png", "..", "/etc/passwd", "a/../../secret.png", "ok.txt", ""}) {
    EXPECT_FALSE(is_valid_cover_name(name)) << name;
    EXPECT_EQ(cover_data_url(home.data_folder(), name), std::nullopt) << name;
    // Returns nothing to check here; the secret file still being there after the loop is the
    // proof.
    delete_cover(home.data_folder(), name);
  }
  EXPECT_TRUE(fs::exists(library_folder(home.data_folder()) / "secret.png"));
  delete_cover(home.data_folder(), "ok.png");
  EXPECT_FALSE(fs::exists(covers_folder(home.data_folder()) / "ok.png"));
}

// Real one-pixel pictures of each accepted kind, as Base64.
std::string from_base64(std::string_view text) {
  std::string out;
  // Holds the bits read so far. Old bits are shifted out at the top, which is well defined for an
  // unsigned value, and they have already been written out by then.
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* at = std::strchr(base64_alphabet, c);
    // Padding and characters outside the alphabet add no bits and are skipped.
    if (c == '=' || !at) continue;
    acc = (acc << 6) | static_cast<unsigned>(at - base64_alphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// One sample: the name gives the extension for the import, and media_type is what must be
// recognised from the bytes alone.
struct Picture {
  const char* name;
  const char* base64;
  const char* media_type;
};

// The PNG must stay first: the refusal test below takes it as pictures[0].
const Picture pictures[] = {
    {"one.png", "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC",
     "image/png"},
    {"one.gif", "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "image/gif"},
    {"one.webp", "UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==", "image/webp"},
    {"one.jpg",
     "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19i"
     "Z2hnPk1xeXBkeFxlZ2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2Nj"
     "Y2NjY2NjY2P/wAARCAABAAEDASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUF"
     "BAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVW"
     "V1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi"
     "4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAEC"
     "AxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVm"
     "Z2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq"
     "8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDNooor0DhP/9k=",
     "image/jpeg"},
};

// Whole small pictures, not just their first bytes, must pass the content check and be copied byte
// for byte. All go to the same id, so each import also replaces the cover of the one before.
TEST(PickedCovers, RealPicturesOfEachKindAreTaken) {
  TempHome home;
  for (const Picture& p : pictures) {
    const std::string bytes = from_base64(p.base64);
    fs::path src = home.root() / p.name;
    testing::write_file(src, bytes);
    EXPECT_EQ(sniffed_image_type(bytes), p.media_type) << p.name;
    auto name = import_cover(home.data_folder(), "doom", src);
    ASSERT_TRUE(name) << p.name << ": " << name.error();
    EXPECT_EQ(testing::read_file(covers_folder(home.data_folder()) / *name), bytes) << p.name;
  }
}

// Each refused source leaves the covers folder as it was: the game keeps its cover.
TEST(PickedCovers, WhatIsNoPictureIsRefusedWithItsReason) {
  TempHome home;
  const fs::path covers = covers_folder(home.data_folder());
  const std::string png = from_base64(pictures[0].base64);
  // The present cover of the game. Its content is no picture, but only the source of an import is
  // examined, so it can serve as a marker.
  testing::write_file(covers / "doom.jpg", "kept");
  testing::write_file(home.root() / "real.png", png);

  testing::write_file(home.root() / "notes.png", "just some text, no picture");
  testing::write_file(home.root() / "empty.gif", "");
  testing::write_file(home.root() / "short.webp", "RIFF");
  // Above the limit by one byte, a real PNG start; sparse, so the test stays small on disk.
  testing::write_file(home.root() / "huge.png", png);
  // Growing a file this way fills it with zeros, so it still begins as a PNG and size is the one
  // reason left to refuse it.
  fs::resize_file(home.root() / "huge.png", cover_size_limit + 1);
  fs::create_symlink("/etc/passwd", home.root() / "passwd.png");
  // This link leads to a real picture in the same folder, and it is refused too: the rule is about
  // links as such, not about where they point.
  fs::create_symlink(home.root() / "real.png", home.root() / "link.png");
  fs::create_directories(home.root() / "folder.png");
  // Opening a pipe for reading normally waits for a writer. There is none here, so an import that
  // did so would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((home.root() / "pipe.png").c_str(), 0600), 0);

  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"notes.png", not_an_image_text},      {"empty.gif", not_an_image_text},    {"short.webp", not_an_image_text},
      {"huge.png", image_too_large_text},    {"passwd.png", image_is_link_text},  {"link.png", image_is_link_text},
      {"folder.png", image_not_a_file_text}, {"pipe.png", image_not_a_file_text},
  };
  for (const Case& c : cases) {
    auto r = import_cover(home.data_folder(), "doom", home.root() / c.name);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.text) << c.name;
  }
  // Listing the whole folder also catches a half-made copy or temporary file left by a refused
  // import.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(covers)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"doom.jpg"});
  EXPECT_EQ(testing::read_file(covers / "doom.jpg"), "kept");
}

// The page's address of a cover changes with the file, and only covers that are
// plain files in the folder are opened for it: no link is followed.
TEST(CoverPages, AddressFollowsTheFileAndOnlyPlainCoversOpen) {
  // The address carries a version made from the file's stamp, so a replaced cover gets a new
  // address and a browser does not go on showing its old copy.
  TempHome home;
  const fs::path data = home.data_folder();
  const fs::path covers = covers_folder(data);
  testing::write_file(covers / "doom.png", "first");
  auto first = cover_page_url(data, "doom.png");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->starts_with("/covers/doom.png?v=5-")) << *first;
  // An unchanged file must keep its address, or the page would load every cover again each time.
  EXPECT_EQ(cover_page_url(data, "doom.png"), first);
  // The atomic writer gives a new inode even at the same size and second.
  testing::write_file(covers / "doom.png", "other");
  auto second = cover_page_url(data, "doom.png");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);

  auto opened = open_cover(data, "doom.png");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->media_type, "image/png");
  EXPECT_EQ(opened->file.stamp().size, 5u);
  // The comma operator makes the write finish before the open. The name is used as given, with its
  // upper-case extension, and still maps to image/jpeg.
  auto jpeg = (testing::write_file(covers / "doom.JPEG", "j"), open_cover(data, "doom.JPEG"));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->media_type, "image/jpeg");

  testing::write_file(library_folder(data) / "secret.png", "s");
  fs::create_symlink("/etc/passwd", covers / "passwd.png");
  // A link that stays inside the covers folder and leads to a good cover is refused like one that
  // leaves it.
  fs::create_symlink(covers / "doom.png", covers / "alias.png");
  fs::create_directories(covers / "folder.png");
  testing::write_file(covers / "notes.txt", "n");
  // Both functions must agree on every name, so the page gets no address that cannot be opened.
  // The percent-encoded name is taken literally and not decoded into ../, and the trailing slash
  // is not trimmed.
  for (const char* name : {"passwd.png", "alias.png", "folder.png", "missing.png", "notes.txt", "../secret.png",
                           "%2e%2e%2fsecret.png", "", "..", "doom.png/"}) {
    EXPECT_FALSE(open_cover(data, name)) << name;
    EXPECT_EQ(cover_page_url(data, name), std::nullopt) << name;
  }
}

// Sets up a covers folder with files that should go and files that should stay, and lists what is
// left after the tidying.
class UnnamedCovers : public ::testing::Test {
 protected:
  fs::path data() const { return home.data_folder(); }
  fs::path covers() const { return covers_folder(data()); }
  std::size_t tidy() {
    // The function demands the lock as an argument, so that no game can be added or given a cover
    // between reading the library and deleting files. It is held just for this call.
    LibraryLock lock;
    return remove_unnamed_covers(lock, data());
  }
  void put_covers() {
    // doom.png and Doom.PNG must be two files, so the test needs a file system that tells case
    // apart.
    for (const char* name :
         {"doom.png", "doom.jpg", "gone-game.webp", "Quake.gif", "notes.txt", "Doom.PNG", "x.bmp", ".hidden.png"}) {
      testing::write_file(covers() / name, "x");
    }
    // A folder with a cover-like name: the tidying deletes files, so it must leave this one.
    fs::create_directories(covers() / "sub.png");
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(covers())) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. Sorted by bytes, upper-case names come before
    // lower-case ones, as in the expected list.
    std::sort(names.begin(), names.end());
    return names;
  }
  TempHome home;
};

TEST_F(UnnamedCovers, OnlyCoversOfOurFormThatNoGameNamesGo) {
  ASSERT_TRUE(
      save_library(data(), {Game{"doom", "Doom", "", "doom.png", 0, 0}, Game{"q", "Q", "", "Quake.gif", 0, 0}}));
  put_covers();
  // The two are doom.jpg, as the doom record names doom.png, and gone-game.webp, which no record
  // names. Doom.PNG is not named either but stays: an import writes lower-case extensions, so it
  // was not put there by one. Quake.gif stays because game q names it.
  EXPECT_EQ(tidy(), 2u);
  EXPECT_EQ(left(), (std::vector<std::string>{".hidden.png", "Doom.PNG", "Quake.gif", "doom.png", "notes.txt",
                                              "sub.png", "x.bmp"}));
}

// Without a complete library, a cover that looks unnamed may belong to a game that merely could
// not be read. Deleting it would lose the picture for good, so nothing is removed.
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
    // Each case has its own home, so a file set aside by one does not decide the next. The lock is
    // declared later and is therefore released before the home is removed.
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

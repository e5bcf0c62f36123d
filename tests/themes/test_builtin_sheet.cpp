// The page's built-in sheet and the native table must never drift apart: a
// variable a user theme leaves out shows with the value the readability rule
// assumed for it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "themes/variables.hpp"

namespace zelk::themes {
namespace {

std::string trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

TEST(BuiltinSheet, DeclaresTheTableInOrderAndValue) {
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/ui-public/themes/zelk/theme.css", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string css = ss.str();
  // Comments out, then the one :root block.
  for (auto open = css.find("/*"); open != std::string::npos; open = css.find("/*", open))
    css.erase(open, css.find("*/", open) + 2 - open);
  const auto root = css.find(":root");
  ASSERT_NE(root, std::string::npos);
  EXPECT_EQ(css.find(":root", root + 1), std::string::npos) << "one :root block";
  const auto open = css.find('{', root), close = css.find('}', root);
  ASSERT_LT(open, close);
  std::vector<std::pair<std::string, std::string>> declared;
  std::stringstream block(css.substr(open + 1, close - open - 1));
  for (std::string piece; std::getline(block, piece, ';');) {
    piece = trim(piece);
    if (piece.empty()) continue;
    const auto colon = piece.find(':');
    ASSERT_NE(colon, std::string::npos) << piece;
    declared.emplace_back(trim(piece.substr(0, colon)), trim(piece.substr(colon + 1)));
  }
  ASSERT_EQ(declared.size(), theme_variables.size());
  for (std::size_t i = 0; i < declared.size(); ++i) {
    EXPECT_EQ(declared[i].first, theme_variables[i].name) << "property " << i + 1;
    EXPECT_EQ(declared[i].second, theme_variables[i].value) << declared[i].first;
  }
}

}  // namespace
}  // namespace zelk::themes

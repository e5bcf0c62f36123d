/*
 * Creates the on-disk themes folder with its help files and a starter theme, and reads single
 * files back from a theme. Opening the folder for the user runs the preparation first, so the
 * guide and template are rewritten before the file manager is called. The template's values come
 * from the variables table, and the decision to write a starter rests on list_themes. The sheet
 * loader uses read_theme_file for both the style sheet and its font. Failures travel as a Status
 * or Result with a text, except in the reader, which just gives nothing.
 */
#include "themes/files.hpp"

#include <system_error>

#include "base/errors.hpp"
#include "base/files.hpp"
#include "themes/list.hpp"
#include "themes/variables.hpp"

namespace zelk::themes {

namespace {

// The names quoted here, mon-theme, MODELE.css and theme.css, are repeated as literals in
// prepare_themes_folder and in the theme checks, and the rule of letters, digits, - and _ is the
// one is_theme_id applies. Change them together, or the guide misleads the user. Line ends are
// plain LF because write_text_crlf adds the CR.
const char* const guide_lines =
    "Thèmes de Zelk / Zelk themes\n"
    "\n"
    "FR\n"
    "Un thème change les couleurs et la police de Zelk, rien d'autre : le logo et les pages restent les mêmes.\n"
    "\n"
    "1. Ouvre le dossier « mon-theme », puis son fichier theme.css avec un éditeur de texte.\n"
    "2. Change les couleurs, enregistre.\n"
    "3. Dans Zelk, choisis « mon-theme » dans Paramètres > Thème. Ensuite, chaque modification enregistrée "
    "s'affiche quand tu reviens dans Zelk.\n"
    "\n"
    "Pour un autre thème : crée un dossier (lettres, chiffres, - et _ seulement) et copies-y MODELE.css sous le "
    "nom theme.css.\n"
    "Pour partager un thème : envoie son dossier. Zelk n'en lit que les couleurs et la police ; tout le reste est "
    "ignoré.\n"
    "MODELE.css et ce fichier sont réécrits par Zelk : ne travaille pas dedans.\n"
    "\n"
    "EN\n"
    "A theme changes Zelk's colours and font, nothing else: the logo and the pages stay the same.\n"
    "\n"
    "1. Open the folder \"mon-theme\", then its theme.css file with a text editor.\n"
    "2. Change the colours, save.\n"
    "3. In Zelk, pick \"mon-theme\" in Settings > Theme. From then on, each change you save shows when you go back "
    "to Zelk.\n"
    "\n"
    "For another theme: create a folder (letters, digits, - and _ only) and copy MODELE.css into it under the name "
    "theme.css.\n"
    "To share a theme: send its folder. Zelk only reads its colours and font; everything else is ignored.\n"
    "Zelk rewrites MODELE.css and this file: do not work in them.\n";

// A property line takes its value from the defaults (references resolved), so
// the template cannot drift from the table.
struct TemplateLine {
  const char* name;  // nullptr: a comment line, given whole in `text`
  const char* text = nullptr;
  const char* comment = nullptr;
};

// For --bg the line starts as "  --bg:#0E1014;", 15 bytes, so 10 spaces put the comment at column
// 26. A start of 25 bytes or more gets a single space. Counting bytes works because names and
// default values are ASCII; the accented text comes after the padding.
std::string make_template() {
  static const TemplateLine lines[] = {
      {nullptr, "/* Thème de Zelk / Zelk theme"},
      {nullptr, " *"},
      {nullptr, " * FR - Change les couleurs, enregistre, puis reviens dans Zelk."},
      {nullptr, " *      Couleurs : #RVB, #RRVVBB ou #RRVVBBAA. Efface les lignes que tu ne changes pas."},
      {nullptr, " * EN - Change the colours, save, then go back to Zelk."},
      {nullptr, " *      Colours: #RGB, #RRGGBB or #RRGGBBAA. Delete the lines you do not change."},
      {nullptr, " */"},
      {nullptr, ":root{"},
      {nullptr, "  /* Dégradé de Zelk : ces trois couleurs suffisent à changer l'ambiance"},
      {nullptr, "     Zelk's gradient: these three colours are enough to change the mood */"},
      {"--violet"},
      {"--pink"},
      {"--orange"},
      {nullptr, ""},
      {nullptr, "  /* Fonds / Backgrounds */"},
      {"--bg", nullptr, "fenêtre / window"},
      {"--surface-1", nullptr, "barre latérale, champs / side bar, fields"},
      {"--surface-2", nullptr, "cartes, réglages / cards, settings"},
      {"--surface-3", nullptr, "boutons, onglet actif / buttons, active tab"},
      {"--modal-bg", nullptr, "fenêtres de confirmation / confirmation windows"},
      {nullptr, ""},
      {nullptr, "  /* Traits / Lines */"},
      {"--line-soft"},
      {"--line-mid"},
      {"--line"},
      {"--line-strong"},
      {"--card-line"},
      {nullptr, ""},
      {nullptr, "  /* Textes / Texts */"},
      {"--ink", nullptr, "principal / main"},
      {"--ink-muted", nullptr, "secondaire / secondary"},
      {"--ink-faint", nullptr, "discret / faint"},
      {nullptr, ""},
      {nullptr, "  /* Couleurs d'accent / Accent colours */"},
      {"--lilac"},
      {"--pink-soft"},
      {"--peach"},
      {"--plum"},
      {"--plum-mid"},
      {"--plum-deep"},
      {"--rose"},
      {"--gold"},
      {"--green"},
      {"--red"},
      {"--coral"},
      {nullptr, ""},
      {nullptr, "  /* Icône de chaque onglet / Each tab's icon */"},
      {"--tab-home"},
      {"--tab-library"},
      {"--tab-achievements"},
      {"--tab-profile"},
      {"--tab-settings"},
      {nullptr, ""},
      {nullptr, "  /* Boîtes de jeu en 3D / 3D game cases */"},
      {"--box-spine"},
      {"--box-back"},
      {"--box-top"},
      {nullptr, ""},
      {nullptr, "  /* Lave de la barre latérale, en #RRVVBB / Side bar's lava, as #RRGGBB */"},
      {"--lava-1"},
      {"--lava-2"},
      {"--lava-3"},
      {"--lava-4"},
      {"--lava-5"},
      {"--lava-6"},
      {nullptr, ""},
      {nullptr, "  /* Police : le nom d'une police installée, ou un fichier woff2, woff, ttf ou otf de ce dossier"},
      {nullptr, "     Font: the name of an installed font, or a woff2, woff, ttf or otf file of this folder"},
      {nullptr, "     --font:DejaVu Sans;"},
      {nullptr, "     --font:url(ma-police.woff2); */"},
      {nullptr, "}"},
  };
  std::string out;
  for (const auto& l : lines) {
    if (!l.name) {
      out += l.text;
    } else {
      // Empty declarations leave just the defaults, and references are followed, so --tab-home is
      // written as #FF9A4D rather than var(--orange).
      const auto value = resolve_theme_value({}, l.name);
      // Reached when a name in the list above is missing from theme_variables, so a variable
      // removed or renamed there must be changed here too.
      if (!value) unreachable_state("a template property outside the table");
      std::string line = std::string("  ") + l.name + ":" + std::string(*value) + ";";
      // Trailing comments start in the 26th column.
      if (l.comment) line += std::string(line.size() < 25 ? 25 - line.size() : 1, ' ') + "/* " + l.comment + " */";
      out += line;
    }
    out += '\n';
  }
  return out;
}

Status make_folder(const fs::path& folder, bool with_parents) {
  std::error_code ec;
  if (with_parents) {
    fs::create_directories(folder, ec);
  } else {
    fs::create_directory(folder, ec);
  }
  if (ec) return fail(os_error_text(ec.value()));
  // create_directories accepts a folder that is already there; anything else
  // standing at the name is the same failure mkdir would give.
  if (!fs::is_directory(folder, ec)) return fail(os_error_text(EEXIST));
  return {};
}

}  // namespace

fs::path themes_folder(const fs::path& data_folder) { return data_folder / "zelk-themes"; }

std::optional<std::string> read_theme_file(const fs::path& folder, std::string_view name, std::uint64_t limit) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return std::nullopt;
  // Neither the folder nor the file may be a link: a theme cannot point elsewhere.
  auto dir = files::open_folder(folder, files::Links::refuse);
  if (!dir) return std::nullopt;
  // Opened relative to the folder held open above, so renaming or replacing that folder's path in
  // between does not change which directory is searched.
  auto file = files::open_regular_file_at(dir->get(), std::string(name), files::Links::refuse);
  if (!file) return std::nullopt;
  auto bytes = files::read_open_file(*file, static_cast<std::size_t>(limit));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// For "a\r\nb" the CR at index 1 is dropped, then the LF puts out both bytes, which gives the same
// text again. A CR with no LF after it is copied unchanged.
Status write_text_crlf(const fs::path& path, std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF below writes the pair
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return files::write_file_atomic(path, out);
}

std::string_view guide_text() { return guide_lines; }

std::string_view template_text() {
  // Built once, on the first call, and not freed, so the returned view stays valid to the end of
  // the program, static destruction included.
  static const std::string* text = new std::string(make_template());
  return *text;
}

Result<fs::path> prepare_themes_folder(const fs::path& data_folder) {
  const fs::path folder = themes_folder(data_folder);
  ZELK_TRY_STATUS(make_folder(folder, true));
  // Rewritten on each call, before the early returns below, so edits made in these two files are
  // lost while the user's theme folders are left alone.
  ZELK_TRY_STATUS(write_text_crlf(folder / "LISEZ-MOI.txt", guide_text()));
  ZELK_TRY_STATUS(write_text_crlf(folder / "MODELE.css", template_text()));
  // Just the folders that pass accept_theme_folder count, so a lone mon-theme without its
  // theme.css gives an empty list here, and the check on the name below then leaves it untouched.
  if (!list_themes(data_folder).empty()) return folder;
  const fs::path starter = folder / "mon-theme";
  // Anything at the name blocks the starter, a dangling link included: it would
  // only make the folder's creation fail.
  std::error_code ec;
  // A status that cannot be read has a type other than not_found, so it too counts as occupied and
  // no starter is made.
  if (fs::symlink_status(starter, ec).type() != fs::file_type::not_found) return folder;
  ZELK_TRY_STATUS(make_folder(starter, false));
  ZELK_TRY_STATUS(write_text_crlf(starter / "theme.css", template_text()));
  return folder;
}

Status open_themes_folder(const fs::path& data_folder, const FolderShower& show) {
  const fs::path folder = ZELK_TRY(prepare_themes_folder(data_folder));
  if (auto shown = show(folder); !shown) return fail("Le dossier des thèmes ne s’est pas ouvert : " + shown.error());
  return {};
}

}  // namespace zelk::themes

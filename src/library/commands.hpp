#pragma once
// The library commands: each runs its checks in a fixed order and replies with the
// first failure's French text. Every load-change-save holds the library lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace zelk::library {

namespace fs = std::filesystem;

inline constexpr const char* unknown_game_text = "jeu inconnu";
inline constexpr const char* need_name_text = "il faut un nom";
inline constexpr const char* missing_program_text = "programme introuvable";
inline constexpr const char* no_wine_text = "programme Windows : wine est introuvable, installez-le pour lancer ce jeu";
// Followed by " : " and the system's text of the refused start.
inline constexpr const char* not_a_program_text = "Ce fichier n’est pas un programme";
inline constexpr const char* steam_unavailable_text = "reconnaissance Steam indisponible";

// What adding a game asks of the Steam side (a module above this one).
struct SteamHooks {
  // Attaches the chosen Steam app's achievement list to the game.
  std::function<Status(const fs::path& data_folder, const std::string& id, std::uint32_t app)> choose_achievement_list;
  // Wakes the definitions sync thread; never waits.
  std::function<void()> wake_steam_thread;
};

struct FoundGame {
  std::string name;
  std::uint32_t app = 0;
  bool installed = false;
};

struct RecogniseHooks {
  std::function<Result<std::optional<FoundGame>>(const std::string& exe)> identify_game;
  std::function<std::string()> steam_language;
  // The number of the app's achievement definitions, or the fetch's error text.
  std::function<Result<std::uint64_t>(std::uint32_t app, const std::string& language)> count_steam_achievements;
};

struct AddGameArgs {
  std::string name;
  std::string exe;
  std::optional<std::string> cover;
  std::optional<std::uint32_t> app;
};

// "library": the GameView list (uses the registered view sources).
Result<Json> library_command();

// "add_game": replies the new game's id.
Result<std::string> add_game(const AddGameArgs& args, const SteamHooks& steam, Clock& clock = system_clock());

// "recognise_game": null, or {"name", "achievements"}.
Result<Json> recognise_game(const std::string& exe, const RecogniseHooks& hooks);

// "remove_game": removes every game with the id; `removed` (the achievement list's
// clean-up) runs once some game was removed, with an id that may name files.
Status remove_game(const std::string& id,
                   const std::function<void(const fs::path& data_folder, const std::string& id)>& removed = {});

// "set_game_cover".
Status set_game_cover(const std::string& id, const std::string& cover);

// "start_game": starts the game's program in its own folder (a Windows program
// through wine), records it in CurrentSession and sets its `last`.
Status start_game(const std::string& id, Clock& clock = system_clock());

}  // namespace zelk::library

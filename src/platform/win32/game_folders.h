// win32/game_folders.h -- where the game's files live on Windows: the player's folder (the current
// directory, which holds TOVA.INI) and the folder of the exe, which holds everything the game
// only reads.
#pragma once

#include <cstddef>

enum class PlayerFolder {
  BesideExe,     // the exe's folder takes writes: the player's file lives next to the game
  LocalAppData,  // it does not (Program Files): %LOCALAPPDATA%\Quolva, the game's files read
                 // from the exe's folder
  Unchanged,     // neither could be had: the folder the game was started in
};

// The host's start, before anything opens a game file: makes the chosen folder the current
// directory. With LocalAppData, OpenGameFile looks a name that is not in the current directory
// up in the exe's folder, as the installed game's per-user folder on Linux links to its files.
PlayerFolder ChooseGameFolders();

// The chosen player folder as UTF-8 (for the start-up line); empty before ChooseGameFolders.
const char* PlayerFolderName();

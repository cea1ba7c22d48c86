// host_message_box.h -- the modal message the player must see, owned by the main window.
#pragma once

// Shows text with caption and an OK button and returns once the player has dismissed it.
// Until a window exists (or where no display can show a box) the text goes to standard error.
// Texts and captions are UTF-8.
void ShowMessageBox(const char* text, const char* caption);

// Replaces what ShowMessageBox does: the SDL window installs its box, tests capture the
// messages. Null restores the standard-error default.
using MessageBoxHandler = void (*)(const char* text, const char* caption);
void SetMessageBoxHandler(MessageBoxHandler handler);

// The default handler, "caption: text" on a line of standard error; the SDL box falls back to it.
void WriteMessageToStandardError(const char* text, const char* caption);

// key_buttons.h -- the keys that stand in for the three mouse buttons.
#pragma once

// Run every frame after both polls. A held Left arrow or A holds the left button's byte, Right
// arrow or D the right button's, Space the middle button's. The game only ever reads the button
// bytes, so a key behaves frame for frame like its button, and a key held together with its
// button is still one held button. Keys follow the keyboard's focus rule: a keyboard that was
// not read this frame (no focus) shows no key held, so no key holds a button either.
void MapKeysOntoButtons();

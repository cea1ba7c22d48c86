// web/page.h -- what of the page around the canvas the web backend's parts share: the hold on the
// first play frame until the player's click, and the frames shown so far.
#pragma once

// Called by the drawing device after each Present: the frames shown so far count.
void NotePresentedFrame();

// Whether the page holds the game now: on its first play frame until the player has clicked to
// play, or while the page is hidden. Read by the event source, which turns changes into
// Minimised and Restored.
bool PageHoldsGame();

// Set by the page's visibility callback.
void SetPageHidden(bool hidden);

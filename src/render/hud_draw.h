// hud_draw.h -- the head-up display of a play frame: the two time rows, the id and the number.
#pragma once

// Play frame, after the board: the stage time and the server's time, each row's digits set
// first. Also advances g_stageTime: the only place it counts.
void DrawTimeRows();

// Play frame, last: the player id with its label and the server number, digits set first.
void DrawIdAndNumber();

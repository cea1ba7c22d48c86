// background.h -- draws "matback.bmp", the calm backdrop behind the board.
#pragma once

#include "image.h"

Image MakeBackground();

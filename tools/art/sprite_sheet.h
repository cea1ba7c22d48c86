// sprite_sheet.h -- draws "mat.bmp": board objects, ball frames, HUD digits and the id label.
#pragma once

#include "image.h"

Image MakeSpriteSheet();

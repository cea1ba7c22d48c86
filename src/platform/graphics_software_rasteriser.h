// graphics_software_rasteriser.h -- tells an OpenGL renderer that runs on the CPU by the name it
// gives.
#pragma once

// Start-up: whether a GL_RENDERER string names one of Mesa's CPU rasterisers (llvmpipe,
// softpipe, swrast, which calls itself "Software Rasterizer"), also when it sits under another
// layer such as zink. Null or empty is not one. Case does not matter.
bool IsSoftwareRasteriser(const char* rendererName);

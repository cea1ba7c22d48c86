# Graphics: the drawing device and its textures. Both the window's and the headless device draw
# with SDL's renderer (the headless one on a surface in memory), so both live in quolva_platform_sdl;
# telling a CPU rasteriser by its name needs no SDL.
list(APPEND QUOLVA_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/software_rasteriser.cpp
)
list(APPEND QUOLVA_PLATFORM_SDL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sdl_graphics_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_graphics_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_opengl_probe.cpp
)

# Audio area: the shared sound output, its looping buffers and effect mixer.
list(APPEND QUOLVA_PLATFORM_SOURCES
  audio_event.cpp
  audio_output.cpp
  audio_looping_buffer.cpp
  audio_headless.cpp
)
list(APPEND QUOLVA_PLATFORM_SDL_SOURCES
  audio_sdl.cpp
)

# Host services: window, events, input devices, clock, debug log, message boxes.
list(APPEND QUOLVA_PLATFORM_SOURCES
  host_clock.cpp
  host_debug_log.cpp
  host_window.cpp
  host_scripted_events.cpp
  host_scripted_input.cpp
)
list(APPEND QUOLVA_PLATFORM_SDL_SOURCES
  sdl_host_window.cpp
  sdl_host_events.cpp
  sdl_host_input.cpp
  sdl_host_clock_log.cpp
  sdl_host_message_box.cpp
)

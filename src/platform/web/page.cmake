# The browser's game: the page (shell.html, with its own script and stylesheet) with the program's
# JavaScript and WebAssembly, and the game's files packed beside them, all in
# ${CMAKE_BINARY_DIR}/web (quolva.html opens it; quolva-server --play serves the folder).
set(web_dir ${CMAKE_BINARY_DIR}/web)
set(web_shell ${CMAKE_SOURCE_DIR}/src/platform/web/shell.html)
set(web_page_files ${CMAKE_SOURCE_DIR}/src/platform/web/quolva-page.js
    ${CMAKE_SOURCE_DIR}/src/platform/web/quolva-page.css)
# The files the game opens by their bare names, from the native build's game folder.
set(web_files Stage mat.bmp matback.bmp ケポ_ス.ogg ケポ_ジ.wav ケポ_オ.wav ケポ_ク.wav)
set(web_preloads)
set(web_inputs)
foreach(file ${web_files})
  if(NOT EXISTS ${QUOLVA_WEB_GAME_DATA}/${file})
    message(FATAL_ERROR "${QUOLVA_WEB_GAME_DATA}/${file} is missing: build the native game's files first "
      "(scripts/build-web.sh does), or point QUOLVA_WEB_GAME_DATA at a build's game folder")
  endif()
  # SHELL: keeps CMake from folding the repeated option into one.
  list(APPEND web_preloads "SHELL:--preload-file ${QUOLVA_WEB_GAME_DATA}/${file}@/${file}")
  list(APPEND web_inputs ${QUOLVA_WEB_GAME_DATA}/${file})
endforeach()
file(GLOB web_stage_files ${QUOLVA_WEB_GAME_DATA}/Stage/*)

set_target_properties(quolva PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${web_dir}
  SUFFIX ".html"
  LINK_DEPENDS "${web_shell};${web_page_files};${web_inputs};${web_stage_files}")
target_link_options(quolva PRIVATE
  "SHELL:--shell-file ${web_shell}"
  # The page's own markup is kept as written (emscripten's minifier needs a download).
  -sMINIFY_HTML=0
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  ${web_preloads})
add_custom_command(TARGET quolva POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_page_files} ${web_dir})

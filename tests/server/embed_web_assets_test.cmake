# embed_web_assets_test.cmake -- the web assets' embedding: the name follows the bytes (new bytes, a
# new name; the same bytes, the same name in any build), the bytes come through whole, and a
# missing asset stops the build.
#   cmake -DSCRIPT=src/server/web/embed_web_assets.cmake -DWORK=SCRATCH_DIR -P embed_web_assets_test.cmake
file(REMOVE_RECURSE "${WORK}")

# Embeds one file app.css holding text from its own folder; sets <out>_name to the path it is
# served under and <out>_hex to the bytes the generated source spells out.
function(embed out text)
  set(dir "${WORK}/${out}")
  file(WRITE "${dir}/app.css" "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DASSET_DIR=${dir} -DASSETS=app.css -DOUTPUT=${dir}/files.cpp -P ${SCRIPT}
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "FAIL: embedding ${dir}/app.css: ${error}")
  endif()
  file(READ "${dir}/files.cpp" source)
  string(REGEX MATCH "\"/static/app\\.[0-9a-f]+\\.css\"" name "${source}")
  string(REPLACE "\"" "" name "${name}")
  string(REGEX MATCHALL "'\\\\x[0-9a-f][0-9a-f]'" bytes "${source}")
  string(REGEX REPLACE "[^0-9a-f;]|x" "" bytes "${bytes}")
  string(REPLACE ";" "" bytes "${bytes}")
  file(READ "${dir}/app.css" hex HEX)
  file(SHA256 "${dir}/app.css" digest)
  set(${out}_name "${name}" PARENT_SCOPE)
  set(${out}_hex "${bytes}" PARENT_SCOPE)
  set(${out}_file_hex "${hex}" PARENT_SCOPE)
  set(${out}_digest "${digest}" PARENT_SCOPE)
endfunction()

# Two whole lines of sixteen bytes and a part, with bytes above 0x7f (UTF-8).
set(text "body { color: #1d2230; } /* café · */\n")
embed(first "${text}")
embed(again "${text}")
embed(changed "body { color: #1d2231; } /* café · */\n")

string(LENGTH "${first_file_hex}" digits)
math(EXPR partial "${digits} / 2 % 16")
if(digits LESS 66 OR partial EQUAL 0)
  message(FATAL_ERROR "FAIL: the sample must fill two lines and part of a third (${digits} hex digits)")
endif()
string(SUBSTRING "${first_digest}" 0 8 short)
if(NOT first_name STREQUAL "/static/app.${short}.css")
  message(SEND_ERROR "FAIL: the name must be app.<first 8 hex digits of the bytes' SHA-256>.css, not '${first_name}'")
endif()
if(NOT first_name STREQUAL again_name)
  message(SEND_ERROR "FAIL: the same bytes got two names: ${first_name}, ${again_name}")
endif()
if(first_name STREQUAL changed_name)
  message(SEND_ERROR "FAIL: new bytes kept the old name ${first_name}")
endif()
foreach(sample first changed)
  if(NOT ${sample}_hex STREQUAL ${sample}_file_hex)
    message(SEND_ERROR "FAIL: the embedded bytes differ from the file's:\n${${sample}_hex}\n${${sample}_file_hex}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DASSET_DIR=${WORK}/first -DASSETS=app.css,gone.js -DOUTPUT=${WORK}/gone.cpp
                        -P ${SCRIPT}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(SEND_ERROR "FAIL: a missing asset did not stop the embedding")
endif()

file(REMOVE_RECURSE "${WORK}")

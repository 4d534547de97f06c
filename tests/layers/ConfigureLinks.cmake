# Configures tests/layers/links with the arrows in LINKS (separated by '+') and checks the outcome:
# EXPECT empty means it must configure; otherwise it must fail with output matching EXPECT.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "+" ";" links "${LINKS}")
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${WORK} -DLAYERS=${LAYERS} "-DLINKS=${links}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK})
if(EXPECT STREQUAL "")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the link check refused arrows that point down (${LINKS}):\n${out}${err}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "the link check accepted ${LINKS}")
elseif(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the link check refused ${LINKS}, but not with '${EXPECT}':\n${out}${err}")
endif()

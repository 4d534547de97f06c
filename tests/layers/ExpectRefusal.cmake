# Runs the layers check on a fixture tree and passes only when the check refuses it with output
# matching EXPECT (a regular expression).
#   cmake -DCHECK=<check-layers.cmake> -DSOURCE_DIR=<fixture> -DLAYERS=<table> -DEXPECT=<re> -P ExpectRefusal.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DLAYERS=${LAYERS} -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the check accepted ${SOURCE_DIR}:\n${out}${err}")
endif()
if(NOT "${out}${err}" MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check refused ${SOURCE_DIR}, but not with '${EXPECT}':\n${out}${err}")
endif()
message(STATUS "refused as expected")

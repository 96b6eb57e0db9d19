# The program's built-in pictures, by resource id and type, compiled into <target> as byte
# arrays (cmake/EmbedFiles.cmake) when a file under resources/ changes.
function(corvane_program_resources target)
  set(resources
    "128,PNG,icon.png"
    "133,JPG,splash.jpg"
    "134,PNG,close-normal.png"
    "135,PNG,check-unticked.png"
    "136,PNG,close-pressed.png"
    "137,PNG,close-hover.png"
    "138,PNG,check-ticked.png"
    "139,PNG,check-ticked-hover.png")
  set(entries "")
  set(files "")
  foreach(resource IN LISTS resources)
    string(REPLACE "," ";" fields "${resource}")
    list(GET fields 2 name)
    list(APPEND files ${CMAKE_SOURCE_DIR}/resources/${name})
    string(REGEX REPLACE ",[^,]*$" ",${CMAKE_SOURCE_DIR}/resources/${name}" entry "${resource}")
    list(APPEND entries "${entry}")
  endforeach()
  list(JOIN entries "|" entries)
  set(output ${CMAKE_BINARY_DIR}/generated/ProgramResourceData.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DENTRIES=${entries} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding the program's pictures" VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

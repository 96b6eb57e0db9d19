# cmake -DOUTPUT=<file.cpp> -DENTRIES=<id,type,path|id,type,path|...> -P EmbedFiles.cmake
# Writes a C++ source that holds each file's bytes as an array and lists them by id and type
# for EmbeddedResources() (corvane/ProgramResources.h).
string(REPLACE "|" ";" entries "${ENTRIES}")
set(arrays "")
set(table "")
foreach(entry IN LISTS entries)
  string(REPLACE "," ";" fields "${entry}")
  list(GET fields 0 id)
  list(GET fields 1 type)
  list(GET fields 2 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "Resource ${id} (${path}) is empty")
  endif()
  set(lines "")
  # 32 bytes a line.
  foreach(at RANGE 0 ${digits} 64)
    string(SUBSTRING "${hex}" ${at} 64 line)
    if(line)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
      string(APPEND lines "${line}\n")
    endif()
  endforeach()
  string(APPEND arrays "const unsigned char Resource${id}[] = {\n${lines}};\n\n")
  string(APPEND table "    {${id}, L\"${type}\", Resource${id}, sizeof Resource${id}},\n")
endforeach()

file(WRITE "${OUTPUT}" "// Generated at build time from the files under resources/.
#include \"corvane/ProgramResources.h\"

namespace Orvex {
namespace {

${arrays}constexpr ProgramResource Resources[] = {
${table}};

}  // namespace

std::span<const ProgramResource> EmbeddedResources() { return Resources; }

}  // namespace Orvex
")

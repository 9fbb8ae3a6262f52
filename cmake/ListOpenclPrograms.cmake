# cmake -DFOLDER=<folder> -DOUTPUT=<file> -P ListOpenclPrograms.cmake
#
# Writes one line, VEXA_PROGRAM(name, hash, text), for common.h and for each .cl file of the folder.
# The compiler scrambles the texts: see vexa/runtimes/opencl/core/program_store.cpp.

function(append_entry name file header_hash)
  file(READ ${file} text)
  string(SHA256 hash "${text}")
  string(SUBSTRING ${hash} 0 10 hash)
  set(hash ${hash} PARENT_SCOPE)
  set(entries "${entries}VEXA_PROGRAM(\"${name}\", \"${hash}${header_hash}\", R\"cl(${text})cl\")\n"
      PARENT_SCOPE)
endfunction()

append_entry(common.h ${FOLDER}/common.h "")
set(header_hash ${hash})
file(GLOB programs ${FOLDER}/*.cl)
foreach(file ${programs})
  cmake_path(GET file STEM name)
  append_entry(${name} ${file} ${header_hash})
endforeach()
file(WRITE ${OUTPUT} "${entries}")

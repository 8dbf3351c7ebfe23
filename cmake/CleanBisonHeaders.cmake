# Copies Bison's parser.hh and location.hh from FROM to TO without what names
# the build tree, for the headers that are installed and that the build tree's
# package shows:
#   - every #line directive (they name parser.y and the header itself by
#     their absolute paths; a header needs none of them to compile);
#   - the absolute path in the "\file" comment, which keeps the file's name;
#   - the include guard Bison makes from the header's absolute path
#     (YY_YY_WORK_..._BUILD_GENERATED_PARSER_HH_INCLUDED), which becomes the
#     one Bison writes for a header named without a directory
#     (YY_YY_PARSER_HH_INCLUDED).
# Fails when a copy still holds BUILD_DIR or SOURCE_DIR.
# Usage: cmake -DFROM=DIR -DTO=DIR -DBUILD_DIR=DIR -DSOURCE_DIR=DIR -P CleanBisonHeaders.cmake
foreach(name parser.hh location.hh)
  file(READ "${FROM}/${name}" text)
  string(REGEX REPLACE "#line [0-9]+ \"[^\"\n]*\"\n" "" text "${text}")
  string(REGEX REPLACE "(\\\\file )[^\n]*/([^/\n]+)\n" "\\1\\2\n" text "${text}")
  string(REGEX REPLACE "YY_YY_[A-Z0-9_]*_([A-Z0-9]+_HH_INCLUDED)" "YY_YY_\\1" text "${text}")
  foreach(dir "${BUILD_DIR}" "${SOURCE_DIR}")
    string(FIND "${text}" "${dir}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name}: the copy still names ${dir}")
    endif()
  endforeach()
  string(FIND "${text}" "#line" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${name}: the copy still holds a #line directive")
  endif()
  file(WRITE "${TO}/${name}" "${text}")
endforeach()

# Run by `cmake --install` and by CPack: each font the game names by file, where a Debian package
# provides it, becomes a link to that package's file instead of a copy of it. Within one
# top-level directory (a /usr prefix, as in the .deb) the link is relative, as Debian's policy
# asks; into any other prefix it names the font's absolute path.
#   zbFontLinks  NAME;FILE;NAME;FILE...  (NAME under the assets, FILE the system font)
#   zbAssetsDir  the installed assets folder, without DESTDIR
set(zbLinks "${zbFontLinks}")
while(zbLinks)
  list(POP_FRONT zbLinks name font)
  set(link "${zbAssetsDir}/${name}")
  get_filename_component(linkDir "${link}" DIRECTORY)
  string(REGEX MATCH "^/[^/]+" linkTop "${link}")
  string(REGEX MATCH "^/[^/]+" fontTop "${font}")
  if(linkTop STREQUAL fontTop)
    file(RELATIVE_PATH target "${linkDir}" "${font}")
  else()
    set(target "${font}")
  endif()
  set(dest "$ENV{DESTDIR}${link}")
  get_filename_component(destDir "${dest}" DIRECTORY)
  file(MAKE_DIRECTORY "${destDir}")
  file(REMOVE "${dest}")
  file(CREATE_LINK "${target}" "${dest}" SYMBOLIC)
  message(STATUS "Installing: ${dest} -> ${target}")
  # Listed as CMake lists what it installs: without DESTDIR.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}")
endwhile()

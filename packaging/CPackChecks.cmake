# Read by cpack before it makes a package. The Debian package's dependencies on the libraries
# the programs link come from dpkg-shlibdeps alone; without it CPack would make a package that
# installs cleanly and then cannot start, so packing stops here instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(_kavro_shlibdeps dpkg-shlibdeps)
  find_program(_kavro_file file)
  if(NOT _kavro_shlibdeps OR NOT _kavro_file)
    message(FATAL_ERROR
            "the Debian package needs dpkg-shlibdeps and file to name the libraries it depends "
            "on; install the Debian packages dpkg-dev and file (script/bootstrap does)")
  endif()
endif()

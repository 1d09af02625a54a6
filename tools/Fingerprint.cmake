# Writes the SHA-256 of a tool's executable to a file, leaving the file (and its time stamp) alone when the
# executable's bytes did not change. Run as: cmake -DTOOL=<executable> -DOUT=<file> -P Fingerprint.cmake
file(SHA256 "${TOOL}" hash)
if(EXISTS "${OUT}")
  file(READ "${OUT}" previous)
  if(previous STREQUAL hash)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${hash}")

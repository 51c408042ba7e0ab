# orvo_write_if_changed(<file> <content>)
# Writes content to file verbatim, and only when it differs from what the file holds, so that
# targets depending on it are not rebuilt at every configure. (file(CONFIGURE) would take the
# "@QAE@" of a decorated MSVC name for a variable and drop it.)
function(orvo_write_if_changed file content)
  file(WRITE "${file}.tmp" "${content}")
  file(COPY_FILE "${file}.tmp" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${file}.tmp")
endfunction()

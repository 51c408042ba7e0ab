# Every target of the project builds warning-free, with the warnings that catch real faults
# in code like this: names that hide others, lost qualifiers, format strings, undefined
# macros in conditions, float arguments promoted silently, classes deleted through a base.
function(orvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wcast-qual -Wformat=2 -Wundef
                                           -Wnull-dereference -Wdouble-promotion
                                           $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Werror)
endfunction()

# The export table of the 64-bit DLL, made from src/api/OrvoSoundDx.def, the one source of the
# export table, which is written for 32-bit Windows. x64 has one calling convention, so its
# functions carry no __stdcall decoration (InitSoundDx, not InitSoundDx@8), and the MSVC x64
# names of the stub class's members differ from the x86 ones in two marks: the member-call
# convention (x86 __thiscall "E"; x64 __cdecl "A", after the pointer mark "E" of a 64-bit
# `this`: "QAE" becomes "QEAA") and the same pointer mark on each reference ("AAV0@" becomes
# "AEAV0@", "ABV0@" becomes "AEBV0@").
#
#   orvo_def_for_x64(<out-var> <text of a module-definition file, or one name>)
function(orvo_def_for_x64 out text)
  string(REGEX REPLACE "(^|\n)([ \t]*[A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1\\2" text "${text}")
  string(REGEX REPLACE "(\\?\\?[0-9]COrvoSoundDx@@)QAE" "\\1QEAA" text "${text}")
  string(REPLACE "AAV0@" "AEAV0@" text "${text}")
  string(REPLACE "ABV0@" "AEBV0@" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

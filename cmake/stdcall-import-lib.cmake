# Rebuilds the import library of a DLL whose stdcall functions are exported under plain names
# (linked with --kill-at): programs that link to it still refer to the decorated names
# (_name@bytes), so the import library maps those names onto the DLL's plain ones.
#   cmake -DDEF=exports.def -DDLL=name.dll -DIMPLIB=libname.dll.a -DDLLTOOL=... -P this-file
# DEF is the linker's --output-def of the DLL ("name = name@bytes @ordinal" lines).
file(STRINGS "${DEF}" lines)
set(decorated "EXPORTS\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*([A-Za-z_][A-Za-z0-9_]*@[0-9]+)")
    string(APPEND decorated "    ${CMAKE_MATCH_2}\n")
  elseif(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*(@[0-9]+)?)")
    string(APPEND decorated "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
get_filename_component(dll_name "${DLL}" NAME)
set(decorated_def "${DEF}.decorated")
file(WRITE "${decorated_def}" "${decorated}")
execute_process(
  COMMAND "${DLLTOOL}" --kill-at --input-def "${decorated_def}" --dllname "${dll_name}"
          --output-lib "${IMPLIB}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dlltool failed for ${dll_name}")
endif()

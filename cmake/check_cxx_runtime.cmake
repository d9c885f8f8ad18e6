# Run after the module is linked (CMakeLists.txt): the module must load the
# shared C++ runtime, whose personality routine the module's own hands on to
# (src/models/orbisk/module/exit_park.hpp), and must neither export nor
# import a routine of that name.  cmake -DMODULE=<file> -DREADELF=<readelf> -P
if(NOT READELF)
  find_program(READELF NAMES readelf REQUIRED)
endif()
execute_process(COMMAND "${READELF}" -d -W "${MODULE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} -d ${MODULE} failed")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libstdc\\+\\+\\.so")
  message(FATAL_ERROR "${MODULE} does not load the shared libstdc++: it was linked with a static C++ runtime, "
                      "which the module's personality routine cannot hand on to (src/models/orbisk/module/exit_park.hpp)")
endif()
execute_process(COMMAND "${READELF}" --dyn-syms -W "${MODULE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} --dyn-syms ${MODULE} failed")
endif()
if(symbols MATCHES "__gxx_personality_v0")
  message(FATAL_ERROR "${MODULE} exports or imports __gxx_personality_v0: the module's own routine must stay hidden "
                      "inside it (src/models/orbisk/module/exit_park.hpp)")
endif()

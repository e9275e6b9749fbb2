# cmake -DPROGRAMS="a;b" -P nowidgets.cmake: fails when any program's
# dynamic dependencies include Qt Widgets or Qt Gui.
foreach(program ${PROGRAMS})
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd failed on ${program}")
  endif()
  if(deps MATCHES "libQt6(Widgets|Gui)[^ ]*")
    message(FATAL_ERROR "${program} links ${CMAKE_MATCH_0}")
  endif()
  message(STATUS "${program}: no widgets")
endforeach()

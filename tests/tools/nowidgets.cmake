# cmake -DLIBS="a|b" -P nowidgets.cmake: fails when the list, the libraries
# that the rule and data libraries bring into whatever links them, names
# Qt Widgets, Qt Gui or a library of windows.
set(bad "^(Qt6?::(Widgets|Gui|PrintSupport|Charts)|castrel_(ui|ledger|master|query|safety|app))$")
string(REPLACE "|" ";" LIBS "${LIBS}")
foreach(lib ${LIBS})
  if(lib MATCHES "${bad}")
    message(FATAL_ERROR "the rule and data libraries link ${lib}")
  endif()
endforeach()
list(LENGTH LIBS n)
message(STATUS "no widgets among the ${n} libraries the rule and data libraries link: ${LIBS}")

# Export to spreadsheet, grid printing with preview, and the bill report with
# its template format, preview and designer.
target_sources(castrel_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reportdesigner.cpp
)

# The bills look for their report templates in the program's folder: put the
# shipped ones there. configure_file re-copies a template when it changes.
file(GLOB CASTREL_REPORT_TEMPLATES ${CMAKE_SOURCE_DIR}/res/templates/*.fr3)
foreach(template ${CASTREL_REPORT_TEMPLATES})
  get_filename_component(template_name ${template} NAME)
  configure_file(${template} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${template_name} COPYONLY)
endforeach()

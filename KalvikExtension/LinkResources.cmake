# Fills the extension bundle's Resources: its own Info.plist and, for everything else, links to
# the application's resources beside CorvaneHDR (the extension carries the whole editor).
# Called with APP_RESOURCES, BUNDLE_RESOURCES and INFO_PLIST.
file(MAKE_DIRECTORY ${BUNDLE_RESOURCES})
file(GLOB entries RELATIVE ${APP_RESOURCES} ${APP_RESOURCES}/*)
foreach(entry IN LISTS entries)
  if(entry STREQUAL "Info.plist")
    continue()
  endif()
  if(NOT EXISTS ${BUNDLE_RESOURCES}/${entry})
    file(CREATE_LINK ${APP_RESOURCES}/${entry} ${BUNDLE_RESOURCES}/${entry} SYMBOLIC)
  endif()
endforeach()
configure_file(${INFO_PLIST} ${BUNDLE_RESOURCES}/Info.plist COPYONLY)

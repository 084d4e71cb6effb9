# The program's themes as the resource "kxthemes": the dark sheet and its images
# from the system's qdarkstyle package (python3-qdarkstyle) with our own rules
# after it, the dark-blue sheet derived from that at build time, and our own
# native sheet. The dark sheet refers to its images as
# ":/qss_icons/dark/rc/<name>", the paths they get here.
#
# kx_add_theme_resources(<target>) compiles the resource into the target and
# puts the package's licence next to the program.
function(kx_add_theme_resources target)
  # Debian's Python modules are visible to the system interpreter only.
  find_program(KX_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  execute_process(
    COMMAND ${KX_SYSTEM_PYTHON3} -c
            "import qdarkstyle, os; print(os.path.dirname(qdarkstyle.__file__), end='')"
    OUTPUT_VARIABLE package RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "python3-qdarkstyle is missing (tools/install-deps.sh installs it)")
  endif()
  find_file(KX_QDARKSTYLE_LICENSE copyright PATHS /usr/share/doc/python3-qdarkstyle
            NO_DEFAULT_PATH REQUIRED)

  set(dark ${package}/dark)
  set(styles ${PROJECT_SOURCE_DIR}/resources/gui/styles)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/themes)
  add_custom_command(
    OUTPUT ${out}/darkstyle.qss
    COMMAND ${KX_SYSTEM_PYTHON3} ${styles}/kxJoinStyleSheets.py ${out}/darkstyle.qss
            ${dark}/darkstyle.qss ${styles}/kxDarkStyleAdditions.qss
    DEPENDS ${styles}/kxJoinStyleSheets.py ${dark}/darkstyle.qss ${styles}/kxDarkStyleAdditions.qss
    COMMENT "Adding our rules to the dark style sheet")
  add_custom_command(
    OUTPUT ${out}/darkbluestyle.qss
    COMMAND ${KX_SYSTEM_PYTHON3} ${styles}/kxDeriveDarkBlueStyle.py ${out}/darkstyle.qss
            ${out}/darkbluestyle.qss
    DEPENDS ${styles}/kxDeriveDarkBlueStyle.py ${out}/darkstyle.qss
    COMMENT "Deriving the dark-blue style sheet")

  file(GLOB images RELATIVE ${dark} CONFIGURE_DEPENDS ${dark}/rc/*.png)
  set(KX_THEME_IMAGES "")
  foreach(image IN LISTS images)
    string(APPEND KX_THEME_IMAGES "    <file alias=\"${image}\">${dark}/${image}</file>\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out}/kxthemes.qrc CONTENT [[<RCC>
  <qresource prefix="/qdarkstyle">
    <file alias="darkstyle.qss">@out@/darkstyle.qss</file>
  </qresource>
  <qresource prefix="/qdarkbluestyle">
    <file alias="darkbluestyle.qss">@out@/darkbluestyle.qss</file>
  </qresource>
  <qresource prefix="/qnativestyle">
    <file alias="nativestyle.qss">@styles@/nativestyle.qss</file>
  </qresource>
  <qresource prefix="/qss_icons/dark">
@KX_THEME_IMAGES@  </qresource>
</RCC>
]] @ONLY)
  qt5_add_resources(compiled ${out}/kxthemes.qrc)
  target_sources(${target} PRIVATE ${compiled})

  # The images are CC-BY-4.0 and the sheet MIT: their notice ships with the program.
  configure_file(${KX_QDARKSTYLE_LICENSE} ${CMAKE_BINARY_DIR}/bin/licenses/qdarkstyle.txt COPYONLY)
  install(FILES ${KX_QDARKSTYLE_LICENSE} DESTINATION ${KX_INSTALL_DOC_DIR}/licenses RENAME qdarkstyle.txt)
endfunction()

# velorin-log's reading subcommands, cycles, summary and plot, as a library that the command
# links: velorin-log's CMakeLists includes this file and links velorin_log_commands. With no log
# named they read the record, found by velorin_record_location.
find_package(Qt6 REQUIRED COMPONENTS Gui)
if(NOT WIN32)
  # Optional on Windows only: cmake/WindowsBuild.cmake.
  find_package(Qt6 REQUIRED COMPONENTS Svg)
endif()
if(TARGET Qt6::Svg)
  set(velorin_log_svg ${CMAKE_CURRENT_LIST_DIR}/PlotSvg.cpp)
else()
  set(velorin_log_svg ${CMAKE_CURRENT_LIST_DIR}/PlotSvgMissing.cpp)
endif()
add_library(velorin_log_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Commands.h
  ${CMAKE_CURRENT_LIST_DIR}/LogOptions.h ${CMAKE_CURRENT_LIST_DIR}/LogOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CsvText.h ${CMAKE_CURRENT_LIST_DIR}/CsvText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintableText.h ${CMAKE_CURRENT_LIST_DIR}/PrintableText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputFile.h ${CMAKE_CURRENT_LIST_DIR}/OutputFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemFiles.h ${CMAKE_CURRENT_LIST_DIR}/${VELORIN_PLATFORM}/SystemFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterruptName.h
  ${CMAKE_CURRENT_LIST_DIR}/CommandStart.h ${CMAKE_CURRENT_LIST_DIR}/${VELORIN_PLATFORM}/CommandStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputCheck.h ${CMAKE_CURRENT_LIST_DIR}/InputCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CyclesCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SummaryCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlotCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlotPicture.h ${CMAKE_CURRENT_LIST_DIR}/PlotPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlotTicks.h ${CMAKE_CURRENT_LIST_DIR}/PlotTicks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlotSvg.h ${velorin_log_svg})
target_include_directories(velorin_log_commands PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velorin_log_commands PUBLIC linelog velorin_record_location velorin_measure Qt6::Gui
  $<TARGET_NAME_IF_EXISTS:Qt6::Svg>)
set_target_properties(velorin_log_commands PROPERTIES AUTOMOC OFF)

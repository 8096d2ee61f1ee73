# The serial link (open, setup, block reading, close over a raw port interface), the receiver
# thread and its hand-off to the window thread. Included from input/CMakeLists.txt; sources are
# named from this file's folder so that it can be included from anywhere.
find_package(Threads REQUIRED)
sectavel_library(sectavel_serial_link
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SerialLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowHandOff.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReceiverThread.cpp
  DEPS sectavel_receiver_slot sectavel_input sectavel_platform sectavel_common Threads::Threads)

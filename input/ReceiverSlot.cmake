# The receiver's slot, shared by the receiver thread and the monitor tick (and by the replay).
# Included from input/CMakeLists.txt; sources are named from this file's folder so that it can be
# included from anywhere (after input/CMakeLists.txt has defined sectavel_input).
find_package(Threads REQUIRED)
sectavel_library(sectavel_receiver_slot
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiverSlot.cpp
  DEPS sectavel_input Threads::Threads)

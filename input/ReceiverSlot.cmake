# The receiver's slot, shared by the receiver thread and the monitor tick (and by the replay).
# Included from input/CMakeLists.txt; sources are named from this file's folder so that it can be
# included from anywhere.
find_package(Threads REQUIRED)
sectavel_library(sectavel_receiver_slot
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReceiverSlot.cpp
  DEPS Threads::Threads)

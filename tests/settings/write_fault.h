// A fault in the system's file writes, for tests of saving that stops part-way: the program
// is linked with -Wl,--wrap=__imp_WriteFile, so that its own calls to WriteFile come here.
#pragma once

#include <windows.h>

namespace write_fault {

enum class Plan {
  None,       // every write goes through untouched
  FailHalf,   // the next write puts half its bytes down, then fails as a full disk does
  PauseHalf,  // the next write puts half its bytes down, sets the event, and never returns
};

// Arms the plan for the next write of this process (of two bytes or more). `event` is set
// by PauseHalf once the half is written.
void Arm(Plan plan, HANDLE event = nullptr);

// How many bytes the last planned write put down, and how many it was asked for.
DWORD HalfWritten();
DWORD Asked();

}  // namespace write_fault

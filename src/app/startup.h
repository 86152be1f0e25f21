// Start-up's mode dispatch: the window that the second character of argument 1 asks for.
#pragma once

#include <string>

// Makes and shows the window of the mode that `argument1` selects: "s" the saver, "c" the
// configuration dialog, "p" the preview (its host from argument 2). Anything else makes none.
void StartMode(const std::wstring& argument1);

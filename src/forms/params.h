// The command-line accessor: arguments split at blanks, double quotes grouping and removed.
#pragma once

#include <string>

namespace vcl {

// Argument by number: 0 is the program's own path, 1 the first argument; empty when absent.
std::wstring ParamStr(int index);
int ParamCount();

// The same split over any command-line text (without the program part), for tests.
std::wstring ParamFromText(const std::wstring& commandLine, int index);

}  // namespace vcl

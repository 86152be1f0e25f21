#include "forms/params.h"

#include <windows.h>

#include "forms/application.h"

namespace vcl {
namespace {

// Reads one argument starting at `pos`, skipping the blanks before it. Returns false at the end.
bool NextArgument(const std::wstring& text, size_t& pos, std::wstring& argument) {
  while (pos < text.size() && text[pos] <= L' ') ++pos;
  if (pos >= text.size()) return false;
  argument.clear();
  bool quoted = false;
  while (pos < text.size()) {
    wchar_t c = text[pos];
    if (c == L'"') {
      quoted = !quoted;
    } else if (c <= L' ' && !quoted) {
      break;
    } else {
      argument.push_back(c);
    }
    ++pos;
  }
  return true;
}

// The command line past the program's own name, which may be quoted and hold blanks.
std::wstring ArgumentsText() {
  std::wstring line = GetCommandLineW();
  size_t pos = 0;
  std::wstring program;
  NextArgument(line, pos, program);
  return line.substr(pos);
}

}  // namespace

std::wstring ParamFromText(const std::wstring& commandLine, int index) {
  if (index < 1) return L"";
  size_t pos = 0;
  std::wstring argument;
  for (int i = 1; NextArgument(commandLine, pos, argument); ++i) {
    if (i == index) return argument;
  }
  return L"";
}

std::wstring ParamStr(int index) {
  if (index == 0) return ModuleFilePath();
  return ParamFromText(ArgumentsText(), index);
}

int ParamCount() {
  std::wstring text = ArgumentsText();
  size_t pos = 0;
  std::wstring argument;
  int count = 0;
  while (NextArgument(text, pos, argument)) ++count;
  return count;
}

}  // namespace vcl

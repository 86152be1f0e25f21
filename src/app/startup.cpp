#include "app/startup.h"

#include "app/Unit3.h"
#include "forms/application.h"
#include "saver/Unit1.h"

void StartMode(const std::wstring& argument1) {
  if (argument1.size() < 2) return;
  const wchar_t mode = argument1[1];
  if (mode == L's') {
    vcl::Application->CreateForm(Form1);
    Form1->SetVisible(true);
  }
  if (mode == L'c') {
    // The configuration dialog joins here once it exists.
  }
  if (mode == L'p') StartPreview();
}

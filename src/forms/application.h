// The application object: its hidden taskbar window, the forms it owns, the message loop with
// its message hooks, and the boxes that report exceptions.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "forms/classes.h"

namespace vcl {

class TForm;
class TApplicationEvents;

class TApplication : public TComponent {
 public:
  // Becomes the program's `Application`; there is one at a time.
  TApplication();
  ~TApplication() override;

  // Prepares the GUI thread for OLE (a single-threaded apartment) and makes the application's
  // own window. Call before any form exists.
  void Initialize();

  // The application's own window: it has zero size and carries the taskbar entry while the
  // main form does not.
  HWND Handle();

  bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
  void SetMainFormOnTaskBar(bool value) { mainFormOnTaskBar_ = value; }
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool value) { showMainForm_ = value; }

  // The program file's name up to its first full stop, every letter after the first in lower
  // case; the first stays as it is.
  const std::wstring& Title() const { return title_; }
  void SetTitle(std::wstring title);

  // Makes a form owned by the application and runs its creation handler. The first form made
  // so becomes the main form once that handler has finished.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    FormCreated(form);
  }
  TForm* MainForm() const { return mainForm_; }

  // Runs the message loop until Terminate; returns at once when there is no main form.
  void Run();
  // Asks the message loop to end after the current message.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every message waiting in the queue, then returns.
  void ProcessMessages();
  // Handles one message, or waits for one when the queue is empty.
  void HandleMessage();

  // Shows the exception being handled in the standard error box. Call only inside a catch.
  void HandleException();
  // Reports a failure text in the standard error box: error icon, one OK, the title.
  void ShowException(const std::wstring& message);
  // The window that the application's boxes belong to.
  HWND BoxOwner();

  // The application's window carries the taskbar entry, so the application minimises as a
  // whole: its forms are hidden with the window minimised, and come back with it.
  void Minimize();
  void Restore();
  // The form that was active last, while it exists.
  TForm* ActiveForm() const { return activeForm_; }

 private:
  friend class TApplicationEvents;
  friend class TForm;
  void FormCreated(TForm* form);
  void FormDestroying(TForm* form);
  void FormActivated(TForm* form) { activeForm_ = form; }
  friend LRESULT CALLBACK ApplicationWindowProcedure(HWND, UINT, WPARAM, LPARAM);
  // The window that should be active when the application's own window is activated: the
  // last active form, or the window it waits on (a dialog it opened); null for none.
  HWND ActivationTarget();
  bool ProcessMessage(MSG& msg);
  void CreateHandle();

  HWND handle_ = nullptr;
  bool oleInitialized_ = false;
  bool mainFormOnTaskBar_ = false;
  bool showMainForm_ = true;
  bool terminated_ = false;
  std::wstring title_;
  TForm* mainForm_ = nullptr;
  TForm* activeForm_ = nullptr;
  // The windows that Minimize hid, top first.
  std::vector<HWND> hiddenByMinimize_;
  std::vector<TApplicationEvents*> events_;
};

LRESULT CALLBACK ApplicationWindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

// The program's application object, or null when there is none.
extern TApplication* Application;

// The title rule over a program path: "C:\x\Quillane.scr" and "C:\x\QUILLANE.SCR" give
// "Quillane", "C:\x\quillane.scr" gives "quillane".
std::wstring TitleFromModulePath(const std::wstring& path);
// The program file's path and name.
std::wstring ModuleFilePath();
std::wstring ModuleFileName();

}  // namespace vcl

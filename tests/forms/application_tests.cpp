// The application object: main form, message loop, its hooks, ownership and the error boxes.
#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "base/exceptions.h"
#include "forms/application.h"
#include "forms/application_events.h"
#include "forms/error_boxes.h"
#include "forms/forms.h"
#include "test_support.h"
#include "window_test_support.h"

using namespace testing_support;

namespace {

// The tests run the application object inside the test process: each builds a TApplication on the
// stack, initialises it and, where needed, makes forms through CreateForm, the first of which
// becomes the main form. Messages are then driven by ProcessMessages or by a full run with a time
// limit. Numbered probe messages, shared logs and a watcher for message boxes show which code ran
// and in what order. Hooks and components are made with new and freed by their owner, except where
// a test deletes one to see the effect. The probe lies in the WM_APP range, which is left to
// programs.
constexpr UINT kProbe = WM_APP + 7;

// A form that notes the probe messages its window receives.
class ProbeForm : public vcl::TForm {
 public:
  explicit ProbeForm(vcl::TComponent* owner) : TForm(owner) {
    SetClientWidth(200);
    SetClientHeight(100);
  }
  // Borrowed and null until a test sets it after CreateForm; probes that arrive before that are
  // not noted.
  std::vector<std::string>* log = nullptr;
  LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Runs only for messages that are really dispatched, so a probe stopped by a hook leaves no
    // entry. wParam carries the probe's number.
    if (message == kProbe && log) log->push_back("dispatched " + std::to_string(wParam));
    return TForm::WndProc(message, wParam, lParam);
  }
};

// A component that tells when it goes.
class Tracer : public vcl::TComponent {
 public:
  Tracer(vcl::TComponent* owner, std::vector<std::string>* log, std::string name)
      : TComponent(owner), log_(log), name_(std::move(name)) {}
  ~Tracer() override { log_->push_back(name_); }

 private:
  // Borrowed: the vector must outlive the owner, because the destructor writes to it while the
  // owner is being torn down.
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(Application, InitializeMakesHiddenZeroSizeWindowAndOleApartment) {
  vcl::TApplication app;
  app.Initialize();
  HWND window = app.Handle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);
  // The window must belong to this thread, since a thread's message loop only receives messages
  // for its own windows.
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
  // A second initialisation of the apartment kind succeeds with "already done" (S_FALSE).
  HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(again, S_FALSE);
  // S_FALSE counts as success, so this extra initialisation has to be balanced like a first one.
  if (SUCCEEDED(again)) CoUninitialize();
}

TEST(Application, FirstFormBecomesMainOnlyAfterItsCreationHandler) {
  vcl::TApplication app;
  app.Initialize();
  ProbeForm* first = nullptr;
  ProbeForm* second = nullptr;
  // The creation handler is set by the form's own constructor in real forms; here a subclass.
  class WatchingForm : public ProbeForm {
   public:
    explicit WatchingForm(vcl::TComponent* owner) : ProbeForm(owner) {
      OnCreate = [this](vcl::TObject* sender) {
        sender_ = sender;
        // A local class cannot use the function's variable app, so the handler reaches the same
        // object through the global pointer.
        mainDuringCreate_ = vcl::Application->MainForm();
      };
    }
    vcl::TObject* sender_ = nullptr;
    // An address that is never dereferenced. It tells a handler that never ran (still 1) from one
    // that ran and found no main form (null).
    vcl::TForm* mainDuringCreate_ = reinterpret_cast<vcl::TForm*>(1);
  };
  WatchingForm* watched = nullptr;
  app.CreateForm(watched);
  ASSERT_NE(watched, nullptr);
  EXPECT_EQ(watched->mainDuringCreate_, nullptr);
  EXPECT_EQ(watched->sender_, watched);
  EXPECT_EQ(app.MainForm(), watched);
  // CreateForm leaves a form with a real window that is not yet shown.
  EXPECT_TRUE(watched->HandleAllocated());
  EXPECT_FALSE(IsWindowVisible(watched->Handle()));
  app.CreateForm(first);
  app.CreateForm(second);
  // Forms made later do not replace the main form.
  EXPECT_EQ(app.MainForm(), watched);
  EXPECT_EQ(first->Owner(), &app);
}

TEST(Application, RunReturnsAtOnceWithoutMainForm) {
  vcl::TApplication app;
  app.Initialize();
  // The time limit only keeps a loop that fails to return from hanging the whole test program.
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  EXPECT_FALSE(app.Terminated());
}

TEST(Application, CloseOnMainFormEndsTheLoopWithoutHidingIt) {
  vcl::TApplication app;
  app.Initialize();
  ProbeForm* form = nullptr;
  app.CreateForm(form);
  form->Show();
  ASSERT_TRUE(IsWindowVisible(form->Handle()));
  // Has to be queued before the run, which does not return until the loop has ended.
  CallFromLoop([&] { form->Close(); });
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(20)));
  EXPECT_TRUE(app.Terminated());
  // Closing the main form ends the loop and leaves the window as it was; the next test shows the
  // other case, where closing hides.
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

TEST(Application, CloseOnOtherFormOnlyHidesIt) {
  vcl::TApplication app;
  app.Initialize();
  ProbeForm* main = nullptr;
  ProbeForm* other = nullptr;
  app.CreateForm(main);
  app.CreateForm(other);
  other->Show();
  HWND window = other->Handle();
  ASSERT_TRUE(IsWindowVisible(window));
  other->Close();
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(other->Visible());
  // Hidden but not destroyed, so the form could be shown again.
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(QuitPending());
  app.ProcessMessages();
  EXPECT_FALSE(app.Terminated());
}

TEST(Application, WindowCloseMessageClosesLikeClose) {
  vcl::TApplication app;
  app.Initialize();
  ProbeForm* main = nullptr;
  ProbeForm* other = nullptr;
  app.CreateForm(main);
  app.CreateForm(other);
  other->Show();
  // A sent message is handled before SendMessageW returns, so the effect can be checked on the
  // next line without running the loop.
  SendMessageW(other->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(other->Handle()));
  EXPECT_FALSE(QuitPending());
  SendMessageW(main->Handle(), WM_CLOSE, 0, 0);
  // Must be checked before ProcessMessages, which takes the quit message off the queue and turns
  // it into Terminated.
  EXPECT_TRUE(QuitPending());
  app.ProcessMessages();
  EXPECT_TRUE(app.Terminated());
}

TEST(ApplicationEvents, SeeQueuedMessagesBeforeDispatchAllOfThem) {
  vcl::TApplication app;
  app.Initialize();
  std::vector<std::string> log;
  ProbeForm* form = nullptr;
  app.CreateForm(form);  // never shown: hooks work for hidden forms as well
  form->log = &log;
  auto* first = new vcl::TApplicationEvents(form);
  auto* second = new vcl::TApplicationEvents(form);
  first->OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message == kProbe)
      log.push_back("first " + std::to_string(msg.wParam) + (handled ? " handled" : " open"));
  };
  second->OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message == kProbe)
      log.push_back("second " + std::to_string(msg.wParam) + (handled ? " handled" : " open"));
  };
  PostMessageW(form->Handle(), kProbe, 1, 0);
  // A thread message has no window. The hooks still see it, but there is nowhere to dispatch it,
  // so the expected log has no "dispatched 2".
  PostThreadMessageW(GetCurrentThreadId(), kProbe, 2, 0);
  app.ProcessMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"first 1 open", "second 1 open", "dispatched 1",
                                           "first 2 open", "second 2 open"}));
}

TEST(ApplicationEvents, HandledStopsDispatchButNotOtherHooksAndEachMessageStartsOpen) {
  vcl::TApplication app;
  app.Initialize();
  std::vector<std::string> log;
  ProbeForm* form = nullptr;
  app.CreateForm(form);
  form->log = &log;
  auto* first = new vcl::TApplicationEvents(form);
  // Owned by the application and not the form, which shows that hooks work together whoever owns
  // them.
  auto* second = new vcl::TApplicationEvents(&app);
  first->OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message != kProbe) return;
    log.push_back(std::string("first ") + (handled ? "handled" : "open"));
    // Only probe 1 is marked, so probe 2 shows whether the flag carries over to the next message.
    if (msg.wParam == 1) handled = true;
  };
  second->OnMessage = [&](MSG& msg, bool& handled) {
    if (msg.message == kProbe)
      log.push_back(std::string("second ") + (handled ? "handled" : "open"));
  };
  PostMessageW(form->Handle(), kProbe, 1, 0);
  PostMessageW(form->Handle(), kProbe, 2, 0);
  app.ProcessMessages();
  // Probe 1 is marked by the first hook; the second still sees it, now as handled, and it is not
  // dispatched. Probe 2 starts open again and reaches the form.
  EXPECT_EQ(log, (std::vector<std::string>{"first open", "second handled", "first open",
                                           "second open", "dispatched 2"}));
}

TEST(ApplicationEvents, StopSeeingMessagesOnceDeleted) {
  vcl::TApplication app;
  app.Initialize();
  int seen = 0;
  ProbeForm* form = nullptr;
  app.CreateForm(form);
  auto* hook = new vcl::TApplicationEvents(form);
  hook->OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == kProbe) ++seen;
  };
  PostMessageW(form->Handle(), kProbe, 0, 0);
  app.ProcessMessages();
  EXPECT_EQ(seen, 1);
  delete hook;
  PostMessageW(form->Handle(), kProbe, 0, 0);
  app.ProcessMessages();
  // The second probe must leave the count at 1: deleting the hook also takes it off the
  // application's list.
  EXPECT_EQ(seen, 1);
}

TEST(ApplicationEvents, FailureInHookIsReportedAndLoopGoesOn) {
  vcl::TApplication app;
  app.Initialize();
  std::vector<std::string> log;
  ProbeForm* form = nullptr;
  app.CreateForm(form);
  form->log = &log;
  auto* hook = new vcl::TApplicationEvents(form);
  hook->OnMessage = [&](MSG& msg, bool&) {
    if (msg.message == kProbe && msg.wParam == 1) throw vcl::Exception(L"Hook failed");
  };
  // Set up before any message is handled, so that the box raised by the failing hook is noted.
  BoxWatcher boxes;
  PostMessageW(form->Handle(), kProbe, 1, 0);
  PostMessageW(form->Handle(), kProbe, 2, 0);
  CallFromLoop([&] {
    // Closing waits for both the box and the second probe, so the loop cannot end before the
    // failure has been reported and the next message delivered.
    waitFor([&] { return boxes.count() >= 1 && log.size() >= 1; });
    form->Close();
  });
  EXPECT_TRUE(RunApplicationWithin(std::chrono::seconds(30)));
  ASSERT_EQ(boxes.count(), 1u);
  // The message was thrown without a full stop; the report adds one.
  EXPECT_EQ(boxes.boxes()[0].text, L"Hook failed.");
  // Probe 1 is missing, because a message whose hook throws is not dispatched.
  EXPECT_EQ(log, (std::vector<std::string>{"dispatched 2"}));
}

TEST(Application, OwnsFormsAndDestroysThemWithTheirComponents) {
  std::vector<std::string> log;
  HWND window = nullptr;
  {
    vcl::TApplication app;
    app.Initialize();
    ProbeForm* form = nullptr;
    app.CreateForm(form);
    new Tracer(form, &log, "component of form");
    new Tracer(&app, &log, "component of application");
    // Kept in a local, because the form is gone by the time the window is checked.
    window = form->Handle();
    EXPECT_TRUE(log.empty());
  }
  // The application's own component was made after the form and goes first; the form follows and
  // takes its component with it.
  EXPECT_EQ(log, (std::vector<std::string>{"component of application", "component of form"}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(vcl::Application, nullptr);
}

TEST(ErrorBox, FailureInCreationHandlerIsShownAndFormStillMade) {
  vcl::TApplication app;
  app.Initialize();
  class FailingForm : public ProbeForm {
   public:
    explicit FailingForm(vcl::TComponent* owner) : ProbeForm(owner) {
      OnCreate = [this](vcl::TObject*) {
        step = 1;
        throw vcl::EStringListError(L"List index out of bounds (2)");
        // Never reached: step staying at 1 proves that the exception left the handler at the
        // throw.
        step = 2;
      };
    }
    int step = 0;
  };
  BoxWatcher boxes;
  FailingForm* form = nullptr;
  app.CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->step, 1);
  // A creation handler that throws does not stop the form from becoming the main form.
  EXPECT_EQ(app.MainForm(), form);
  ASSERT_TRUE(waitFor([&] { return boxes.count() == 1; }));
  SeenBox box = boxes.boxes()[0];
  EXPECT_EQ(box.title, L"forms_tests");
  // Here the text is shown exactly as thrown, with no full stop added, unlike failures in other
  // handlers.
  EXPECT_EQ(box.text, L"List index out of bounds (2)");
  EXPECT_TRUE(box.errorIcon);
  EXPECT_EQ(box.buttons, 1);
  form->Show();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

TEST(ErrorBox, FailureInEventHandlerIsShownWithFullStopAndProgramGoesOn) {
  vcl::TApplication app;
  app.Initialize();
  ProbeForm* form = nullptr;
  app.CreateForm(form);
  int shows = 0;
  form->OnShow = [&](vcl::TObject*) {
    ++shows;
    throw vcl::Exception(L"Show went wrong");
  };
  BoxWatcher boxes;
  form->Show();
  EXPECT_EQ(shows, 1);
  // The exception does not reach the caller of Show, and the form is shown all the same.
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  ASSERT_TRUE(waitFor([&] { return boxes.count() == 1; }));
  EXPECT_EQ(boxes.boxes()[0].text, L"Show went wrong.");
  EXPECT_EQ(boxes.boxes()[0].title, L"forms_tests");
  EXPECT_TRUE(boxes.boxes()[0].errorIcon);
}

TEST(ShowMessage, ShowsTextWithTitleAndOneOkAndNoErrorIcon) {
  vcl::TApplication app;
  app.Initialize();
  BoxWatcher boxes;
  vcl::ShowMessage(L"Selected thing is missing!");
  // Needs no wait: ShowMessage returns only once its box has been closed, so the box has been seen
  // by now.
  ASSERT_EQ(boxes.count(), 1u);
  SeenBox box = boxes.boxes()[0];
  EXPECT_EQ(box.text, L"Selected thing is missing!");
  EXPECT_EQ(box.title, L"forms_tests");
  // The missing icon sets a plain message apart from the error boxes above.
  EXPECT_FALSE(box.errorIcon);
  EXPECT_EQ(box.buttons, 1);
}

}  // namespace

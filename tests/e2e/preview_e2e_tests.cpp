// Previews as the system's settings page runs them: a host window of this program stands in
// for the page, the real Quillane.scr is started with /p and the host's handle, and the host
// is destroyed while the preview shows its movie or its missing-movie box. Every preview
// must end with its host; one that waits on a box nobody can see stays for good.
// tlhelp32.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_support.h"

using namespace e2e;
using testing_support::bytesOf;
using testing_support::TempDir;
using testing_support::waitFor;
using testing_support::writeBytes;

namespace {

constexpr wchar_t kMissingMovieText[] = L"Selected SWF doesn't exists!";

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

HWND MakeHost(int slot) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuillanePreviewHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    return RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  // Small hosts side by side, as the settings page's little monitor picture is small.
  const int x = 10 + (slot % 5) * 200, y = 10 + (slot / 5) * 160;
  HWND host = CreateWindowExW(0, L"QuillanePreviewHost", L"preview host", WS_OVERLAPPEDWINDOW, x,
                              y, 190, 150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (host) ShowWindow(host, SW_SHOWNOACTIVATE);
  return host;
}

bool HasChildOf(HWND host, DWORD pid) {
  for (HWND w = GetWindow(host, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid) return true;
  }
  return false;
}

// How many of these processes the system still lists under the program's file name.
int CountListed(const std::set<DWORD>& pids) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry))
    if (pids.count(entry.th32ProcessID) && _wcsicmp(entry.szExeFile, L"Quillane.scr") == 0)
      ++count;
  CloseHandle(snapshot);
  return count;
}

struct Preview {
  bool withMovie = false;
  // Destroyed straight after the start, before the preview can show anything: the host may
  // go at any moment of the preview's start-up.
  bool early = false;
  HWND host = nullptr;
  std::unique_ptr<ProgramRun> run;
  bool showed = false;
  std::wstring boxText;
  DWORD destroyedAt = 0;
  DWORD endedAfter = 0;
  std::optional<DWORD> code;
};

// What a user would see of the preview: its window inside the host (a movie), or the box
// that the missing movie raises before the window is made.
bool Showing(Preview& preview) {
  if (preview.withMovie) return HasChildOf(preview.host, preview.run->pid());
  for (HWND w : preview.run->visibleWindows())
    if (windowClass(w) == L"#32770") {
      preview.boxText = messageBoxText(w);
      return true;
    }
  return false;
}

std::string Figures(std::vector<DWORD> values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  return "median " + std::to_string(values[values.size() / 2]) + " ms, longest " +
         std::to_string(values.back()) + " ms";
}

}  // namespace

TEST(PreviewHosts, AHundredPreviewsWithAndWithoutMovieEndWithTheirHosts) {
  TempDir movieProfile, defaultProfile;
  writeBytes(movieProfile.file(L"pelomirt.cfg"),
             bytesOf("1\r\n00FF00\r\n" + narrow(demoMoviePath()) + "\r\nENGMUI\r\n"));
  writeBytes(defaultProfile.file(L"pelomirt.cfg"),
             bytesOf("0\r\nC1C1C1\r\n<your_tarnoviska.swf>\r\nENGMUI\r\n"));

  // Each preview takes seconds under Wine to start and to end, so they run in batches.
  constexpr int kPreviews = 100;
  constexpr int kBatch = 10;
  std::vector<Preview> previews(kPreviews);
  std::set<DWORD> pids;
  const DWORD started = GetTickCount();
  for (int first = 0; first < kPreviews; first += kBatch) {
    const int end = std::min(kPreviews, first + kBatch);
    for (int i = first; i < end; ++i) {
      Preview& p = previews[i];
      p.withMovie = i % 2 == 0;
      p.early = (i / 2) % 5 == 4;
      p.host = MakeHost(i - first);
      ASSERT_NE(p.host, nullptr);
      const std::wstring argument =
          L"/p " + std::to_wstring(static_cast<int>(reinterpret_cast<INT_PTR>(p.host)));
      p.run = std::make_unique<ProgramRun>(
          argument, LaunchOptions{p.withMovie ? movieProfile.path() : defaultProfile.path(), L""});
      pids.insert(p.run->pid());
      if (p.early) {
        DestroyWindow(p.host);
        p.destroyedAt = GetTickCount();
      }
    }
    waitFor(
        [&] {
          bool all = true;
          for (int i = first; i < end; ++i) {
            Preview& p = previews[i];
            if (p.early || p.showed) continue;
            p.showed = Showing(p);
            all = all && (p.showed || !p.run->running());
          }
          return all;
        },
        std::chrono::seconds(90));
    for (int i = first; i < end; ++i) {
      if (previews[i].early) continue;
      DestroyWindow(previews[i].host);
      previews[i].destroyedAt = GetTickCount();
    }
    waitFor(
        [&] {
          bool all = true;
          for (int i = first; i < end; ++i) {
            Preview& p = previews[i];
            if (!p.code && !p.run->running()) {
              p.code = p.run->waitExit(0);
              p.endedAfter = GetTickCount() - p.destroyedAt;
            }
            all = all && p.code.has_value();
          }
          return all;
        },
        std::chrono::seconds(60));
  }
  const DWORD wall = GetTickCount() - started;

  int stillRunning = 0;
  for (const Preview& p : previews) stillRunning += p.run->running();
  const int listed = CountListed(pids);
  std::vector<DWORD> movieEnds, boxEnds;
  for (int i = 0; i < kPreviews; ++i) {
    const Preview& p = previews[i];
    const std::string what = "preview " + std::to_string(i) +
                             (p.withMovie ? " (movie" : " (default settings") +
                             (p.early ? ", host destroyed at once)" : ")");
    EXPECT_TRUE(p.code.has_value()) << what << " outlived its host";
    if (p.early) continue;
    EXPECT_TRUE(p.showed) << what << " showed nothing before its host went";
    if (!p.withMovie) {
      EXPECT_EQ(p.boxText, kMissingMovieText) << what;
    }
    if (p.code) {
      EXPECT_EQ(*p.code, 0u) << what;
      (p.withMovie ? movieEnds : boxEnds).push_back(p.endedAfter);
    }
  }
  EXPECT_EQ(stillRunning, 0) << "previews left running";
  EXPECT_EQ(listed, 0) << "previews left in the process list";
  std::printf("%d previews in %lu ms; left running: %d, listed: %d\n", kPreviews, wall,
              stillRunning, listed);
  std::printf("end after the host went: with a movie %s; with the missing-movie box %s\n",
              Figures(movieEnds).c_str(), Figures(boxEnds).c_str());
}

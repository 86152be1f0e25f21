// The swfrender tool run as a user runs it: pictures written, frames chosen, and
// bad movies or options refused with one line and exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "movies.h"
#include "tool_support.h"

namespace fs = std::filesystem;
using movies::at;
using movies::kPixel;
using movies::move;
using movies::place;

namespace {

// These tests run the swfrender program as a separate process and judge it by what it leaves
// behind: its exit code, its two output streams and the PNG files it writes. A test builds a small
// movie in memory, saves it in its own scratch folder, runs the tool on it through the shell and
// samples single pixels of the result. The fixture owns the folder, so movies, pictures and
// captured streams disappear together after each test. Pixels are compared as 0xAARRGGBB values,
// and the sample points lie well inside flat areas so that edge smoothing cannot affect them.
constexpr std::uint32_t kRed = 0xFFFF0000, kBack = 0xFF336699;

struct Outcome {
  // Stays -1 unless the command exits normally, so a crash is not mistaken for success (0) or a
  // refusal (2).
  int exitCode = -1;
  std::string errors;  // standard error
  std::string output;  // standard output
};

class Swfrender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("swfrender-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an interrupted run could otherwise supply a
    // stale picture.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Returns the full path, ready to pass to run(). The stream is closed on return, so the bytes
  // are flushed before the tool opens the file.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path(name);
  }

  // Blocks until the tool ends. The captured streams go to fixed names in the scratch folder, so
  // each run overwrites those of the run before.
  Outcome run(const std::vector<std::string>& args) const {
    std::string command = "'" SWFRENDER_PATH "'";
    // Single quotes keep spaces and other shell characters in an argument literal; the argument
    // itself must not contain a single quote.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>'" + path("stderr.txt") + "' >'" + path("stdout.txt") + "'";
    Outcome result;
    int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code, so the code has to be extracted from it.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(path("stderr.txt"));
    result.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::ifstream out(path("stdout.txt"));
    result.output.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    return result;
  }

  fs::path dir_;
};

// Counts newline characters, so a last line without one is not counted; a result of 1 means the
// message was ended properly.
int lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// 100 x 50 stage. Frame 1: red square at (0, 0); frame 2: at (40, 0); frame 3: at (80, 0).
std::vector<std::uint8_t> movingSquare(bool compress = true) {
  demo::MovieWriter w(8, 100 * kPixel, 50 * kPixel, 12);
  w.setBackground({0x33, 0x66, 0x99, 255});
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.showFrame();
  // Moves the object already at depth 1 instead of placing a new one, so this frame is only right
  // if frame 1 was played first.
  w.place(move(1, at(40, 0)));
  w.showFrame();
  w.place(move(1, at(80, 0)));
  w.showFrame();
  return w.finish(compress);
}

// Frame 1 traces "one" and asks twice for dragging, which the player skips; frame 2 traces "two".
std::vector<std::uint8_t> tracingMovie() {
  auto push = [](std::vector<std::uint8_t>& code, const std::string& text) {
    // The length covers the type byte and the closing zero as well as the text: "one" gives 3 + 2
    // = 5, stored low byte first.
    std::uint16_t length = static_cast<std::uint16_t>(text.size() + 2);
    code.insert(code.end(), {0x96, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 0});
    code.insert(code.end(), text.begin(), text.end());
    code.push_back(0);
  };
  std::vector<std::uint8_t> first;
  push(first, "one");
  first.push_back(0x26);  // Trace
  for (int i = 0; i < 2; ++i) {
    // StartDrag pops the target first, then the lock flag, then the constraint flag, so they are
    // pushed in reverse. With the constraint flag at 0 it expects no rectangle on the stack.
    push(first, "0");      // no constraint
    push(first, "0");      // not locked to the centre
    push(first, "_root");  // the target
    first.push_back(0x27);  // StartDrag
  }
  // A zero action code ends the script.
  first.push_back(0);
  std::vector<std::uint8_t> second;
  push(second, "two");
  second.push_back(0x26);
  second.push_back(0);
  demo::MovieWriter w(6, 100 * kPixel, 50 * kPixel, 12);
  // The script must precede its frame's ShowFrame tag to belong to that frame.
  w.tag(12, first);
  w.showFrame();
  w.tag(12, second);
  w.showFrame();
  return w.finish(false);
}

}  // namespace

TEST_F(Swfrender, TracePrintsScriptOutputAndWhatWasSkippedOnce) {
  std::string movie = write("trace.swf", tracingMovie());
  // Without --trace the same scripts must leave standard output empty. Asking for frame 2 makes
  // both frames play.
  Outcome quiet = run({movie, "-o", path("out.png"), "--frame", "2"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.errors;
  EXPECT_EQ(quiet.output, "");
  Outcome r = run({movie, "-o", path("out.png"), "--frame", "2", "--trace"});
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::vector<std::string> printed;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) printed.push_back(line);
  // The traced lines alone on standard output, what was skipped (once) on standard error.
  EXPECT_EQ(printed, (std::vector<std::string>{"one", "two"})) << r.output;
  std::size_t skipped = r.errors.find("skipped: ");
  // Has to stop the test here: npos + 1 wraps to 0, so the later search for a second message would
  // start from the beginning.
  ASSERT_NE(skipped, std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("Drag", skipped), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("skipped: ", skipped + 1), std::string::npos) << r.errors;
}

TEST_F(Swfrender, RendersTheFirstFrameAtTheStageSize) {
  std::string movie = write("m.swf", movingSquare());
  Outcome r = run({movie, "-o", path("out.png")});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  auto picture = tools::readPng(path("out.png"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 100);
  EXPECT_EQ(picture->height, 50);
  // The square covers x and y from 0 to 20 in frame 1, so (10, 10) is inside it and (50, 10) is
  // bare stage.
  EXPECT_EQ(picture->at(10, 10), kRed);
  EXPECT_EQ(picture->at(50, 10), kBack);
}

TEST_F(Swfrender, FrameNIsDrawnAfterPlayingTheFramesBeforeIt) {
  std::string movie = write("m.swf", movingSquare());
  Outcome r = run({movie, "-o", path("out.png"), "--frame", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  auto picture = tools::readPng(path("out.png"));
  ASSERT_TRUE(picture);
  // In frame 3 the square spans x 80 to 100; background at its first position shows that it was
  // moved, not drawn again.
  EXPECT_EQ(picture->at(10, 10), kBack);
  EXPECT_EQ(picture->at(90, 10), kRed);
  // Past the last frame the movie loops: frame 4 is frame 1 again.
  r = run({movie, "-o", path("out.png"), "--frame", "4"});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  picture = tools::readPng(path("out.png"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->at(10, 10), kRed);
}

TEST_F(Swfrender, ASeriesOfFramesGoesToNumberedFiles) {
  std::string movie = write("m.swf", movingSquare());
  Outcome r = run({movie, "-o", path("out-%04d.png"), "--frames", "2-3"});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // Frame 1 is played on the way to frame 2 but lies outside the range, so no file is written for
  // it.
  EXPECT_FALSE(fs::exists(path("out-0001.png")));
  auto second = tools::readPng(path("out-0002.png"));
  auto third = tools::readPng(path("out-0003.png"));
  ASSERT_TRUE(second && third);
  EXPECT_EQ(second->at(50, 10), kRed);
  EXPECT_EQ(third->at(90, 10), kRed);
  EXPECT_EQ(third->at(50, 10), kBack);
}

TEST_F(Swfrender, SizeQualityAndBackgroundOptions) {
  // Uncompressed here, so the tool's plain reading path is exercised too.
  std::string movie = write("m.swf", movingSquare(false));
  // Twice as wide and tall: the stage fills it; one side alone keeps the aspect.
  for (auto args :
       {std::vector<std::string>{"--width", "200", "--height", "100"},
        std::vector<std::string>{"--width", "200"}, std::vector<std::string>{"--height", "100"}}) {
    // The loop variable is a copy, so the shared leading arguments can be put in front of each
    // case's options.
    args.insert(args.begin(), {movie, "-o", path("big.png")});
    Outcome r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    auto picture = tools::readPng(path("big.png"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 200);
    EXPECT_EQ(picture->height, 100);
    // At double size the square reaches 40 pixels, so 35 is inside it and 45 outside; at the
    // original size 35 would already be background.
    EXPECT_EQ(picture->at(35, 35), kRed);
    EXPECT_EQ(picture->at(45, 45), kBack);
  }
  // Show all: a square picture puts bars above and below, in the background colour given.
  Outcome r = run({movie, "-o", path("square.png"), "--width", "100", "--height", "100",
                   "--background", "102030", "--quality", "low"});
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  auto picture = tools::readPng(path("square.png"));
  ASSERT_TRUE(picture);
  // The 100 x 50 stage is centred in 100 rows, leaving bars of 25 above and below. Row 10 is in
  // the upper bar, while the square now covers rows 25 to 45.
  EXPECT_EQ(picture->at(50, 10), 0xFF102030u);
  EXPECT_EQ(picture->at(10, 30), kRed);
  EXPECT_EQ(picture->at(50, 50), 0xFF102030u);  // the stage's own background too
}

TEST_F(Swfrender, BadInputAndOptionsGiveOneLineAndExitCodeTwo) {
  std::string movie = write("m.swf", movingSquare());
  std::string text = write("text.swf", {'h', 'e', 'l', 'l', 'o'});
  auto truncated = movingSquare();
  // Half the file keeps a recognisable header but cuts the compressed body short, so the error
  // differs from the one for plain text.
  truncated.resize(truncated.size() / 2);
  std::string cut = write("cut.swf", truncated);
  struct Case {
    std::vector<std::string> args;
    const char* named;  // what the message must name
  };
  // No run in this test should succeed, so this file must still be absent after every case.
  std::string out = path("out.png");
  Case cases[] = {
      {{}, "no input"},
      {{movie}, "output"},
      {{path("missing.swf"), "-o", out}, "missing.swf"},
      {{dir_.string(), "-o", out}, "is a folder"},
      {{text, "-o", out}, "not a SWF movie"},
      {{cut, "-o", out}, "compressed data ends"},
      {{movie, "-o", out, "--frame", "0"}, "--frame"},
      {{movie, "-o", out, "--frame", "two"}, "--frame"},
      {{movie, "-o", out, "--frames", "3-1"}, "--frames"},
      {{movie, "-o", out, "--frames", "1-3"}, "frame number"},
      {{movie, "-o", path("a-%d-%d.png"), "--frames", "1-3"}, "frame number"},
      {{movie, "-o", out, "--width", "-5"}, "--width"},
      {{movie, "-o", out, "--height", "99999999"}, "--height"},
      {{movie, "-o", out, "--quality", "ultra"}, "--quality"},
      {{movie, "-o", out, "--background", "green"}, "--background"},
      {{movie, "-o", out, "--zoom", "2"}, "--zoom"},
      {{movie, "-o", out, "--frame"}, "--frame"},
      {{movie, movie, "-o", out}, "more than one input"},
      {{movie, "-o", path("no/such/folder/out.png")}, "cannot write"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    // Expectations rather than assertions, so one failing case does not hide the others; the
    // arguments are printed to identify it.
    EXPECT_EQ(r.exitCode, 2) << shown << r.errors;
    EXPECT_EQ(lines(r.errors), 1) << shown << r.errors;
    EXPECT_NE(r.errors.find(c.named), std::string::npos) << shown << r.errors;
    EXPECT_FALSE(fs::exists(out)) << shown;
  }
}

TEST_F(Swfrender, AMovieDamagedPartWayRendersWhatCameBefore) {
  demo::MovieWriter w(8, 100 * kPixel, 50 * kPixel, 12);
  w.setBackground({0x33, 0x66, 0x99, 255});
  w.defineShape(movies::rectangle(1, 0, 0, 20, 20, {255, 0, 0, 255}));
  w.place(place(1, 1, at(0, 0)));
  w.showFrame();
  // Nine bytes cannot hold that many fills, so character 2 never gets a usable definition and the
  // placement after it has nothing to draw.
  w.tag(22, {0x02, 0x00, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x00,
             0x00});  // DefineShape2 claiming 65535 fills
  w.place(place(2, 2, at(50, 0)));
  w.showFrame();
  std::string movie = write("damaged.swf", w.finish(false));
  Outcome r = run({movie, "-o", path("out.png"), "--frame", "2"});
  // Damage inside one tag costs a warning line, not the picture, unlike the cut-off compressed
  // file, which is refused with code 2.
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(lines(r.errors), 1) << r.errors;
  EXPECT_NE(r.errors.find("DefineShape2"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("skipped"), std::string::npos) << r.errors;
  auto picture = tools::readPng(path("out.png"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->at(10, 10), kRed);
  // Just right of x 50, where the undefined character was placed.
  EXPECT_EQ(picture->at(60, 10), kBack);
}

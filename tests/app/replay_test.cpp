// The headless driver as a program: its commands, its state line and its faults.
#include "support.h"

#include "platform/headless/digest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orbivane-replay-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  Outcome Replay(const std::string& script, const std::string& env = "") {
    std::ofstream(dir + "/in.txt") << script;
    const std::string cmd = env + " '" ORBIVANE_REPLAY "' < '" + dir + "/in.txt' > '" + dir + "/out.txt' 2> '" +
                            dir + "/err.txt'";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(dir + "/out.txt"), Slurp(dir + "/err.txt")};
  }
  std::string dir;
};

TEST_F(ReplayTest, StateLineReadsBackExactly) {
  const Outcome r = Replay("# start\n\nstate\ndown 250 200 right\nmove 61 125\nstate\ndown 339 355 middle\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "mode=jmNone c=0 0 cursor=crDefault pointer=270,240\n"
            "mode=jmEscape c=-0.20000000000000001 0.40000000000000002 cursor=crCross pointer=61,125\n"
            "mode=jmRays c=0.68999999999999995 -1.1499999999999999 cursor=crCross pointer=339,355\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ReplayTest, MalformedLinesStopWithTheirNumber) {
  struct Case {
    const char* line;
    const char* fault;
  };
  const Case cases[] = {
      {"jump 1 2", "unknown command"},   {"move 1", "takes"},          {"move 1 2 left left", "twice"},
      {"down 1 2 centre", "unknown button"}, {"move 1.5 2", "integers"}, {"wheel 1 2 sideways", "wheel"},
      {"move 99999999999 2", "integers"}, {"shot", "takes"},           {"paint now", "takes"},
      {"shot picture.jpg", ".png or .ppm"}, {"julia picture", ".png or .ppm"}, {"digest now", "takes"},
  };
  for (const Case& c : cases) {
    const Outcome r = Replay(std::string("state\n# comment\n") + c.line + "\nstate\n");
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "only the first state ran: " << c.line;
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.fault), std::string::npos) << r.err;
  }
  // A refused line writes nothing.
  EXPECT_NE(Replay("shot " + dir + "/x.jpg\n").status, 0);
  EXPECT_FALSE(std::ifstream(dir + "/x.jpg").good());
}

TEST_F(ReplayTest, UnwritableFileIsAFailure) {
  const Outcome r = Replay("shot " + dir + "/no/such/dir/x.png\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST_F(ReplayTest, ShotsAreThePicturesOfTheWindowAndOfWorkBitmap) {
  const Outcome r = Replay("down 250 200 right\nshot " + dir + "/a.ppm\njulia " + dir + "/j.ppm\nshot " + dir +
                       "/a.png\nclose\npaint\nmove 250 200 right\nshot " + dir + "/b.ppm\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string a = Slurp(dir + "/a.ppm"), j = Slurp(dir + "/j.ppm");
  EXPECT_EQ(a.rfind("P6\n708 487\n255\n", 0), 0u);
  EXPECT_EQ(j.rfind("P6\n281 233\n255\n", 0), 0u);
  EXPECT_EQ(Slurp(dir + "/a.png").substr(1, 3), "PNG");
  EXPECT_EQ(Slurp(dir + "/b.ppm"), a) << "nothing is drawn after close";
}

// "digest" prints the digest of the client area as it stands: that of the shot's pixels.
TEST_F(ReplayTest, DigestIsThatOfTheClientArea) {
  const Outcome r = Replay("digest\nmove 250 200 middle\nshot " + dir + "/a.ppm\ndigest\nclose\ndigest\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ppm = Slurp(dir + "/a.ppm");
  const std::size_t header = std::string("P6\n708 487\n255\n").size();
  ASSERT_EQ(ppm.size(), header + 708 * 487 * 3);
  std::vector<std::uint32_t> pixels(708 * 487);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(ppm[k])); };
    pixels[i] = byte(header + 3 * i) << 16 | byte(header + 3 * i + 1) << 8 | byte(header + 3 * i + 2);
  }
  char shot[32];
  std::snprintf(shot, sizeof shot, "%016llx\n",
                static_cast<unsigned long long>(SurfaceDigest({pixels.data(), 708, 487})));
  ASSERT_EQ(r.out.size(), 3 * 17u) << r.out;
  EXPECT_NE(r.out.substr(0, 17), shot) << "the start-up picture is another";
  EXPECT_EQ(r.out.substr(17, 17), shot);
  EXPECT_EQ(r.out.substr(34, 17), shot) << "nothing is drawn after close";
}

TEST_F(ReplayTest, CommaLocaleGivesACommaReadout) {
  if (std::system("command -v localedef > /dev/null") != 0) GTEST_SKIP() << "no localedef";
  const std::string loc = dir + "/locales";
  std::system(("mkdir -p '" + loc + "' && localedef -i de_DE -f UTF-8 '" + loc + "/de_DE.UTF-8' 2>/dev/null").c_str());
  const Outcome comma =
      Replay("move 250 200\nshot " + dir + "/comma.ppm\n", "LOCPATH='" + loc + "' LC_ALL=de_DE.UTF-8");
  ASSERT_EQ(comma.status, 0) << comma.err;
  // The same strip drawn with the expected text.
  std::vector<std::uint32_t> pixels(708 * 487, 0);
  TCanvas expected;
  expected.Attach({pixels.data(), 708, 487});
  expected.Brush.Color = clBlack;
  expected.Font.Color = clGreen;
  expected.TextOut(100, 390, "c = -0,20 +0,40i    ");
  const std::string ppm = Slurp(dir + "/comma.ppm");
  const std::size_t header = std::string("P6\n708 487\n255\n").size();
  ASSERT_EQ(ppm.size(), header + 708 * 487 * 3);
  int differ = 0;
  for (int y = 390; y < 403; ++y)
    for (int x = 100; x < 220; ++x) {
      const std::size_t i = header + 3 * (static_cast<std::size_t>(y) * 708 + static_cast<std::size_t>(x));
      const std::uint32_t got = (static_cast<std::uint32_t>(static_cast<unsigned char>(ppm[i])) << 16) |
                                (static_cast<std::uint32_t>(static_cast<unsigned char>(ppm[i + 1])) << 8) |
                                static_cast<unsigned char>(ppm[i + 2]);
      differ += got != pixels[static_cast<std::size_t>(y) * 708 + static_cast<std::size_t>(x)];
    }
  if (differ != 0 && std::system(("test -d '" + loc + "/de_DE.UTF-8'").c_str()) != 0)
    GTEST_SKIP() << "no de_DE locale could be made";
  EXPECT_EQ(differ, 0);
  // The state line is not the user's text: its reals read back exactly in any locale.
  const Outcome state = Replay("down 250 200 right\nstate\n", "LOCPATH='" + loc + "' LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(state.out,
            "mode=jmEscape c=-0.20000000000000001 0.40000000000000002 cursor=crDefault pointer=250,200\n");
}

}  // namespace

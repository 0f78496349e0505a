// The page's pointer events to mouse events: the mouse's and pen's buttons, the fingers'
// tap convention with its decision window, and that no sequence leaves a button held.
#include "platform/web/web_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The events as a compact text: "m x,y H" for a move holding H (l, r, m), "d B x,y",
// "u B x,y" for a press and a release of button B.
std::string Text(const TMouseEvents& ev) {
  std::string s;
  for (int i = 0; i < ev.Count; ++i) {
    const TMouseEvent& e = ev.Items[i];
    const char b = e.Button == mbLeft ? 'l' : e.Button == mbRight ? 'r' : 'm';
    const std::string at = std::to_string(e.X) + "," + std::to_string(e.Y);
    if (!s.empty()) s += "; ";
    if (e.Kind == meMove) {
      s += "m " + at + " ";
      if (e.Held.Contains(ssLeft)) s += 'l';
      if (e.Held.Contains(ssRight)) s += 'r';
      if (e.Held.Contains(ssMiddle)) s += 'm';
    } else {
      s += std::string(e.Kind == meDown ? "d " : "u ") + b + " " + at;
    }
  }
  return s;
}

class GestureTest : public ::testing::Test {
 protected:
  std::string Feed(TPointerKind kind, TPointerType type, int id, int buttons, int x, int y, double t = 0) {
    TMouseEvents out;
    g.Feed({kind, type, id, buttons, x, y, t}, out);
    return Text(out);
  }
  std::string Mouse(TPointerKind kind, int buttons, int x, int y) {
    return Feed(kind, ptMouse, 1, buttons, x, y);
  }
  std::string Touch(TPointerKind kind, int id, int x, int y, double t) {
    return Feed(kind, ptTouch, id, kind == pkUp || kind == pkCancel ? 0 : 1, x, y, t);
  }
  std::string Tick(double t) {
    TMouseEvents out;
    g.Tick(t, out);
    return Text(out);
  }
  TPointerGestures g;
};

TEST_F(GestureTest, MouseAndPenButtonsAsOnTheDesktop) {
  // The DOM's mask: 1 primary, 2 secondary (a pen's barrel button), 4 auxiliary, 32 eraser.
  const struct {
    TPointerType type;
    int buttons;
    const char* press;
  } cases[] = {{ptMouse, 1, "d l 250,200"}, {ptMouse, 2, "d r 250,200"}, {ptMouse, 4, "d m 250,200"},
               {ptPen, 1, "d l 250,200"},   {ptPen, 2, "d r 250,200"},   {ptPen, 32, "d l 250,200"}};
  for (const auto& c : cases) {
    TPointerGestures fresh;
    g = fresh;
    EXPECT_EQ(Feed(pkDown, c.type, 5, c.buttons, 250, 200), c.press) << c.buttons;
    EXPECT_EQ(Feed(pkUp, c.type, 5, 0, 250, 200).substr(0, 2), "u ") << c.buttons;
    EXPECT_EQ(g.Held().Bits, 0) << c.buttons;
  }
}

TEST_F(GestureTest, MouseDragChordAndRelease) {
  EXPECT_EQ(Mouse(pkMove, 0, 240, 200), "m 240,200 ");
  EXPECT_EQ(Mouse(pkDown, 1, 250, 200), "d l 250,200");
  EXPECT_EQ(Mouse(pkMove, 1, 251, 200), "m 251,200 l");
  EXPECT_EQ(Mouse(pkMove, 1, 251, 200), "");  // the same pixel again: no move
  // A second button arrives as a move with a new mask: a press with the left held before.
  EXPECT_EQ(Mouse(pkMove, 3, 251, 200), "d r 251,200");
  EXPECT_EQ(Mouse(pkMove, 3, 260, 210), "m 260,210 lr");
  EXPECT_EQ(Mouse(pkMove, 2, 260, 210), "u l 260,210");
  EXPECT_EQ(Mouse(pkUp, 0, 262, 210), "u r 262,210");
  EXPECT_EQ(Mouse(pkCancel, 0, 262, 210), "");  // lostpointercapture after the release
}

TEST_F(GestureTest, CancelReleasesEverythingAndOtherPointersWait) {
  EXPECT_EQ(Mouse(pkDown, 5, 100, 150), "d l 100,150; d m 100,150");
  EXPECT_EQ(Feed(pkDown, ptPen, 9, 2, 120, 150), "");  // another pointer while buttons are held
  EXPECT_EQ(Mouse(pkCancel, 5, 101, 150), "u l 101,150; u m 101,150");
  EXPECT_EQ(Feed(pkDown, ptPen, 9, 2, 120, 150), "d r 120,150");
}

TEST_F(GestureTest, OneFingerIsTheLeftButtonOnceTheWindowCloses) {
  EXPECT_EQ(Touch(pkDown, 7, 250, 200, 1000), "");
  EXPECT_DOUBLE_EQ(g.Deadline(), 1000 + TPointerGestures::DecisionDelay);
  EXPECT_EQ(Touch(pkMove, 7, 252, 200, 1010), "");  // still deciding: the position is kept
  EXPECT_EQ(Tick(1050), "");
  EXPECT_EQ(Tick(1000 + TPointerGestures::DecisionDelay), "m 252,200 ; d l 252,200");
  EXPECT_LT(g.Deadline(), 0);
  EXPECT_EQ(Touch(pkMove, 7, 260, 210, 1100), "m 260,210 l");
  EXPECT_EQ(Touch(pkUp, 7, 261, 210, 1200), "u l 261,210");
}

TEST_F(GestureTest, FingerCountsGiveTheButtons) {
  // Fingers landing within the window, at the first finger's position.
  EXPECT_EQ(Touch(pkDown, 1, 250, 200, 0), "");
  EXPECT_EQ(Touch(pkDown, 2, 300, 260, 30), "");
  EXPECT_EQ(Touch(pkMove, 2, 301, 260, 40), "");  // the second finger's moves change nothing
  EXPECT_EQ(Tick(TPointerGestures::DecisionDelay), "m 250,200 ; d r 250,200");
  EXPECT_EQ(Touch(pkMove, 1, 255, 205, 100), "m 255,205 r");
  EXPECT_EQ(Touch(pkUp, 2, 301, 260, 150), "");
  EXPECT_EQ(Touch(pkUp, 1, 255, 205, 160), "u r 255,205");

  // Three decide at once; a fourth changes nothing.
  EXPECT_EQ(Touch(pkDown, 3, 200, 240, 500), "");
  EXPECT_EQ(Touch(pkDown, 4, 210, 240, 510), "");
  EXPECT_EQ(Touch(pkDown, 5, 220, 240, 520), "m 200,240 ; d m 200,240");
  EXPECT_EQ(Touch(pkDown, 6, 230, 240, 530), "");
  // Lifting changes nothing until the last finger lifts, which releases where the first was.
  EXPECT_EQ(Touch(pkUp, 3, 200, 240, 600), "");
  for (int id : {4, 5}) EXPECT_EQ(Touch(pkUp, id, 0, 0, 600), "");
  EXPECT_EQ(Touch(pkUp, 6, 0, 0, 610), "u m 200,240");
  EXPECT_EQ(g.Held().Bits, 0);
}

TEST_F(GestureTest, TapsAndLateFingers) {
  // A tap: the lift decides, then releases.
  EXPECT_EQ(Touch(pkDown, 1, 250, 200, 0), "");
  EXPECT_EQ(Touch(pkUp, 1, 250, 201, 20), "m 250,201 ; d l 250,201; u l 250,201");
  // A two-finger tap whose second finger lifts first.
  EXPECT_EQ(Touch(pkDown, 1, 250, 200, 100), "");
  EXPECT_EQ(Touch(pkDown, 2, 260, 200, 110), "");
  EXPECT_EQ(Touch(pkUp, 2, 260, 200, 130), "m 250,200 ; d r 250,200");
  EXPECT_EQ(Touch(pkUp, 1, 250, 200, 140), "u r 250,200");
  // A finger after the decision moves on to the next button at the first finger's position;
  // the first finger's cancel changes nothing while another is down, and the moves of the
  // others are not followed.
  EXPECT_EQ(Touch(pkDown, 1, 250, 200, 200), "");
  EXPECT_EQ(Touch(pkMove, 1, 251, 200, 300), "m 251,200 ; d l 251,200");
  EXPECT_EQ(Touch(pkDown, 2, 260, 200, 310), "u l 251,200; d r 251,200");
  EXPECT_EQ(Touch(pkCancel, 1, 252, 200, 320), "");
  EXPECT_EQ(Touch(pkMove, 2, 262, 200, 325), "");
  EXPECT_EQ(Touch(pkDown, 3, 270, 200, 330), "u r 252,200; d m 252,200");
  EXPECT_EQ(Touch(pkDown, 4, 280, 200, 335), "");  // past the middle button
  EXPECT_LT(g.Deadline(), 0);
  EXPECT_EQ(Touch(pkUp, 2, 0, 0, 340), "");
  EXPECT_EQ(Touch(pkUp, 3, 0, 0, 345), "");
  EXPECT_EQ(Touch(pkUp, 4, 0, 0, 350), "u m 252,200");
  EXPECT_EQ(Touch(pkDown, 4, 100, 150, 400), "");
  EXPECT_GE(g.Deadline(), 0);
}

// The mouse events as the headless driver's commands (move X Y [left] [right] [middle];
// down X Y B; up X Y B), joined by "; ": what a mouse user does for the same pictures.
std::string Commands(const TMouseEvents& ev) {
  static const char* const names[3] = {"left", "right", "middle"};
  std::string s;
  for (int i = 0; i < ev.Count; ++i) {
    const TMouseEvent& e = ev.Items[i];
    if (!s.empty()) s += "; ";
    const std::string at = std::to_string(e.X) + " " + std::to_string(e.Y);
    if (e.Kind == meMove) {
      s += "move " + at;
      for (int b = 0; b < 3; ++b)
        if (e.Held.Contains(b == 0 ? ssLeft : b == 1 ? ssRight : ssMiddle)) s += std::string(" ") + names[b];
    } else {
      s += std::string(e.Kind == meDown ? "down " : "up ") + at + " " + names[e.Button];
    }
  }
  return s;
}

// Fingers landing together, 100 ms apart and 1 s apart, the page calling Tick at each
// deadline as its timer does. Together they give the picture of their count alone; apart,
// each later finger releases the button and presses the next, at the first finger's place.
// Lifting in any order changes nothing until the last finger, which releases the button.
TEST(GestureTimings, LaterFingersMoveOnToTheNextButton) {
  const std::string left = "move 250 200; down 250 200 left";
  const std::string toRight = "up 250 200 left; down 250 200 right";
  const std::string toMiddle = "up 250 200 right; down 250 200 middle";
  const struct {
    double apart;
    int fingers;
    std::string commands;  // everything the landings give
    const char* release;
  } cases[] = {
      {30, 2, "move 250 200; down 250 200 right", "up 250 200 right"},
      {30, 3, "move 250 200; down 250 200 middle", "up 250 200 middle"},
      {100, 2, left + "; " + toRight, "up 250 200 right"},
      {100, 3, left + "; " + toRight + "; " + toMiddle, "up 250 200 middle"},
      {1000, 2, left + "; " + toRight, "up 250 200 right"},
      {1000, 3, left + "; " + toRight + "; " + toMiddle, "up 250 200 middle"},
  };
  for (const auto& c : cases)
    for (const bool firstLiftsFirst : {true, false}) {
      const std::string what =
          std::to_string(c.fingers) + " fingers " + std::to_string(static_cast<int>(c.apart)) + " ms apart";
      TPointerGestures g;
      TMouseEvents out;
      double t = 5000;
      auto feed = [&](TPointerKind kind, int id, int x, int y) {
        if (g.Deadline() >= 0 && g.Deadline() <= t) g.Tick(g.Deadline(), out);
        g.Feed({kind, ptTouch, id, kind == pkDown ? 1 : 0, x, y, t}, out);
      };
      for (int i = 0; i < c.fingers; ++i, t += c.apart) feed(pkDown, i, 250 + 40 * i, 200 + 30 * i);
      t += 1000;  // held a second
      if (g.Deadline() >= 0) g.Tick(g.Deadline(), out);
      EXPECT_EQ(Commands(out), c.commands) << what;
      for (int i = 0; i < c.fingers; ++i, t += 50) {
        out.Count = 0;
        const int id = firstLiftsFirst ? i : c.fingers - 1 - i;
        feed(pkUp, id, 250 + 40 * id, 200 + 30 * id);
        EXPECT_EQ(Commands(out), i + 1 < c.fingers ? "" : c.release) << what << ", lift " << i;
      }
      EXPECT_EQ(g.Held().Bits, 0) << what;
    }
}

TEST_F(GestureTest, MouseAndTouchNeverMix) {
  EXPECT_EQ(Mouse(pkDown, 1, 250, 200), "d l 250,200");
  EXPECT_EQ(Touch(pkDown, 8, 100, 150, 0), "");  // ignored, and so is its lift
  EXPECT_EQ(Touch(pkUp, 8, 100, 150, 10), "");
  EXPECT_EQ(Mouse(pkUp, 0, 250, 200), "u l 250,200");
  EXPECT_EQ(Touch(pkDown, 8, 100, 150, 20), "");
  EXPECT_EQ(Mouse(pkMove, 0, 120, 150), "");  // the mouse waits for the gesture's end
  EXPECT_EQ(Touch(pkUp, 8, 100, 150, 30), "m 100,150 ; d l 100,150; u l 100,150");
  EXPECT_EQ(Mouse(pkMove, 0, 120, 150), "m 120,150 ");
}

// Any sequence of events, ended by lifting or cancelling every pointer, leaves nothing held;
// presses and releases alternate per button, and a press never comes for a held button.
TEST_F(GestureTest, RandomSequencesEndWithNothingHeld) {
  std::mt19937 random(17);
  for (int run = 0; run < 300; ++run) {
    TPointerGestures gestures;
    int held[3] = {0, 0, 0};
    double t = 0;
    auto feed = [&](const TPointerEvent& e) {
      TMouseEvents out;
      gestures.Feed(e, out);
      if (random() % 4 == 0) gestures.Tick(t, out);
      for (int i = 0; i < out.Count; ++i) {
        const TMouseEvent& m = out.Items[i];
        if (m.Kind == meMove) continue;
        int& h = held[m.Button];
        ASSERT_EQ(h, m.Kind == meDown ? 0 : 1) << "run " << run;
        h = m.Kind == meDown ? 1 : 0;
      }
    };
    for (int step = 0; step < 40; ++step) {
      t += static_cast<double>(random() % 60);
      const auto kind = static_cast<TPointerKind>(random() % 4);
      const auto type = static_cast<TPointerType>(random() % 3);
      feed({kind, type, static_cast<int>(random() % 5), static_cast<int>(random() % 64),
            static_cast<int>(random() % 700), static_cast<int>(random() % 480), t});
    }
    for (int id = 0; id < 5; ++id)
      for (auto type : {ptMouse, ptPen, ptTouch})
        feed({random() % 2 ? pkUp : pkCancel, type, id, 0, 1, 1, t});
    EXPECT_EQ(gestures.Held().Bits, 0) << "run " << run;
    EXPECT_EQ(held[0] + held[1] + held[2], 0) << "run " << run;
    EXPECT_LT(gestures.Deadline(), 0) << "run " << run;
  }
}

}  // namespace

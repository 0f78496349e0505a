#include "platform/web/web_input.h"

namespace {

constexpr TMouseButton kButtons[3] = {mbLeft, mbRight, mbMiddle};
constexpr TShiftFlag kFlags[3] = {ssLeft, ssRight, ssMiddle};

TShiftFlag FlagOf(TMouseButton b) { return b == mbLeft ? ssLeft : b == mbRight ? ssRight : ssMiddle; }

// The DOM's mask (1 primary, 2 secondary, 4 auxiliary, 32 a pen's eraser) as held buttons.
TShiftState HeldOfMask(int buttons) {
  TShiftState s{};
  if (buttons & (1 | 32)) s = s | ssLeft;
  if (buttons & 2) s = s | ssRight;
  if (buttons & 4) s = s | ssMiddle;
  return s;
}

constexpr std::uint8_t kButtonBits = ssLeft | ssRight | ssMiddle;

}  // namespace

void TPointerGestures::Feed(const TPointerEvent& e, TMouseEvents& out) {
  if (e.Type == ptTouch)
    FeedTouch(e, out);
  else
    FeedMouse(e, out);
}

// Releases first, then presses, each in the order left, right, middle, all at (x, y).
void TPointerGestures::SetHeld(TShiftState now, int x, int y, TMouseEvents& out) {
  for (int i = 0; i < 3; ++i)
    if (held_.Contains(kFlags[i]) && !now.Contains(kFlags[i])) {
      held_.Bits = static_cast<std::uint8_t>(held_.Bits & ~kFlags[i]);
      out.Add({meUp, kButtons[i], held_, x, y});
    }
  for (int i = 0; i < 3; ++i)
    if (!held_.Contains(kFlags[i]) && now.Contains(kFlags[i])) {
      out.Add({meDown, kButtons[i], held_, x, y});
      held_ = held_ | kFlags[i];
    }
}

void TPointerGestures::FeedMouse(const TPointerEvent& e, TMouseEvents& out) {
  if (touch_ != tsIdle) return;
  if (mouseId_ >= 0 && e.Id != mouseId_) return;
  const TShiftState now = e.Kind == pkCancel ? TShiftState{} : HeldOfMask(e.Buttons);
  SetHeld(now, e.X, e.Y, out);
  mouseId_ = (held_.Bits & kButtonBits) ? e.Id : -1;
  // A move to the pixel the pointer is already on is no move (as on an X server at 1x):
  // at a scale k > 1 the page reports every device pixel of a block.
  if (e.Kind == pkMove && (!moved_ || e.X != mouseX_ || e.Y != mouseY_))
    out.Add({meMove, mbLeft, held_, e.X, e.Y});
  if (e.Kind == pkMove) moved_ = true;
  mouseX_ = e.X, mouseY_ = e.Y;
}

bool TPointerGestures::AddFinger(int id) {
  for (int i = 0; i < fingerCount_; ++i)
    if (fingers_[i] == id) return false;
  if (fingerCount_ == MaxFingers) return false;
  fingers_[fingerCount_++] = id;
  return true;
}

bool TPointerGestures::RemoveFinger(int id) {
  for (int i = 0; i < fingerCount_; ++i)
    if (fingers_[i] == id) {
      fingers_[i] = fingers_[--fingerCount_];
      return true;
    }
  return false;
}

// The touch button becomes b: the one held is released, then b pressed, at the first finger's
// position (nothing is held yet when a gesture is decided).
void TPointerGestures::PressTouchButton(TMouseButton b, TMouseEvents& out) {
  TShiftState now = held_;
  now.Bits = static_cast<std::uint8_t>((now.Bits & ~FlagOf(touchButton_)) | FlagOf(b));
  touchButton_ = b;
  SetHeld(now, firstX_, firstY_, out);
}

void TPointerGestures::Decide(TMouseEvents& out) {
  out.Add({meMove, mbLeft, held_, firstX_, firstY_});
  touchButton_ = mbLeft;
  PressTouchButton(gestureFingers_ >= 3 ? mbMiddle : gestureFingers_ == 2 ? mbRight : mbLeft, out);
  touch_ = tsHeld;
}

void TPointerGestures::Tick(double now, TMouseEvents& out) {
  if (touch_ == tsDeciding && now >= Deadline()) Decide(out);
}

void TPointerGestures::FeedTouch(const TPointerEvent& e, TMouseEvents& out) {
  const bool first = touch_ != tsIdle && firstDown_ && e.Id == firstId_;
  switch (e.Kind) {
    case pkDown:
      if (touch_ == tsIdle && (held_.Bits & kButtonBits)) return;  // a mouse or pen button is held
      if (!AddFinger(e.Id)) return;
      if (touch_ == tsIdle) {
        touch_ = tsDeciding;
        firstId_ = e.Id, firstX_ = e.X, firstY_ = e.Y, firstTime_ = e.Time, firstDown_ = true;
        gestureFingers_ = 1;
      } else if (touch_ == tsDeciding) {
        if (++gestureFingers_ >= 3) Decide(out);
      } else if (touchButton_ != mbMiddle) {  // a finger after the decision: the next button
        PressTouchButton(touchButton_ == mbLeft ? mbRight : mbMiddle, out);
      }
      return;
    case pkMove:
      if (!first) {
        Tick(e.Time, out);
        return;
      }
      if (touch_ == tsDeciding) {
        firstX_ = e.X, firstY_ = e.Y;
        Tick(e.Time, out);
      } else if (e.X != firstX_ || e.Y != firstY_) {
        firstX_ = e.X, firstY_ = e.Y;
        out.Add({meMove, mbLeft, held_, e.X, e.Y});
      }
      return;
    case pkUp:
    case pkCancel:
      if (!RemoveFinger(e.Id)) return;
      if (first) firstX_ = e.X, firstY_ = e.Y, firstDown_ = false;
      if (touch_ == tsDeciding) Decide(out);
      if (fingerCount_ == 0) {
        TShiftState now = held_;
        now.Bits = static_cast<std::uint8_t>(now.Bits & ~FlagOf(touchButton_));
        SetHeld(now, firstX_, firstY_, out);
        touch_ = tsIdle;
      }
      return;
  }
}

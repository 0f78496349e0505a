// The page's pointer events turned into the form's mouse events: the mouse and the pen as
// on the desktop, fingers by the tap convention of touchpads (one = left, two = right,
// three or more = middle, at the first finger's position). Plain C++, includes platform
// core only; positions are program pixels (client coordinates, y down), times milliseconds.
#pragma once

#include <cstdint>

#include "platform/core/form.h"

// One DOM pointer event as the page forwards it. Cancel stands for pointercancel and
// lostpointercapture, which both end what the pointer was doing as a release would.
enum TPointerKind : std::uint8_t { pkDown, pkMove, pkUp, pkCancel };
enum TPointerType : std::uint8_t { ptMouse, ptPen, ptTouch };
struct TPointerEvent {
  TPointerKind Kind = pkMove;
  TPointerType Type = ptMouse;
  int Id = 0;       // pointerId
  int Buttons = 0;  // the DOM's buttons mask: 1 primary, 2 secondary, 4 auxiliary, 32 eraser
  int X = 0, Y = 0;
  double Time = 0;
};

// One event for the form. A press carries the buttons held before it (as the desktop's
// shift state), a move those held during it; a release only changes what is held.
enum TMouseEventKind : std::uint8_t { meMove, meDown, meUp };
struct TMouseEvent {
  TMouseEventKind Kind = meMove;
  TMouseButton Button = mbLeft;
  TShiftState Held{};
  int X = 0, Y = 0;
};

// What one pointer event gives: at most a release and a press of each button and a move.
struct TMouseEvents {
  static constexpr int Capacity = 8;
  TMouseEvent Items[Capacity];
  int Count = 0;
  void Add(const TMouseEvent& e) {
    if (Count < Capacity) Items[Count++] = e;
  }
};

// The state machine from pointer events to mouse events. The mouse and the pen share one
// set of held buttons, taken from the DOM's mask (primary and eraser = left, secondary and
// the pen's barrel button = right, auxiliary = middle); only the pointer that pressed
// first is followed until its buttons are all released.
//
// Touch: the number of fingers put down together is decided once, over a short window
// after the first finger lands, so that two fingers put down together never press the left
// button first (which would also use up random draws that a mouse press would not). The
// window closes at the earliest of: a third finger landing, any finger lifting, and
// DecisionDelay after the first finger (a later move or a Tick). Then the pointer moves to
// the first finger and the button of the count is pressed. A finger that lands after the
// decision, however late, moves the gesture on to the next button as a mouse user would
// release one button and press the next (left, then right, then middle; past the middle
// nothing), at the first finger's position. Only the first finger's moves are followed;
// lifting fingers changes nothing until the last one lifts (or is cancelled), which
// releases the button, and a new gesture starts then. While a gesture is undecided or held
// the mouse and pen are ignored, and fingers are ignored while a mouse or pen button is
// held, so that no sequence leaves a button held.
class TPointerGestures {
 public:
  static constexpr double DecisionDelay = 80;  // ms: fingers of one tap land closer together

  // The mouse events of one pointer event, appended to out.
  void Feed(const TPointerEvent& e, TMouseEvents& out);
  // The decision that falls due at time now, if any.
  void Tick(double now, TMouseEvents& out);
  // The time at which Tick must be called, or a negative value when nothing is pending.
  double Deadline() const { return touch_ == tsDeciding ? firstTime_ + DecisionDelay : -1; }

  TShiftState Held() const { return held_; }

 private:
  enum TTouchState : std::uint8_t { tsIdle, tsDeciding, tsHeld };
  static constexpr int MaxFingers = 10;

  void FeedMouse(const TPointerEvent& e, TMouseEvents& out);
  void FeedTouch(const TPointerEvent& e, TMouseEvents& out);
  void Decide(TMouseEvents& out);
  void PressTouchButton(TMouseButton b, TMouseEvents& out);
  void SetHeld(TShiftState now, int x, int y, TMouseEvents& out);
  bool AddFinger(int id);
  bool RemoveFinger(int id);

  TShiftState held_{};
  // Mouse and pen.
  int mouseId_ = -1;  // the pointer followed while buttons are held
  bool moved_ = false;
  int mouseX_ = 0, mouseY_ = 0;
  // Touch.
  TTouchState touch_ = tsIdle;
  int fingers_[MaxFingers] = {};
  int fingerCount_ = 0;
  int gestureFingers_ = 0;  // fingers landed while deciding
  int firstId_ = 0;
  bool firstDown_ = false;  // the first finger has not lifted yet
  int firstX_ = 0, firstY_ = 0;
  double firstTime_ = 0;
  TMouseButton touchButton_ = mbLeft;
};

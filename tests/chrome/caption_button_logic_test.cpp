/*
 * Checks the hover and press behaviour of the caption buttons as a state table, without a window.
 * A small model button holds the hover flag and the current image, and passes each event to the
 * matching function of the logic under test. Each table row starts from a new button, replays the
 * events that lead into a state, applies one more event and compares the flag, the image and the
 * request for a leave notice. The whole table runs once for each of the three buttons, so their
 * image numbers are checked along with the transitions.
 */
#include "chrome/caption_button_logic.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumetra::chrome {
namespace {

enum class Event { Move, Down, Up, Leave, OtherMessage };

// One button as the window keeps it: its flag and the image it shows.
struct Button {
    // Must stay declared above image: members are initialised in order of declaration, and image
    // takes its first value from images.Normal.
    CaptionImages images;
    bool hover = false;
    int image;
    explicit Button(CaptionButton b) : images(CaptionImagesOf(b)), image(images.Normal) {}

    // Returns whether the event asked for a leave notice.
    bool Apply(Event e) {
        CaptionStep step;
        switch (e) {
            case Event::Move:
                // Apply never assigns hover itself; the function changes it through its argument.
                // The calls for Down and Up do not receive the flag, so a press or release leaves
                // it as it was.
                step = CaptionMouseMove(hover, images);
                break;
            case Event::Down:
                step = CaptionMouseDown(images);
                break;
            case Event::Up:
                step = CaptionMouseUp(images);
                break;
            case Event::Leave:
                step = CaptionWindowMessage(hover, core::WM_MOUSELEAVE, images);
                break;
            case Event::OtherMessage:
                // Goes through the general message function, not CaptionMouseMove, to show that a
                // message other than the leave notice changes neither flag nor image.
                step = CaptionWindowMessage(hover, 0x200, images);  // a mouse move
                break;
        }
        // Zero means that the step keeps the current image. No button has an image numbered 0, so
        // the value is free for this.
        if (step.image != 0) {
            image = step.image;
        }
        return step.requestLeave;
    }
};

// The order matters: the values index byShown in the test, which lists pressed, hover and normal
// in the same order.
enum Shown { kPressed, kHover, kNormal };

struct Transition {
    const char* state;
    std::vector<Event> reach;  // events from a new button into the state
    Event event;
    bool hover;  // after the event
    Shown image;
    // True only in the rows where a move finds the flag false. While the flag is set a notice has
    // already been asked for, and further moves must not ask again.
    bool requestsLeave;
};

// The button's state table, every state against every event. Mouse events carry no button:
// a secondary press behaves as a primary one.
const Transition kTable[] = {
    {"Idle", {}, Event::Move, true, kHover, true},
    {"Idle", {}, Event::Down, false, kPressed, false},
    {"Idle", {}, Event::Up, false, kNormal, false},
    {"Idle", {}, Event::Leave, false, kNormal, false},
    {"Hover", {Event::Move}, Event::Move, true, kHover, false},
    {"Hover", {Event::Move}, Event::Down, true, kPressed, false},
    {"Hover", {Event::Move}, Event::Up, true, kNormal, false},
    {"Hover", {Event::Move}, Event::Leave, false, kNormal, false},
    {"Hover", {Event::Move}, Event::OtherMessage, true, kHover, false},
    {"Pressed, flag false", {Event::Down}, Event::Move, true, kHover, true},
    {"Pressed, flag false", {Event::Down}, Event::Down, false, kPressed, false},
    {"Pressed, flag false", {Event::Down}, Event::Up, false, kNormal, false},
    {"Pressed, flag false", {Event::Down}, Event::Leave, false, kNormal, false},
    {"Pressed, flag true", {Event::Move, Event::Down}, Event::Move, true, kPressed, false},
    {"Pressed, flag true", {Event::Move, Event::Down}, Event::Up, true, kNormal, false},
    {"Pressed, flag true", {Event::Move, Event::Down}, Event::Leave, false, kNormal, false},
    {"Pressed, flag true", {Event::Move, Event::Down}, Event::OtherMessage, true, kPressed, false},
    // After a press and release the hover image stays away until the pointer leaves.
    {"Released", {Event::Move, Event::Down, Event::Up}, Event::Move, true, kNormal, false},
    {"Released", {Event::Move, Event::Down, Event::Up}, Event::Down, true, kPressed, false},
    {"Released", {Event::Move, Event::Down, Event::Up}, Event::Up, true, kNormal, false},
    {"Released", {Event::Move, Event::Down, Event::Up}, Event::Leave, false, kNormal, false},
    {"Left and entered again",
     {Event::Move, Event::Down, Event::Up, Event::Leave},
     Event::Move,
     true,
     kHover,
     true},
};

TEST(CaptionButtonLogic, FollowsTheStateTableForEachButton) {
    struct Images {
        CaptionButton button;
        int pressed, hover, normal;
    };
    // The numbers are written out rather than taken from CaptionImagesOf, so a wrong mapping there
    // fails the test too.
    const Images kButtons[] = {{CaptionButton::Close, 1, 2, 3},
                               {CaptionButton::Min, 4, 5, 6},
                               {CaptionButton::Max, 7, 8, 9}};
    for (const Images& img : kButtons) {
        const int byShown[] = {img.pressed, img.hover, img.normal};
        for (const Transition& t : kTable) {
            SCOPED_TRACE(::testing::Message() << "image " << img.normal << ", " << t.state
                                              << ", event " << static_cast<int>(t.event));
            // A new button for each row keeps the rows independent of their order. For Close in
            // the "Released" state, Move shows 2, Down 1 and Up 3; the next Move finds the flag
            // still true and leaves 3.
            Button b(img.button);
            for (Event e : t.reach) {
                b.Apply(e);
            }
            // This call applies the event under test, so it has to come before the checks of the
            // flag and the image.
            EXPECT_EQ(b.Apply(t.event), t.requestsLeave);
            EXPECT_EQ(b.hover, t.hover);
            EXPECT_EQ(b.image, byShown[t.image]);
        }
    }
}

}  // namespace
}  // namespace lumetra::chrome

// The image and hover logic shared by the three caption buttons. The state of a button is its
// hover flag (kept by the window) and the image it shows; each event says what to show next.
#pragma once

#include <cstdint>

#include "core/window_messages.h"

namespace lumetra::chrome {

enum class CaptionButton { Close, Min, Max };

// Indices into ImgLst (1 to 9).
struct CaptionImages {
    int Pressed = 0;
    int Hover = 0;
    int Normal = 0;
};

CaptionImages CaptionImagesOf(CaptionButton button);

// What a button's handler does after one of its events.
struct CaptionStep {
    int image = 0;              // the ImgLst index to show; 0 leaves the picture as it is
    bool requestLeave = false;  // ask for a mouse-leave notice now
};

// hover: the button's flag. True once the pointer has entered, the hover image is shown and a
// leave notice has been asked for; false again only when that notice arrives. So a move shows
// the hover image and asks for the notice once per entry, not on every move.
CaptionStep CaptionMouseMove(bool& hover, const CaptionImages& images);
// Any mouse button: the pressed image; the flag keeps its value.
CaptionStep CaptionMouseDown(const CaptionImages& images);
// Any mouse button: the normal image, not the hover one; the flag keeps its value.
CaptionStep CaptionMouseUp(const CaptionImages& images);
// A message from the button's own hook; only the mouse-leave notice counts.
CaptionStep CaptionWindowMessage(bool& hover, std::int32_t uMsg, const CaptionImages& images);

}  // namespace lumetra::chrome

// Positions and sizes in twips (1/1440 inch), relative to a control's container. Single
// precision on purpose: the window's layout arithmetic is defined in that precision.
#pragma once

namespace lumetra::core {

struct TwipRect {
    float Left = 0;
    float Top = 0;
    float Width = 0;
    float Height = 0;
};

}  // namespace lumetra::core

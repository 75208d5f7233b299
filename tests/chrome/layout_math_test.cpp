#include "chrome/layout_math.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lumetra::chrome {
namespace {

// Every control of the layout with its name, so a mismatch names the control.
std::vector<std::pair<std::string, TwipRect*>> Controls(LayoutGeometry& g) {
    return {
        {"ImgBG(0)", &g.ImgBG0},     {"picClose", &g.picClose},     {"picMax", &g.picMax},
        {"picMin", &g.picMin},       {"lblTitle(1)", &g.lblTitle1}, {"ImgBG(2)", &g.ImgBG2},
        {"ImgResize", &g.ImgResize}, {"FmeMain", &g.FmeMain},       {"ImgBG(1)", &g.ImgBG1},
        {"lblProg", &g.lblProg},     {"lblPercent", &g.lblPercent}, {"ImgProgress", &g.ImgProgress},
        {"ImgSep", &g.ImgSep},       {"FmeTab(1)", &g.FmeTab[0]},   {"FmeTab(2)", &g.FmeTab[1]},
        {"FmeTab(3)", &g.FmeTab[2]}, {"FmeTab(4)", &g.FmeTab[3]},   {"lvKW", &g.lvKW},
        {"txtLog", &g.txtLog},       {"cmdClear", &g.cmdClear},     {"lblAbt", &g.lblAbt}};
}

// The layout read as anchors to the window's edges, worked out independently of the
// row-by-row formulas: what is not anchored keeps its design value.
LayoutGeometry ExpectedByAnchors(float W, float H) {
    LayoutGeometry e = DesignLayoutGeometry();
    e.ImgBG0.Width = W;
    e.picClose.Left = W - 390;
    e.picMax.Left = W - 750;
    e.picMin.Left = W - 1110;
    e.lblTitle1.Left = W - 3090;
    e.ImgBG2.Left = W - 4815;
    e.ImgResize.Left = W - 270;
    e.ImgResize.Top = H - 225;
    e.FmeMain = {0, 1260, W - 15, H - 2640};
    e.ImgBG1.Top = H - 1380 - 855;
    e.ImgBG1.Width = W;
    e.lblProg.Top = H - 315;
    e.lblPercent.Top = H - 315;
    e.ImgProgress.Top = H - 315;
    e.ImgSep.Height = H - 3420;
    e.FmeTab[0].Width = W - 2235;
    e.FmeTab[0].Height = H - 3300;
    for (int i = 1; i < 4; ++i) {
        e.FmeTab[i].Width = W - 2235;
        e.FmeTab[i].Height = H - 3420;
    }
    e.lvKW.Width = W - 2715;
    e.lvKW.Height = H - 5430;
    e.txtLog.Width = W - 3015;
    e.txtLog.Height = H - 5040;
    e.cmdClear.Left = W - 3750;
    e.cmdClear.Top = H - 3915;
    e.lblAbt.Width = W - 2655;
    e.lblAbt.Height = H - 5100;
    return e;
}

struct SizeCase {
    const char* name;
    std::int32_t requestedWidth;
    std::int32_t requestedHeight;
    std::int32_t width;  // after the minimum
    std::int32_t height;
};

// Pixel screens at 15 twips per pixel.
const SizeCase kSizes[] = {
    {"exactly the minimum", 9210, 6915, 9210, 6915},
    {"one twip below the minimum", 9209, 6914, 9210, 6915},
    {"far below, negative", -500, -1, 9210, 6915},
    {"only the width below", 100, 8000, 9210, 8000},
    {"only the height below", 10000, 0, 10000, 6915},
    {"800 x 600 pixel screen", 12000, 9000, 12000, 9000},
    {"600 x 400 pixel screen", 9000, 6000, 9210, 6915},
    {"7680 x 4320 pixel screen", 115200, 64800, 115200, 64800},
};

TEST(LayoutWindowMath, ClampsThenLaysOutEveryRowByItsAnchors) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        const WindowSize size = ClampToMinimumSize(c.requestedWidth, c.requestedHeight);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);

        const auto W = static_cast<float>(size.width);
        const auto H = static_cast<float>(size.height);
        LayoutGeometry got = DesignLayoutGeometry();
        LayoutControls(got, W, H);
        LayoutGeometry want = ExpectedByAnchors(W, H);
        auto gotControls = Controls(got);
        auto wantControls = Controls(want);
        for (std::size_t i = 0; i < gotControls.size(); ++i) {
            SCOPED_TRACE(gotControls[i].first);
            const TwipRect& a = *gotControls[i].second;
            const TwipRect& b = *wantControls[i].second;
            EXPECT_EQ(a.Left, b.Left);
            EXPECT_EQ(a.Top, b.Top);
            EXPECT_EQ(a.Width, b.Width);
            EXPECT_EQ(a.Height, b.Height);
        }

        // The caption buttons sit 75 twips inside the right edge with 45-twip gaps, the
        // progress controls end 60 twips above the bottom.
        EXPECT_EQ(got.picClose.Left + got.picClose.Width, W - 75);
        EXPECT_EQ(got.picMax.Left + got.picMax.Width, got.picClose.Left - 45);
        EXPECT_EQ(got.picMin.Left + got.picMin.Width, got.picMax.Left - 45);
        for (const TwipRect* r : {&got.lblProg, &got.lblPercent, &got.ImgProgress}) {
            EXPECT_EQ(r->Top + r->Height, H - 60);
        }
        // Every stretched size stays positive down to the minimum.
        for (auto& [name, r] : gotControls) {
            EXPECT_GT(r->Width, 0) << name;
            EXPECT_GT(r->Height, 0) << name;
        }
    }
}

// At the minimum size the frames and the stretched controls keep their design sizes.
TEST(LayoutWindowMath, MinimumSizeGivesTheFramesTheirDesign) {
    const LayoutGeometry design = DesignLayoutGeometry();
    LayoutGeometry g = design;
    LayoutControls(g, kMinWindowWidth, kMinWindowHeight);
    const std::pair<const TwipRect*, const TwipRect*> same[] = {
        {&g.FmeMain, &design.FmeMain},     {&g.FmeTab[0], &design.FmeTab[0]},
        {&g.FmeTab[1], &design.FmeTab[1]}, {&g.FmeTab[2], &design.FmeTab[2]},
        {&g.FmeTab[3], &design.FmeTab[3]}, {&g.ImgSep, &design.ImgSep},
        {&g.picClose, &design.picClose},   {&g.picMax, &design.picMax},
        {&g.picMin, &design.picMin},       {&g.lblTitle1, &design.lblTitle1},
        {&g.txtLog, &design.txtLog},       {&g.cmdClear, &design.cmdClear},
        {&g.lblAbt, &design.lblAbt},       {&g.lblProg, &design.lblProg},
    };
    for (const auto& [a, b] : same) {
        EXPECT_EQ(a->Left, b->Left);
        EXPECT_EQ(a->Top, b->Top);
        EXPECT_EQ(a->Width, b->Width);
        EXPECT_EQ(a->Height, b->Height);
    }
}

// The formulas read the controls' current sizes, not design constants: a layout from an
// earlier layout's result lands where a layout from the design does.
TEST(LayoutWindowMath, RelayoutFromAnyEarlierLayoutIsTheSame) {
    LayoutGeometry fromDesign = DesignLayoutGeometry();
    LayoutControls(fromDesign, 12000, 9000);
    LayoutGeometry twice = DesignLayoutGeometry();
    LayoutControls(twice, 115200, 64800);
    LayoutControls(twice, 12000, 9000);
    auto a = Controls(fromDesign);
    auto b = Controls(twice);
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].first);
        EXPECT_EQ(a[i].second->Left, b[i].second->Left);
        EXPECT_EQ(a[i].second->Top, b[i].second->Top);
        EXPECT_EQ(a[i].second->Width, b[i].second->Width);
        EXPECT_EQ(a[i].second->Height, b[i].second->Height);
    }
}

}  // namespace
}  // namespace lumetra::chrome

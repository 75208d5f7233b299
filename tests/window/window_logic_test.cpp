// The window's arithmetic: product-name token, slide-in, fade, outline size, login name.
#include <gtest/gtest.h>

#include <pwd.h>

#include "chrome/window_shape_math.h"
#include "platform/system.h"
#include "platform/window_region.h"
#include "window/window_logic.h"

namespace lumetra {
namespace {

// In the last case the token sits inside a broken one. The outer halves stay apart because the
// name lands between them, so nothing new matches.
TEST(ProductName, SubstitutesEveryExactToken) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%dummy%", "Lumetra"},
        {"About %dummy%", "About Lumetra"},
        {"%dummy% %dummy%", "Lumetra Lumetra"},
        {"%dummy%%dummy%", "LumetraLumetra"},
        {"%DUMMY%", "%DUMMY%"},  // case matters
        {"%dummy", "%dummy"},
        {"", ""},
        {"%dum%dummy%my%", "%dumLumetramy%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubstituteProductName(QString::fromLatin1(c.text), QStringLiteral("Lumetra")),
                  QString::fromLatin1(c.expected))
            << c.text;
    }
}

// The token is found at 2 and replaced by eight characters that hold it again. The search must
// resume at 10, past the name, or the loop would never finish.
TEST(ProductName, NameHoldingTheTokenEnds) {
    EXPECT_EQ(SubstituteProductName(QStringLiteral("a %dummy% b"), QStringLiteral("x%dummy%")),
              QStringLiteral("a x%dummy% b"));
}

TEST(StartupTexts, WelcomeAndVersion) {
    EXPECT_EQ(WelcomeLine(QStringLiteral("ada")), QStringLiteral("Welcome, ada"));
    EXPECT_EQ(WelcomeLine(QString()), QStringLiteral("Welcome, "));
    EXPECT_EQ(VersionLine(1, 0), QStringLiteral("Version 1.0"));
    EXPECT_EQ(VersionLine(2, 15), QStringLiteral("Version 2.15"));
}

// The limit lies between 254 characters, which come back whole, and 255, which give an empty name
// instead of a shortened one.
TEST(LoginName, FitsTheClassicBufferOrFails) {
    using platform::LoginNameFromBuffer;
    EXPECT_EQ(LoginNameFromBuffer(QStringLiteral("ada")), QStringLiteral("ada"));
    EXPECT_EQ(LoginNameFromBuffer(QString(254, QChar(u'n'))).size(), 254);
    EXPECT_EQ(LoginNameFromBuffer(QString(255, QChar(u'n'))), QString());
    EXPECT_EQ(LoginNameFromBuffer(QString(300, QChar(u'n'))), QString());
    EXPECT_EQ(LoginNameFromBuffer(QString()), QString());
    // The name ends at the first NUL.
    EXPECT_EQ(LoginNameFromBuffer(QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd")),
              QStringLiteral("ab"));
}

// The user entry alone names the user: without one the name is empty, whatever USER says.
TEST(LoginName, ComesFromTheUserEntryOnly) {
    const QByteArray oldUser = qgetenv("USER");
    // A false name goes into USER, so a lookup that read the environment would show up in both
    // checks below.
    qputenv("USER", "someone-else");
    EXPECT_EQ(platform::UserNameOfId(0), QStringLiteral("root"));
    // Starts far above the usual ids and climbs until getpwuid finds no entry, so the test doesn't
    // depend on the accounts of the machine it runs on.
    unsigned unknown = 3000000000u;
    while (getpwuid(static_cast<uid_t>(unknown)) != nullptr) {
        ++unknown;
    }
    EXPECT_EQ(platform::UserNameOfId(unknown), QString());
    qputenv("USER", oldUser);
}

// The speed starts at 289.5 and loses 2.895 before each move, so the first move is 286.605 and
// gives -2608.395. After eleven steps the title is at about 98.43, still short of 120; the twelfth
// overshoots to 353.19, and the final 120 is appended.
TEST(SlideIn, KeywordRankingTitleTakesTwelveSteps) {
    const std::vector<float> lefts = SlideInPositions(2895);
    ASSERT_EQ(lefts.size(), 13u);  // twelve steps, then set back to 120
    EXPECT_FLOAT_EQ(lefts[0], -2608.395f);
    EXPECT_FLOAT_EQ(lefts[1], -2324.685f);
    EXPECT_NEAR(lefts[11], 353.19f, 0.01f);
    EXPECT_EQ(lefts.back(), 120.0f);
}

// After eleven steps a title has travelled 1.034 of its width, after twelve 1.122. The part beyond
// one width must cover 120, so 6675 gets there in eleven (about 227) while 2895 manages only 98
// and needs another step.
TEST(SlideIn, StepCountsOfTheDesignTitles) {
    const struct {
        float width;
        size_t steps;
    } cases[] = {{2895, 12}, {2295, 12}, {1755, 12}, {6675, 11}};
    for (const auto& c : cases) {
        EXPECT_EQ(SlideInPositions(c.width).size() - 1, c.steps) << c.width;
    }
}

TEST(SlideIn, AlwaysEndsAtTheTitlePlace) {
    // Titles too narrow to reach 120 before they stop, and degenerate widths, still end.
    for (float width : {0.0f, 1.0f, 20.0f, -50.0f, 1e9f}) {
        // Widths 0 and -50 never have a forward speed, so the list holds just the final 120. Width
        // 20 runs out of speed near 79 after about a hundred steps, which the bound of 200 leaves
        // room for.
        const std::vector<float> lefts = SlideInPositions(width);
        EXPECT_LE(lefts.size(), 200u) << width;
        EXPECT_EQ(lefts.back(), 120.0f) << width;
    }
}

TEST(Fade, StepsOfTheAboutFade) {
    const std::int32_t steps = FadeStepCount(2000, 50);
    EXPECT_EQ(steps, 40);
    // -255 / 40 is -6.375, which a float holds exactly, so the channels can be compared without a
    // tolerance.
    const FadeRgb delta = FadeStepDelta({255, 255, 255}, {0, 0, 0}, steps);
    EXPECT_EQ(delta.red, -6.375f);
    EXPECT_EQ(delta.green, -6.375f);
    EXPECT_EQ(delta.blue, -6.375f);
}

// The halves are values the fade from 255 really meets: four steps of 6.375 give 229.5, twelve
// give 178.5. Rounding halves up would turn 178.5 into 179 instead of 178. The last two cases lie
// outside the channel range and are clamped.
TEST(Fade, HalvesGoToTheEvenNeighbour) {
    const struct {
        float value;
        int shown;
    } cases[] = {{229.5f, 230}, {178.5f, 178}, {127.5f, 128}, {76.5f, 76},
                 {25.5f, 26},   {-3.0f, 0},    {300.0f, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(ShownChannel(c.value), c.shown) << c.value;
    }
    EXPECT_EQ(ShownColor({1, 2, 3}), 1 + 256 * 2 + 65536 * 3);
}

// An interval of 0 must not be divided by, 10 / 50 would leave no step at all, and 2049 / 50 drops
// its remainder.
TEST(Fade, DegenerateDurationsStillStep) {
    EXPECT_EQ(FadeStepCount(2000, 0), 1);
    EXPECT_EQ(FadeStepCount(10, 50), 1);
    EXPECT_EQ(FadeStepCount(2049, 50), 40);
}

TEST(Outline, PixelSizeDropsFractions) {
    const struct {
        float w, h;
        double tpp;
        int pw, ph;
    } cases[] = {
        {9210, 6915, 15, 614, 461},
        {9210, 6915, 12, 767, 576},  // 767.5 and 576.25: dropped, not rounded
        {12000, 9000, 15, 800, 600},
        {9210.5f, 6915, 15, 614, 461},  // 9210.5 -> 9210 (half to even)
        {9210, 6915, 0, 9210, 6915},    // a factor that rounds to nothing counts as 1
    };
    for (const auto& c : cases) {
        const PixelSize size = OutlinePixelSize(c.w, c.h, c.tpp, c.tpp);
        EXPECT_EQ(size.width, c.pw) << c.w << " at " << c.tpp;
        EXPECT_EQ(size.height, c.ph) << c.h << " at " << c.tpp;
    }
}

TEST(Outline, RoundRectCutsOnlyTheCorners) {
    // The result has one span per row, and x1 is the column after the last one covered, so a full
    // row runs from 0 to 614.
    const auto spans = platform::RoundRectSpans(0, 0, 614, 461, 15, 15);
    ASSERT_EQ(spans.size(), 461u);
    EXPECT_GT(spans.front().x0, 0);  // corner cut at the top
    EXPECT_EQ(spans.front().x1, 614 - spans.front().x0);
    EXPECT_EQ(spans[230].x0, 0);  // full width in the middle
    EXPECT_EQ(spans[230].x1, 614);
    EXPECT_EQ(spans.back().x0, spans.front().x0);  // symmetric
    // Cuts may appear only in the first eight and last eight of the 461 rows; rows 8 to 452 must
    // start at the left edge.
    for (size_t row = 8; row < 453; ++row) {
        EXPECT_EQ(spans[row].x0, 0) << row;
    }
    EXPECT_TRUE(platform::RoundRectSpans(0, 0, 0, 10, 15, 15).empty());
}

}  // namespace
}  // namespace lumetra

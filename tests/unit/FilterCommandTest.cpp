#include "ErrorOutput.h"
#include "FilterCommand.h"
#include "GrayscaleFilter.h"
#include "ViewerFixture.h"

#include <string>

namespace {
// Stand-ins for a filter that runs out of memory and one whose result the
// renderer cannot hold.
class NullFilter : public Filter {
public:
    // A null reason makes apply fail without setting any SDL error. The pointer is kept, not the
    // text, so the string must outlive the filter.
    explicit NullFilter(const char* why = nullptr) : why_(why) {}
    SDL_Surface* apply(const SDL_Surface*) override {
        if (why_) SDL_SetError("%s", why_);
        return nullptr;
    }

private:
    const char* why_;
};

class SizedFilter : public Filter {
public:
    SizedFilter(int w, int h) : w_(w), h_(h) {}
    SDL_Surface* apply(const SDL_Surface*) override { return createSurface(w_, h_); }

private:
    int w_, h_;
};

// Counts from the current node back to the oldest, so steps that undo has left ahead of the cursor
// are not included.
size_t nodeCount(const History& history) {
    size_t count = 0;
    for (const HistoryNode* n = history.current; n; n = n->prev) ++count;
    return count;
}

SDL_KeyboardEvent key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_KeyboardEvent event{};
    event.type = SDL_KEYDOWN;
    event.keysym.sym = sym;
    event.keysym.mod = mod;
    return event;
}

class FilterCommandTest : public ViewerFixture {};

// The filter's own surface has no alpha mask, so finding ARGB8888 here shows that the node holds
// the converted image, not the raw result.
TEST_F(FilterCommandTest, AFilterResultBecomesTheNewestNode) {
    showAndPush(0xFF336699);
    applyFilter<GrayscaleFilter>(viewer);
    EXPECT_EQ(nodeCount(viewer.history), 2u);
    EXPECT_EQ(viewer.history.current->surface, viewer.image);
    EXPECT_EQ(viewer.image->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
}

// The box carries the filter's own text, or a plain one when it gave none,
// never an older error that SDL still holds.
TEST_F(FilterCommandTest, AFilterThatFailsReportsItAndRecordsNothing) {
    struct Case {
        const char* why;
        const char* shown;
    };
    const Case cases[] = {{"Out of memory", "Filter error: Out of memory"},
                          {nullptr, "Filter error: The filter could not make its result."}};
    showAndPush(0xFF336699);
    SDL_Surface* const before = viewer.image;
    for (const Case& c : cases) {
        // Set anew for each case, since the first case overwrites it with its own text. In the
        // second the filter sets nothing, so a stale error would show up in the box.
        SDL_SetError("an older error");
        testing::internal::CaptureStderr();
        applyFilter<NullFilter>(viewer, c.why);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reportsError(errors, c.shown));
        // Finding no old text proves something only where the box's text can be captured.
        if (kErrorsReachStderr) {
            EXPECT_EQ(errors.find("an older error"), std::string::npos) << errors;
        }
        EXPECT_EQ(viewer.image, before);
        EXPECT_EQ(nodeCount(viewer.history), 1u);
    }
}

TEST_F(FilterCommandTest, WithoutACurrentImageFiltersAndSavesDoNothing) {
    applyFilter<GrayscaleFilter>(viewer);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_s)));
    EXPECT_FALSE(viewer.handleKey(key(SDLK_s, KMOD_LCTRL)));
    EXPECT_EQ(viewer.image, nullptr);
    EXPECT_EQ(viewer.history.current, nullptr);
}

// Keys through the table: Ctrl is either Ctrl key, Shift plays no part, and in
// fullscreen any key only leaves fullscreen.
TEST_F(FilterCommandTest, KeysFollowTheTable) {
    // Blue 0000FF and its negative FFFF00 tell the two states apart: N inverts, Ctrl+Z returns to
    // blue and Ctrl+Y to yellow. Z and Y without Ctrl must change nothing.
    showAndPush(0xFF0000FF);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_n, KMOD_LSHIFT)));
    EXPECT_EQ(shownColour(), 0xFFFFFF00u);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_z)));
    EXPECT_EQ(shownColour(), 0xFFFFFF00u);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_z, KMOD_RCTRL)));
    EXPECT_EQ(shownColour(), 0xFF0000FFu);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_y)));
    EXPECT_EQ(shownColour(), 0xFF0000FFu);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_y, KMOD_LCTRL | KMOD_CAPS)));
    EXPECT_EQ(shownColour(), 0xFFFFFF00u);

    EXPECT_FALSE(viewer.handleKey(key(SDLK_f)));
    EXPECT_TRUE(viewer.fullscreen);
    EXPECT_FALSE(viewer.handleKey(key(SDLK_ESCAPE)));
    EXPECT_FALSE(viewer.fullscreen);
    // Ctrl+F enters fullscreen as F does. The N that follows is spent on leaving it, so the colour
    // stays yellow instead of turning back to blue.
    EXPECT_FALSE(viewer.handleKey(key(SDLK_f, KMOD_LCTRL)));
    EXPECT_FALSE(viewer.handleKey(key(SDLK_n)));
    EXPECT_EQ(shownColour(), 0xFFFFFF00u);
    // Back in a window, Escape makes handleKey return true, with or without Ctrl; in fullscreen it
    // returned false.
    EXPECT_TRUE(viewer.handleKey(key(SDLK_ESCAPE)));
    EXPECT_TRUE(viewer.handleKey(key(SDLK_ESCAPE, KMOD_LCTRL)));
    EXPECT_FALSE(viewer.handleKey(key(SDLK_q)));
}

// The OpenGL renderer through EGL, which limits textures to 16384 on a side.
class LimitedRendererTest : public ViewerFixture {
protected:
    const char* videoDriver() const override { return "offscreen"; }
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        // Mesa's EGL driver leaks when SDL unloads it, which LeakSanitizer cannot tell from ours.
        GTEST_SKIP() << "the GL driver's own leaks would be reported";
#endif
        ViewerFixture::SetUp();
        SDL_RendererInfo info;
        // A skip or a fatal failure in the base SetUp only returns from that function, so it must
        // be checked here before the renderer is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(SDL_GetRendererInfo(viewer.renderer, &info), 0);
        // SDL reports 0 when a renderer states no maximum, which leaves no boundary to test.
        if (info.max_texture_width == 0) GTEST_SKIP() << "renderer " << info.name << " has no texture limit";
        limit = info.max_texture_width;
    }
    int limit = 0;
};

// One pixel past the limit is refused and exactly the limit is accepted. With a limit of 16384,
// the refused result is 16385 x 1, and its single row keeps it near 64 KB, so size on a side is
// what fails and not memory.
TEST_F(LimitedRendererTest, AResultTooLargeToShowIsReportedAndNotRecorded) {
    showAndPush(0xFF102030);
    SDL_Surface* const before = viewer.image;
    testing::internal::CaptureStderr();
    applyFilter<SizedFilter>(viewer, limit + 1, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Image too large"), std::string::npos);
    EXPECT_EQ(viewer.image, before);
    EXPECT_EQ(nodeCount(viewer.history), 1u);
    EXPECT_EQ(viewer.history.current->surface, before);

    applyFilter<SizedFilter>(viewer, limit, 1);
    EXPECT_EQ(nodeCount(viewer.history), 2u);
}
}  // namespace

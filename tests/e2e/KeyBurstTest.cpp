// A long burst of mixed keys on a large image, checked against a model of the
// history: the program must survive it (this test also runs against the
// sanitizer build, through KELVOR_E2E_BINARY) and end on the right image.
#include "HistoryModel.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

TEST_F(KelvorTest, LongBurstOfMixedKeysEndsOnTheModelledImage) {
    constexpr int kKeys = 300;
    constexpr KeyMix kMix{55, 20, 11, 4, 5, 2};
    const TestImage in = writeInput(opaqueRandomImage(1000, 700, 71));
    HistoryModel model(in.px.size() * 4, largestHistoryBudget(in.px.size() * 4));
    std::vector<std::string> keys = randomKeys(model, kMix, kKeys, 72);
    if (model.fullscreen()) keys.push_back("Escape");
    keys.push_back("s");
    keys.push_back("Escape");

    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    press(keys, 5);
    const ExitStatus status = waitForExit(std::chrono::minutes(4));
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(model.current(in))));
}
